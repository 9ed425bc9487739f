// Meetings as Markdown: the text of one meeting, its file name, and the export of a list into a
// real folder. Runs in UTC with a United States English locale.

#include "app/MarkdownExporter.h"

#include "records/JsonConventions.h"

#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// Gives a start time as the double that CallSession::makeNew takes. The date is built in UTC, so
// 9:30 here prints as 9:30 only while the tests run in that zone.
double at(int year, int month, int day, int hour, int minute)
{
    return Json::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC));
}

// start counts seconds into the call: 65.9 is stamped 1:05 in the export.
TranscriptTurn turn(const QString& speaker, const QString& text, double start)
{
    TranscriptTurn t;
    t.speaker = speaker;
    t.text = text;
    t.start = start;
    return t;
}

// A missing owner or due (nullopt) and an empty string are different inputs, and the exporter must
// treat both as nothing to print.
ActionItem item(const QString& text, std::optional<QString> owner, std::optional<QString> due,
                bool done)
{
    ActionItem i;
    i.text = text;
    i.owner = std::move(owner);
    i.due = std::move(due);
    i.done = done;
    return i;
}

// Each call draws a new id, so sessions with the same title and start are still separate meetings.
// The status defaults to done, one of the states that get exported.
CallSession session(const QString& title, double startedAt,
                    CallSession::Status status = CallSession::Status::done())
{
    CallSession s = CallSession::makeNew(QUuid::createUuid(), {}, {}, {}, false, startedAt);
    s.title = title;
    s.status = status;
    return s;
}

// A file that can't be opened reads as empty, so a missing export fails the comparison that
// follows.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class MarkdownExporterTest : public ::testing::Test
{
protected:
    // The date line follows the default locale, and the expected texts spell out its American
    // form. The setting holds for the whole process and is not put back afterwards.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

} // namespace

TEST_F(MarkdownExporterTest, WritesEveryBlockOfAMeeting)
{
    CallSession s = session("Pricing call", at(2026, 3, 5, 9, 30));
    // The flag adds the mode line but does not hold back the transcript: turns that are present
    // are still written, as the expected text shows.
    s.summaryOnly = true;
    MeetingSummary summary;
    summary.summary = "They want the Team plan.";
    // The three items cover the brackets: owner and due together, due alone, and an empty owner
    // without a due, which must leave no brackets at all.
    summary.actionItems = {item("Send the quote", QString("Ann"), QString("Friday"), true),
                           item("Book a demo", std::nullopt, QString("Friday"), false),
                           item("Check stock", QString(""), std::nullopt, false)};
    // Only the second fact is confirmed, yet both must come out as the same plain list entry.
    ExtractedFact fact1, fact2;
    fact1.text = "Acme has 40 seats.";
    fact2.text = "Renewal in June.";
    fact2.confirmed = true;
    summary.extractedFacts = {fact1, fact2};
    // Deal notes are filled in to prove that they stay out: the whole text is compared, so any
    // trace of them would fail the test.
    DealNotes notes;
    notes.budget = "Not exported";
    summary.dealNotes = notes;
    s.meetingSummary = summary;
    // The blanks and line breaks around the notes must be trimmed away.
    s.notes = "\n  Call back Tuesday.  \n";
    // A dash as speaker is printed like any other name. 3725 seconds are 62 minutes and 5 seconds,
    // stamped 62:05 because minutes don't roll over into hours.
    s.mergedTranscript = {turn("Them", "Hello there.", 0.4), turn("\u2014", "Paused.", 65.9),
                          turn("Ann Smith", "Later on.", 3725)};

    // The comparison covers every blank line. Each heading brings the empty line before it, and
    // each turn ends with an empty line, so the text closes with two line breaks. The character
    // before AM is the locale's narrow no-break space, U+202F.
    const QString expected = QString::fromUtf8("# Pricing call\n\n"
                                               "- Date: March 5, 2026 at 9:30\u202fAM\n"
                                               "- Account: Acme\n"
                                               "- Contact: Ann Smith\n"
                                               "- Mode: Summary only (no transcript kept)\n"
                                               "\n## Summary\n\nThey want the Team plan.\n"
                                               "\n## Action items\n\n"
                                               "- [x] Send the quote (Ann, due Friday)\n"
                                               "- [ ] Book a demo (due Friday)\n"
                                               "- [ ] Check stock\n"
                                               "\n## Worth remembering\n\n"
                                               "- Acme has 40 seats.\n- Renewal in June.\n"
                                               "\n## Notes\n\nCall back Tuesday.\n"
                                               "\n## Transcript\n\n"
                                               "**Them** [0:00]: Hello there.\n\n"
                                               "**\u2014** [1:05]: Paused.\n\n"
                                               "**Ann Smith** [62:05]: Later on.\n\n");
    EXPECT_EQ(MarkdownExporter::meetingMarkdown(s, {QString("Acme"), QString("Ann Smith")}),
              expected);
}

TEST_F(MarkdownExporterTest, LeavesOutWhatAMeetingLacks)
{
    // An empty title becomes the heading Call, and the failure's message gets a line of its own
    // below the date.
    CallSession failed =
        session("", at(2026, 3, 5, 14, 5), CallSession::Status::failed("The recording was empty."));
    // Notes of nothing but white space count as none, so no Notes heading may appear.
    failed.notes = " \n\t ";
    EXPECT_EQ(MarkdownExporter::meetingMarkdown(failed, {}),
              QString::fromUtf8("# Call\n\n- Date: March 5, 2026 at 2:05\u202fPM\n"
                                "- Processing failed: The recording was empty.\n"));

    // A title of spaces is not empty, so Call does not replace it: the heading is the hash, its
    // own space and the three of the title.
    CallSession spaces = session("   ", at(2026, 3, 5, 14, 5));
    spaces.notes = "Only notes";
    // Account and contact are independent: without an account only that line is dropped.
    EXPECT_EQ(MarkdownExporter::meetingMarkdown(spaces, {std::nullopt, QString("Bo")}),
              QString::fromUtf8("#    \n\n- Date: March 5, 2026 at 2:05\u202fPM\n"
                                "- Contact: Bo\n\n## Notes\n\nOnly notes\n"));
}

TEST_F(MarkdownExporterTest, StampsTurnsWithWholeMinutesAndTwoDigitSeconds)
{
    // Fractions are cut, not rounded: 9.99 gives 0:09. Seconds are padded to two digits, minutes
    // are not, and 4500 seconds stay 75:00.
    const struct
    {
        double start;
        const char* stamp;
    } cases[] = {{0, "0:00"},    {9.99, "0:09"},  {65.9, "1:05"},
                 {600, "10:00"}, {3725, "62:05"}, {4500, "75:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(MarkdownExporter::timeStamp(c.start), c.stamp);
    }
}

TEST_F(MarkdownExporterTest, NamesFilesAfterStartAndTitle)
{
    const double start = at(2026, 3, 5, 9, 30);
    // 100 characters with the only b at the end, so a cut to 80 leaves nothing but a's.
    const QString hundred = QString(99, 'a') + "b";
    // User-perceived characters of several code units and bytes each.
    const auto repeated = [](int count, const char* a, const char* b) {
        // count is the number of pieces, a at even positions and b at odd ones. Passing the same
        // text twice repeats a single piece.
        QString text;
        for (int i = 0; i < count; ++i)
            text += QString::fromUtf8(i % 2 == 0 ? a : b);
        return text;
    };
    // The accented e is two code units but one character to the reader. Cutting after 80 code
    // units would therefore keep too little of this title.
    const QString marks = repeated(85, "e\u0301", "a");
    // 40 accented letters and 40 plain ones are 120 code units and 160 bytes, so the character
    // limit decides here, not the byte limit.
    const QString marksCut = repeated(80, "e\u0301", "a");
    // A name may take 255 bytes, less what the atomic write and the numbering add: 223 for the
    // title, cut at a character's end.
    const QString threeBytes(79, QChar(0x65E5));
    // Of the three-byte characters above, 74 take 222 bytes and a 75th would pass 223. Each thumb
    // with its skin tone takes 8 bytes: 27 take 216, a 28th would make 224, and the cut may not
    // part a thumb from its tone.
    const QString thumbs = repeated(40, "\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD");
    // Only an empty title turns into Call; spaces are trimmed to nothing and leave the blank
    // before the extension. Each reserved character becomes one hyphen. Line break, tab and NUL
    // each become a space, while the closing 0x7f leaves no trace.
    const struct
    {
        const char* why;
        QString title;
        QString name;
    } cases[] = {
        {"empty title", "", "2026-03-05 0930 Call.md"},
        {"only spaces", "   ", "2026-03-05 0930 .md"},
        {"reserved characters", "Q3: pricing / next steps?",
         "2026-03-05 0930 Q3- pricing - next steps-.md"},
        {"all nine", "a/b\\c:d*e?f\"g<h>i|j", "2026-03-05 0930 a-b-c-d-e-f-g-h-i-j.md"},
        {"tabs and spaces trimmed", "\t Weekly \t", "2026-03-05 0930 Weekly.md"},
        {"cut to 80 characters", hundred, "2026-03-05 0930 " + QString(80, 'a') + ".md"},
        {"cut by user-perceived characters", marks, "2026-03-05 0930 " + marksCut + ".md"},
        {"a title with .md in it", "notes.md", "2026-03-05 0930 notes.md.md"},
        {"cut by bytes", threeBytes, "2026-03-05 0930 " + threeBytes.left(74) + ".md"},
        {"never inside a character", thumbs,
         "2026-03-05 0930 " + repeated(27, "\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD") + ".md"},
        {"control characters", QString("Line\nbreak\ttab") + QChar(0) + "nul\x7f",
         "2026-03-05 0930 Line break tab nul.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(MarkdownExporter::meetingFileName(session(c.title, start)), c.name);
    }
}

TEST_F(MarkdownExporterTest, ExportsEndedMeetingsUnderUniqueNames)
{
    using Status = CallSession::Status;
    const QString folder = test::testRoot() + "/export-unique";
    QDir().mkpath(folder);
    const double start = at(2026, 3, 5, 9, 30);
    // Three of the seven may be exported: the two that are done and the failed one. All three
    // share title and minute, since 20 seconds more still give 0930, so their names clash and must
    // be numbered.
    const QList<CallSession> sessions = {session("Weekly sync", start),
                                         session("Recording", start, Status::recording()),
                                         session("Weekly sync", start + 20),
                                         session("Queued", start, Status::queued()),
                                         session("Weekly sync", start, Status::failed("Oops.")),
                                         session("Processing", start, Status::processing()),
                                         session("Paused", start, Status::paused())};
    // A file from an earlier export is overwritten, not avoided.
    QFile old(folder + "/2026-03-05 0930 Weekly sync.md");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    const int count = MarkdownExporter::exportMeetings(
        folder, sessions, [](const CallSession&) { return MarkdownExporter::Names{}; });
    EXPECT_EQ(count, 3);
    QStringList names = QDir(folder).entryList(QDir::Files);
    // The listing is sorted by name, and a space sorts before a full stop, so the numbered files
    // come ahead of the plain one.
    EXPECT_EQ(names,
              (QStringList{"2026-03-05 0930 Weekly sync 2.md", "2026-03-05 0930 Weekly sync 3.md",
                           "2026-03-05 0930 Weekly sync.md"}));
    // The first meeting in the list takes the plain name and replaces the old content completely.
    EXPECT_EQ(read(folder + "/2026-03-05 0930 Weekly sync.md"),
              MarkdownExporter::meetingMarkdown(sessions[0], {}).toUtf8());
    // Numbers follow the order of the list: the failed meeting is the third with this name.
    EXPECT_TRUE(read(folder + "/2026-03-05 0930 Weekly sync 3.md").contains("Oops."));

    // Nothing to export leaves the folder as it is.
    const QString empty = test::testRoot() + "/export-empty";
    QDir().mkpath(empty);
    // The only session given is still recording, so it is skipped and the count is 0.
    EXPECT_EQ(
        MarkdownExporter::exportMeetings(
            empty, {sessions[1]}, [](const CallSession&) { return MarkdownExporter::Names{}; }),
        0);
    EXPECT_TRUE(QDir(empty).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(MarkdownExporterTest, AFailedWriteStillExportsTheOthersAndNamesIt)
{
    const QString folder = test::testRoot() + "/export-failing";
    const double start = at(2026, 3, 5, 9, 30);
    // A folder stands where the second file must go.
    QDir().mkpath(folder + "/2026-03-05 0930 Second.md");
    // The long title checks the byte limit on a real disk: 16 bytes of date and time, 222 of title
    // and 3 of extension make 241 of 255, leaving room for the atomic write. Third comes after the
    // failing one, to show that the loop goes on.
    const QList<CallSession> sessions = {session("First", start), session("Second", start),
                                         session(QString(79, QChar(0x65E5)), start),
                                         session("Third", start)};
    try {
        MarkdownExporter::exportMeetings(
            folder, sessions, [](const CallSession&) { return MarkdownExporter::Names{}; });
        ADD_FAILURE() << "no error";
    } catch (const MeetingExportError& error) {
        // Only the start is compared, up to the bracket that opens the reason.
        EXPECT_TRUE(error.message().startsWith("\"2026-03-05 0930 Second.md\" ("))
            << error.message().toStdString();
        EXPECT_FALSE(error.message().contains("First")) << error.message().toStdString();
    }
    // Listing files only keeps the blocking folder out of the result.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"2026-03-05 0930 First.md", "2026-03-05 0930 Third.md",
                           "2026-03-05 0930 " + QString(74, QChar(0x65E5)) + ".md"}));
}
