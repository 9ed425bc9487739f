#include "ui/knowledge/KnowledgeBaseLogic.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::KnowledgeBaseLogic;

namespace {

KBDocument document(const QString& name, const QDateTime& addedAt)
{
    return {QUuid::createUuid(), name, addedAt, QUrl::fromLocalFile("/tmp/" + name), "text"};
}

QDateTime utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

} // namespace

TEST(KnowledgeBaseLogic, FolderNamesAndAlertTitles)
{
    EXPECT_EQ(folderDisplayName("/home/ana/Notes"), "Notes");
    EXPECT_EQ(folderDisplayName("/home/ana/Notes/"), "Notes");
    EXPECT_EQ(folderDisplayName("/"), "/");
    EXPECT_EQ(deleteDocumentAlertTitle(R"(The "Q3" plan)"), R"(Delete "The "Q3" plan"?)");
    EXPECT_EQ(disconnectFolderAlertTitle("/home/ana/Vault"), R"(Disconnect "Vault"?)");
}

TEST(KnowledgeBaseLogic, AddPastedTextNeedsTextAndNoIngestRunning)
{
    const struct
    {
        const char* text;
        bool enabled;
    } cases[] = {{"", false}, {" \t ", false}, {"\n\n", true}, {"a", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(addPastedEnabled(false, c.text), c.enabled);
        EXPECT_FALSE(addPastedEnabled(true, c.text));
    }
    EXPECT_EQ(addPastedTitle(false), "Add pasted text");
    EXPECT_EQ(addPastedTitle(true), QStringLiteral("Ingesting\u2026"));
}

TEST(KnowledgeBaseLogic, TheImporterInItsTwoModes)
{
    const AppServices::OpenPanel documents = importerRequest(false);
    EXPECT_FALSE(documents.folder);
    EXPECT_EQ(documents.nameFilters,
              QStringList({"Documents (*.pdf *.rtf *.txt *.md *.docx *.doc)", "All files (*)"}));
    EXPECT_TRUE(importerRequest(true).folder);

    const QList<QUrl> two{QUrl::fromLocalFile("/a"), QUrl::fromLocalFile("/b")};
    using Action = ImporterCompletion::Action;
    EXPECT_EQ(importerCompletion(false, two), (ImporterCompletion{Action::ingestFiles, two}));
    EXPECT_EQ(importerCompletion(true, two),
              (ImporterCompletion{Action::connectFolder, {two.first()}}));
    EXPECT_EQ(importerCompletion(true, {}).action, Action::nothing);
    EXPECT_EQ(importerCompletion(false, {}).action, Action::nothing);

    EXPECT_EQ(localFileUrls({QUrl::fromLocalFile("/a"), QUrl("http://host/etc/passwd"),
                             QUrl("file:relative"), QUrl::fromLocalFile("/b")}),
              QList<QUrl>({QUrl::fromLocalFile("/a"), QUrl::fromLocalFile("/b")}));
}

TEST(KnowledgeBaseLogic, FolderCountsAndTheCloudNote)
{
    EXPECT_EQ(folderCountLine(0, "/v"), QStringLiteral("0 documents \u00b7 /v"));
    EXPECT_EQ(folderCountLine(1, "/v"), QStringLiteral("1 document \u00b7 /v"));
    EXPECT_EQ(folderCountLine(2, "/v"), QStringLiteral("2 documents \u00b7 /v"));
    EXPECT_EQ(folderCountLine(1000, "/v"), QStringLiteral("1000 documents \u00b7 /v"));
    EXPECT_FALSE(iCloudNote(0));
    EXPECT_EQ(*iCloudNote(1), "1 file is in iCloud only. Quillmere asked the system to download it "
                              "and will add it when ready.");
    EXPECT_EQ(*iCloudNote(2), "2 files are in iCloud only. Quillmere asked the system to download "
                              "them and will add them when ready.");
}

TEST(KnowledgeBaseLogic, ProcessingRowsAndTheImportRun)
{
    EXPECT_EQ(processingRows({}), (ProcessingRows{{}, std::nullopt}));
    EXPECT_EQ(processingRows({"a", "a", "b"}), (ProcessingRows{{"a", "a", "b"}, std::nullopt}));
    EXPECT_EQ(processingRows({"a", "a", "b", "c"}),
              (ProcessingRows{{"a", "a", "b"}, QString("and 1 more waiting")}));
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << "same";
    EXPECT_EQ(processingRows(ten).overflowText, QString("and 7 more waiting"));
    EXPECT_EQ(processingRows(ten).shown.size(), 3);

    EXPECT_EQ(importProgressText(0, 1), "Importing 0 of 1");
    EXPECT_EQ(importProgressText(1200, 1500), "Importing 1200 of 1500");
    EXPECT_EQ(importProgressRange(0, 1), (ProgressRange{0, 1}));
    EXPECT_EQ(importProgressRange(0, 0), (ProgressRange{0, 1}));
    EXPECT_EQ(importNote(true, true), "Paused.");
    EXPECT_EQ(importNote(true, false), "Paused.");
    EXPECT_EQ(importNote(false, true), "Paused while you're on a call -- resumes when it ends.");
    EXPECT_EQ(importNote(false, false), "You can keep using Quillmere while this runs.");
    EXPECT_EQ(pauseResumeTitle(true), "Resume");
    EXPECT_EQ(pauseResumeTitle(false), "Pause");
}

TEST(KnowledgeBaseLogic, DocumentsNewestFirstAndTheirFolder)
{
    const QDateTime monday = utc(2026, 3, 2);
    const auto a = document("a", monday);
    const auto b = document("b", monday.addDays(1));
    const auto c = document("c", monday);
    const QList<KBDocument> sorted = sortedDocuments({a, b, c});
    ASSERT_EQ(sorted.size(), 3);
    EXPECT_EQ(sorted[0].name, "b");
    EXPECT_EQ(sorted[1].name, "a"); // equal dates keep the model's order
    EXPECT_EQ(sorted[2].name, "c");

    ConnectedFolder first;
    first.path = "/home/ana/Vault";
    first.files.insert("x.md", {a.id, 0, 0});
    ConnectedFolder second;
    second.path = "/home/ana/Other/";
    second.files.insert("y.md", {a.id, 0, 0});
    second.files.insert("z.md", {b.id, 0, 0});
    EXPECT_EQ(documentFolderName(a.id, {first, second}), QString("Vault"));
    EXPECT_EQ(documentFolderName(b.id, {first, second}), QString("Other"));
    EXPECT_EQ(documentFolderName(c.id, {first, second}), std::nullopt);
}

TEST(KnowledgeBaseLogic, RelativeDatesNameTheLargestUnit)
{
    const QDateTime now = utc(2026, 3, 15, 12);
    const struct
    {
        QDateTime addedAt;
        const char* text;
    } cases[] = {
        {now, "now"},
        {now.addSecs(-30), "30 seconds ago"},
        {now.addSecs(-5 * 60), "5 minutes ago"},
        {now.addSecs(-3 * 3600), "3 hours ago"},
        {now.addDays(-1), "yesterday"},
        {now.addDays(-3), "3 days ago"},
        {now.addDays(-8), "last week"},
        {now.addDays(-15), "2 weeks ago"},
        {now.addDays(-40), "last month"},
        {now.addDays(-400), "last year"},
        {now.addYears(-3), "3 years ago"},
        {now.addSecs(3600), "in 1 hour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(relativeDateText(c.addedAt, now, "en_US"), QString::fromUtf8(c.text));
    }
    // LANG=C.UTF-8 gives Qt's "C" locale, which writes English: so do these texts.
    EXPECT_EQ(relativeDateText(now.addSecs(-60), now, "C"), "1 minute ago");
    EXPECT_EQ(relativeDateText(now.addDays(-2), now, "C"), "2 days ago");
    EXPECT_EQ(addedLine(utc(2025, 3, 5, 14, 15), "en_US"),
              QStringLiteral("Added Mar 5, 2025, 2:15\u202fPM"));
    EXPECT_TRUE(renameEnabled("x"));
    EXPECT_FALSE(renameEnabled(" \t"));
    EXPECT_TRUE(renameEnabled("\n"));
}
