/*
 * Turns call sessions into Markdown text and writes each finished one to its own file.
 * exportMeetings goes through the sessions in order, takes a name from meetingFileName, sets it
 * apart from names already used in the same run, and passes the text from meetingMarkdown to an
 * atomic write. Names are limited both in visible characters and in UTF-8 bytes. A failed write
 * does not stop the run; the failures are collected and thrown as one error at the end.
 */
#include "app/MarkdownExporter.h"

#include "platform/AtomicFile.h"
#include "platform/DateStyles.h"
#include "records/JsonConventions.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QSet>
#include <QTextBoundaryFinder>

#include <cmath>

namespace quillmere::MarkdownExporter {

namespace {

// Counted in user-perceived characters, not in UTF-16 units; the byte limit below can cut a title
// sooner.
constexpr qsizetype fileTitleLength = 80;
// The longest name Linux file systems take (255 bytes), less what the atomic write adds for its
// temporary file (".XXXXXX") and room for the number that sets same-named exports apart.
constexpr qsizetype maximumNameBytes = 255 - 7 - 6;

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The first `count` user-perceived characters that fit in `maximumBytes` of UTF-8: a base letter
// with its combining marks, or an emoji sequence, counts as one and is never cut apart.
QString leftGraphemes(const QString& text, qsizetype count, qsizetype maximumBytes)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    qsizetype position = 0;
    qsizetype bytes = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        // Each character is measured in UTF-8, since the limit is in bytes: "é" as one code point
        // takes 2, most emoji 4 or more. The position moves on only after the check, so a
        // character that would cross the limit is left out whole.
        bytes += QStringView(text).sliced(position, next - position).toUtf8().size();
        if (bytes > maximumBytes)
            break;
        position = next;
        ++taken;
    }
    return text.left(position);
}

// The name must end in ".md", because the ending is cut off by length without a look at it.
// "Call.md" with 2 gives "Call 2.md".
QString withNumber(const QString& name, int number)
{
    static const QString extension = QStringLiteral(".md");
    return name.left(name.size() - extension.size()) + QLatin1Char(' ') + QString::number(number) +
           extension;
}

} // namespace

QString longDateShortTime(double startedAt)
{
    return DateStyles::formatReference(startedAt, DateStyles::Style::longForm,
                                       DateStyles::Style::shortForm);
}

QString timeStamp(double start)
{
    // Negative starts count as 0. A start of 3725.9 becomes 3725 seconds and is shown as "62:05";
    // minutes never roll over into hours.
    const qint64 seconds = static_cast<qint64>(std::trunc(std::max(start, 0.0)));
    return QString::number(seconds / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Each section after the header begins with its own line break and is left out when it has no
// content, so the blank lines between sections come out right whichever ones are present.
QString meetingMarkdown(const CallSession& session, const Names& names)
{
    QString text;
    text += QStringLiteral("# ") +
            (session.title.isEmpty() ? QStringLiteral("Call") : session.title) +
            QStringLiteral("\n\n");
    text += QStringLiteral("- Date: ") + longDateShortTime(session.startedAt) + QLatin1Char('\n');
    if (names.account)
        text += QStringLiteral("- Account: ") + *names.account + QLatin1Char('\n');
    if (names.contact)
        text += QStringLiteral("- Contact: ") + *names.contact + QLatin1Char('\n');
    if (session.summaryOnly.value_or(false))
        text += QStringLiteral("- Mode: Summary only (no transcript kept)\n");
    if (session.status.kind() == CallSession::Status::Kind::failed)
        text +=
            QStringLiteral("- Processing failed: ") + session.status.message() + QLatin1Char('\n');

    // Action items and facts belong to the summary, so without one all three sections are missing.
    if (const auto& summary = session.meetingSummary) {
        text += QStringLiteral("\n## Summary\n\n") + summary->summary + QLatin1Char('\n');
        if (!summary->actionItems.isEmpty()) {
            text += QStringLiteral("\n## Action items\n\n");
            for (const ActionItem& item : summary->actionItems) {
                text += QStringLiteral("- [") + (item.done ? QLatin1Char('x') : QLatin1Char(' ')) +
                        QStringLiteral("] ") + item.text;
                // Owner and due date share one bracket, and an empty one is dropped: "- [x] Send
                // offer (Sales, due Friday)", or "(due Friday)" without an owner.
                QStringList parts;
                if (item.owner && !item.owner->isEmpty())
                    parts.append(*item.owner);
                if (item.due && !item.due->isEmpty())
                    parts.append(QStringLiteral("due ") + *item.due);
                if (!parts.isEmpty())
                    text +=
                        QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
                text += QLatin1Char('\n');
            }
        }
        if (!summary->extractedFacts.isEmpty()) {
            QStringList facts;
            for (const ExtractedFact& fact : summary->extractedFacts)
                facts.append(QStringLiteral("- ") + fact.text);
            text += QStringLiteral("\n## Worth remembering\n\n") + facts.join(QLatin1Char('\n')) +
                    QLatin1Char('\n');
        }
    }

    // Trimmed before the test, so notes made only of blanks give no heading.
    const QString notes = session.notes.trimmed();
    if (!notes.isEmpty())
        text += QStringLiteral("\n## Notes\n\n") + notes + QLatin1Char('\n');

    if (!session.mergedTranscript.isEmpty()) {
        text += QStringLiteral("\n## Transcript\n\n");
        for (const TranscriptTurn& turn : session.mergedTranscript)
            text += QStringLiteral("**") + turn.speaker + QStringLiteral("** [") +
                    timeStamp(turn.start) + QStringLiteral("]: ") + turn.text +
                    QStringLiteral("\n\n");
    }
    return text;
}

QString meetingFileName(const CallSession& session)
{
    QString title = session.title.isEmpty() ? QStringLiteral("Call") : session.title;
    // A slash would split the path, and the other characters are not allowed in Windows file
    // names. "Q1/Q2: plan" becomes "Q1-Q2- plan".
    for (const QChar c : QStringLiteral("/\\:*?\"<>|"))
        title.replace(c, QLatin1Char('-'));
    // A line break, tab or NUL has no place in a file name (a NUL would even end it early).
    for (QChar& c : title) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    const QString date = Json::toDateTime(session.startedAt)
                             .toLocalTime()
                             .toString(QStringLiteral("yyyy-MM-dd HHmm"));
    const QString extension = QStringLiteral(".md");
    // Trimming comes first, so blanks at the start, including replaced control characters, use up
    // none of the limit. With a 15-byte date the title may take 242 - 15 - 1 - 3 = 223 bytes: of
    // 80 emoji of 4 bytes each, 55 remain.
    title = leftGraphemes(trimmedSpacesAndTabs(title), fileTitleLength,
                          maximumNameBytes - date.toUtf8().size() - 1 - extension.size());
    return date + QLatin1Char(' ') + title + extension;
}

int exportMeetings(const QString& folder, const QList<CallSession>& sessions,
                   const std::function<Names(const CallSession&)>& names)
{
    // Holds the names of this run only; files already in the folder are not consulted here.
    QSet<QString> written;
    QStringList failures;
    int count = 0;
    for (const CallSession& session : sessions) {
        // A meeting still being recorded or processed is never half-exported.
        if (session.status.isCapturing() || session.status.isPending())
            continue;
        const QString base = meetingFileName(session);
        // The number is always added to the base name, so three equal names become "X.md", "X
        // 2.md" and "X 3.md", not "X 2 3.md".
        QString name = base;
        for (int number = 2; written.contains(name); ++number)
            name = withNumber(base, number);
        // Reserved before the write, so a name whose write fails is not given to a later meeting
        // and the error message stays unambiguous.
        written.insert(name);

        const QByteArray bytes = meetingMarkdown(session, names(session)).toUtf8();
        QString error;
        if (!AtomicFile::write(QDir(folder).filePath(name), bytes, &error)) {
            // The others are still exported; the failures are reported together at the end.
            failures.append(QStringLiteral("\"%1\" (%2)").arg(name, error));
            continue;
        }
        ++count;
    }
    // Even one failure means the caller gets the exception instead of the count, although the
    // other files have been written.
    if (!failures.isEmpty())
        throw MeetingExportError(failures.join(QStringLiteral(", ")));
    return count;
}

} // namespace quillmere::MarkdownExporter
