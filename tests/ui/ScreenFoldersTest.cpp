// The screens' folders stay independent: a feature folder under src/ui includes only its own
// files, the design system and the layers below the screens; the shell alone joins features;
// the design system includes no screen; and nothing outside src/ui includes a screen.

#include "support/QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each include that breaks the rule, as "src/<file>:<line> includes <path>".
QStringList includesAcrossFolders(const QString& sourceRoot)
{
    // The capture takes the folder after "ui/" and needs a second slash, so "ui/meetings/A.h"
    // gives "meetings", while "app/AppModel.h" or a header directly under ui/ gives no match.
    // Anchoring at the line start lets indented includes match and keeps lines that begin with //
    // out.
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"ui/([^/"]+)/)"));
    QStringList broken;
    const QDir src(sourceRoot + QStringLiteral("/src"));
    QDirIterator files(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString relative = src.relativeFilePath(files.next());
        const QStringList parts = relative.split(QLatin1Char('/'));
        // Three parts are needed to have a folder: "ui/meetings/Fine.cpp" qualifies, while a file
        // directly in src/ui counts as outside, with an empty folder name.
        const bool inUi = parts.size() > 2 && parts[0] == QLatin1String("ui");
        const QString folder = inUi ? parts[1] : QString();
        QFile file(files.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        int number = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++number;
            const QRegularExpressionMatch match = include.match(line);
            if (!match.hasMatch())
                continue;
            const QString target = match.captured(1);
            // The entry point builds the application window; the shell composes the features.
            bool allowed =
                relative == QLatin1String("main.cpp") || folder == QLatin1String("shell");
            // Outside src/ui this step is skipped, so a file such as app/Widget.cpp is reported
            // even for including the design system. For a design file both comparisons come down
            // to "design".
            if (inUi)
                allowed = allowed || target == folder || target == QLatin1String("design");
            // Trimming drops the newline and the indentation, so an include written with two
            // leading spaces is reported from its # on.
            if (!allowed)
                broken << QStringLiteral("src/%1:%2 includes %3")
                              .arg(relative)
                              .arg(number)
                              .arg(line.trimmed());
        }
    }
    return broken;
}

TEST(ScreenFolders, NoFeatureFolderIncludesAnother)
{
    // Scans the real source tree, whose root the build passes in as a macro.
    const QStringList broken = includesAcrossFolders(QStringLiteral(QUILLMERE_SOURCE_DIR));
    EXPECT_TRUE(broken.isEmpty()) << broken.join(QLatin1Char('\n')).toStdString();
}

TEST(ScreenFolders, TheCheckFindsEachKindOfCrossing)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Creates the parent folders first, because opening a QFile for writing does not make them.
    // ASSERT_TRUE needs a function returning void and leaves only this lambda.
    const auto write = [&](const QString& path, const QByteArray& text) {
        const QString full = root.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The first three files stay within the rule and must not be reported; the three after them
    // each break it in a different way.
    write("src/ui/meetings/Fine.cpp", "#include \"ui/meetings/A.h\"\n#include \"ui/design/B.h\"\n"
                                      "#include \"app/AppModel.h\"\n");
    write("src/ui/shell/Joins.cpp", "#include \"ui/meetings/A.h\"\n#include \"ui/live/C.h\"\n");
    write("src/main.cpp", "#include \"ui/shell/QuillmereApp.h\"\n");
    write("src/ui/meetings/Crosses.h", "#pragma once\n\n  #include \"ui/accounts/Sheet.h\"\n");
    write("src/ui/design/Up.cpp", "#include \"ui/shell/Stack.h\"\n");
    write("src/app/Widget.cpp", "#include \"ui/design/QMButton.h\"\n");

    QStringList broken = includesAcrossFolders(root.path());
    // Directory iteration has no fixed order, so the list is sorted before it is compared.
    broken.sort();
    EXPECT_EQ(broken, (QStringList{
                          "src/app/Widget.cpp:1 includes #include \"ui/design/QMButton.h\"",
                          "src/ui/design/Up.cpp:1 includes #include \"ui/shell/Stack.h\"",
                          "src/ui/meetings/Crosses.h:3 includes #include \"ui/accounts/Sheet.h\"",
                      }));
}

} // namespace
