// The texts a user reads name Linux's places, not the other desktop's: no string literal in src/
// holds a word that only makes sense there (its settings panes, its file browser, its key or
// system names).

#include "support/QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The words that have a Linux counterpart in the user's texts.
const QStringList otherDesktopWords = {
    QStringLiteral("System Settings"), QStringLiteral("Privacy & Security"),
    QStringLiteral("Finder"),          QStringLiteral("this Mac"),
    QStringLiteral("macOS"),           QStringLiteral("Quillmere.app"),
    QStringLiteral("\u2318"),
};

struct Literal
{
    int line = 0;
    QString text;
};

// The string literals of a C++ source, adjacent pieces joined ("a " "b" reads "a b"); comments,
// character literals, digit separators and #include lines are passed over. Escapes are kept as
// written.
QList<Literal> literalsOf(const QString& source)
{
    QList<Literal> literals;
    bool joinNext = false; // only blanks since the last literal ended
    int line = 1;
    const qsizetype size = source.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = source.at(i);
        const QStringView rest = QStringView(source).mid(i);
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (rest.startsWith(QLatin1String("//")) || rest.startsWith(QLatin1String("#include"))) {
            while (i < size && source.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (rest.startsWith(QLatin1String("/*"))) {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? size : end + 2;
            line += int(QStringView(source).mid(i, stop - i).count(QLatin1Char('\n')));
            i = stop;
            continue;
        }
        // A quote after a digit separates digits (30'000); any other starts a character.
        if (c == QLatin1Char('\'') && i > 0 && source.at(i - 1).isDigit()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            for (++i; i < size && source.at(i) != QLatin1Char('\''); ++i) {
                if (source.at(i) == QLatin1Char('\\'))
                    ++i;
            }
            ++i;
            joinNext = false;
            continue;
        }
        QString text;
        const int startLine = line;
        if (rest.startsWith(QLatin1String("R\""))) {
            const qsizetype open = source.indexOf(QLatin1Char('('), i);
            const QString closing =
                QLatin1Char(')') + source.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype end = source.indexOf(closing, open);
            const qsizetype stop = end < 0 ? size : end;
            text = source.mid(open + 1, stop - open - 1);
            line += int(text.count(QLatin1Char('\n')));
            i = stop + closing.size();
        } else if (c == QLatin1Char('"')) {
            for (++i; i < size && source.at(i) != QLatin1Char('"'); ++i) {
                if (source.at(i) == QLatin1Char('\\') && i + 1 < size)
                    text += source.at(i++);
                text += source.at(i);
            }
            ++i;
        } else {
            ++i;
            joinNext = false;
            continue;
        }
        if (joinNext && !literals.isEmpty())
            literals.last().text += text;
        else
            literals.append({startLine, text});
        joinNext = true;
    }
    return literals;
}

// Each literal under `root`/src that holds a word of the other desktop, as
// "src/<file>:<line>: <word> in "<text>"".
QStringList otherDesktopTexts(const QString& root)
{
    QStringList found;
    const QDir src(root + QStringLiteral("/src"));
    QDirIterator files(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const Literal& literal : literalsOf(QString::fromUtf8(file.readAll()))) {
            for (const QString& word : otherDesktopWords) {
                // A whole word: "Finder" in a text, not inside a longer name; "⌘" anywhere.
                const QRegularExpression whole(
                    (word.front().isLetter() ? QStringLiteral("(?<![A-Za-z])") : QString()) +
                    QRegularExpression::escape(word) +
                    (word.back().isLetter() ? QStringLiteral("(?![A-Za-z])") : QString()));
                if (literal.text.contains(whole))
                    found << QStringLiteral("src/%1:%2: %3 in \"%4\"")
                                 .arg(src.relativeFilePath(path))
                                 .arg(literal.line)
                                 .arg(word, literal.text);
            }
        }
    }
    found.sort();
    return found;
}

TEST(LinuxWords, NoUserTextNamesThePlacesOfAnotherDesktop)
{
    const QStringList found = otherDesktopTexts(QStringLiteral(QUILLMERE_SOURCE_DIR));
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST(LinuxWords, TheCheckReadsLiteralsNotComments)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir().mkpath(root.filePath("src/audio"));
    QFile file(root.filePath("src/audio/Texts.cpp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#include \"Finder.h\"\n"
               "// Shown in System Settings on the other desktop.\n"
               "/* macOS\n   this Mac */ const char quote = '\"'; int n = 30'000;\n"
               "QString a() { return QStringLiteral(\"Allow it in System \"\n"
               "                                    \"Settings, then reopen.\"); }\n"
               "QString b() { return \"Open your file manager, not DueDateFinder.\"; }\n"
               "QString c() { return QStringLiteral(\"Press \\\"\u2318K\\\" to search\"); }\n"
               "QString d() { return R\"x(Show in Finder)x\"; }\n"
               "QString e() { return \"Needs macOS \" + version + \" on this Mac\"; }\n");
    file.close();
    EXPECT_EQ(otherDesktopTexts(root.path()),
              (QStringList{
                  "src/audio/Texts.cpp:10: macOS in \"Needs macOS \"",
                  "src/audio/Texts.cpp:10: this Mac in \" on this Mac\"",
                  // One line, wrapped. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                  "src/audio/Texts.cpp:5: System Settings in \"Allow it in System Settings, then "
                  "reopen.\"",
                  "src/audio/Texts.cpp:8: \u2318 in \"Press \\\"\u2318K\\\" to search\"",
                  "src/audio/Texts.cpp:9: Finder in \"Show in Finder\"",
              }));
}

} // namespace
