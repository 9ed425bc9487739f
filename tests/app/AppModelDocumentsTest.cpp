// The application model's documents: picked files through the import queue, pasted text,
// renaming, deleting and exporting, on real files and a knowledge base on the stand-ins.

#include "app/AppModel.h"
#include "app/DocumentLibrary.h"

#include "app/AppModelKnowledgeTestSupport.h"
#include "knowledge/documents/KnowledgeBaseDocumentStore.h"
#include "records/JsonConventions.h"

#include "support/Await.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmere;
using test::documentNames;
using test::indexedDocuments;
using test::waitUntil;
using test::writeFile;

namespace {

// Only builds the path and creates nothing, so a test can also use it to name a file that doesn't
// exist.
QString folderFile(const QString& name)
{
    return test::testRoot() + "/picked/" + name;
}

// Writes the file first, then returns its local URL. All files share one folder, so names within a
// test must differ or the later content takes the place of the earlier.
QUrl picked(const QString& name, const QByteArray& content)
{
    writeFile(folderFile(name), content);
    return QUrl::fromLocalFile(folderFile(name));
}

// Also true before anything is queued, because ingestFiles returns while the total is still 0.
// Wait for the queuing first, as pick does, or a wait on this ends at once.
bool runEnded(const AppModel& model)
{
    return model.documentLibrary().importTotal() == 0 &&
           model.documentLibrary().processingDocumentNames().isEmpty();
}

// Picks files and waits until their copies are stored and queued: the copies are made off the
// main thread.
void pick(AppModel& model, const QList<QUrl>& urls)
{
    // The spy has to exist before ingestFiles is called, or a change of the total could go unseen.
    QSignalSpy queued(&model.documentLibrary(), &DocumentLibrary::importTotalChanged);
    model.documentLibrary().ingestFiles(urls);
    // A fatal assertion needs a function that returns void, and it leaves only this helper: after
    // a timeout the calling test still runs on.
    ASSERT_TRUE(waitUntil([&] { return !queued.isEmpty(); }, 20000));
}

// Names of the folders directly under the store's root, one for each stored copy. Loose files are
// not listed.
QStringList storedDocumentFolders()
{
    return QDir(KnowledgeBaseDocumentStore::rootDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

// Calls the message function directly with made-up failures, so neither a model nor files are
// needed.
TEST(ImportFailureMessage, SaysWhatFailedOnceForTheRun)
{
    using Failure = DocumentLibrary::ImportFailure;
    const QString folder =
        " Files in a connected folder are tried again the next time Quillmere opens.";
    // Two more than the message lists by name: d1 to d5 are spelled out and 7 - 5 = 2 end up in
    // "and 2 more".
    QList<Failure> seven;
    for (int i = 1; i <= 7; ++i)
        seven.append({QString("d%1.txt").arg(i), "couldn't be read", false});
    // The flag in a failure marks a file from a connected folder. A single flagged failure is
    // enough to add the sentence about trying again, once, at the end. One failure is worded as
    // its own sentence; from two on, the message starts with the count and puts each reason in
    // brackets.
    const struct
    {
        const char* why;
        QList<Failure> failures;
        QString message;
    } cases[] = {
        {"one picked file",
         {{"a.xyz", "not a supported file type", false}},
         "Couldn't import a.xyz: not a supported file type."},
        {"one folder file",
         {{"b.txt", "no readable text", true}},
         "Couldn't import b.txt: no readable text." + folder},
        {"two, one in a folder",
         {{"a.pdf", "couldn't be read", false}, {"b.md", "couldn't be processed", true}},
         "2 documents couldn't be imported: a.pdf (couldn't be read), b.md (couldn't be "
         "processed)." +
             folder},
        {"seven: five listed and the rest counted", seven,
         "7 documents couldn't be imported: d1.txt (couldn't be read), d2.txt (couldn't be "
         "read), d3.txt (couldn't be read), d4.txt (couldn't be read), d5.txt (couldn't be "
         "read) and 2 more."},
    };
    for (const auto& c : cases) {
        // Puts the case's description into the output of a failed expectation, which would
        // otherwise not tell which row it came from.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(DocumentLibrary::importFailureMessage(c.failures), c.message);
    }
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class AppModelDocumentsTest : public test::AppModelKnowledgeFixture
{
};

// Follows three picks, one of them missing, from the call through copying and queuing to the
// finished list, and checks the counters at each stage.
TEST_F(AppModelDocumentsTest, PickedFilesAreStoredImportedAndListed)
{
    auto model = makeKnowledgeModel();
    // Gone between the pick and the copy.
    const QUrl vanished = QUrl::fromLocalFile(folderFile("vanished.txt"));
    // Set up before the import, as the count of its signals at the end covers the whole run.
    QSignalSpy totals(&model->documentLibrary(), &DocumentLibrary::importTotalChanged);

    model->documentLibrary().ingestFiles(
        {picked("pricing.md", "# Pricing\n\nThe Pro plan costs 10 EUR."), vanished,
         picked("faq.txt", "Refunds take five days.")});
    // Copied off the main thread: nothing shows before the copies exist.
    EXPECT_EQ(model->documentLibrary().importTotal(), 0);
    // The signal marks the moment when the copies are made and queued; the checks below look at
    // that state before the imports finish.
    ASSERT_TRUE(waitUntil([&] { return !totals.isEmpty(); }));

    // The copy failure is shown with the queuing, one line; the other two are queued in one go.
    ASSERT_TRUE(model->documentLibrary().documentUploadError());
    // Only the start is compared; the reason after the file name is left open.
    EXPECT_TRUE(model->documentLibrary().documentUploadError()->startsWith("vanished.txt: "))
        << model->documentLibrary().documentUploadError()->toStdString();
    EXPECT_FALSE(model->documentLibrary().documentUploadError()->contains('\n'));
    // Three files were picked and one could not be copied, so the run counts 2.
    EXPECT_EQ(model->documentLibrary().importTotal(), 2);
    EXPECT_EQ(model->documentLibrary().processingDocumentNames(),
              (QStringList{"pricing.md", "faq.txt"}));

    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));
    EXPECT_EQ(documentNames(*model), (QStringList{"pricing.md", "faq.txt"}));
    // The finished run resets its progress, so the done count is back at 0 instead of staying at
    // 2.
    EXPECT_EQ(model->documentLibrary().importDone(), 0);
    EXPECT_EQ(totals.count(), 2) << "up to 2 once, back to 0 once";
    EXPECT_EQ(indexedDocuments(*model).size(), 2);
    // Each listed document is a stored copy; the failed copy left no folder behind.
    EXPECT_EQ(storedDocumentFolders().size(), 2);
    // The URL in the list has to point into the store, not to the picked file, so the document no
    // longer depends on the original.
    for (const KBDocument& document : model->documentLibrary().knowledgeBaseDocuments()) {
        EXPECT_TRUE(
            document.fileURL.toLocalFile().startsWith(KnowledgeBaseDocumentStore::rootDir()));
        EXPECT_TRUE(QFile::exists(document.fileURL.toLocalFile()));
    }
    // Documents are listed in the order picked, so index 1 is faq.txt.
    EXPECT_EQ(model->documentLibrary().knowledgeBaseDocuments()[1].extractedText,
              "Refunds take five days.");
    // A run without failures keeps the message shown before.
    EXPECT_TRUE(model->documentLibrary().documentUploadError()->startsWith("vanished.txt: "));
}

// One run with four different failures around one good file: the good one must still get through,
// and the failures must come out as a single message in the order picked.
TEST_F(AppModelDocumentsTest, FailuresOfARunBecomeOneMessageAndLoseTheirCopies)
{
    auto model = makeKnowledgeModel();
    // The word occurs only in the content of server.txt, so the other files' embeddings are
    // unaffected.
    failEmbeddingsOf("broken");
    // The failures in turn: an unsupported ending, text of nothing but whitespace, a failed
    // embedding, and a .docx that is plain text although the format is a zip archive.
    pick(*model, {picked("notes.xyz", "some text"), picked("empty.txt", "  \n"),
                  picked("ok.txt", "A document that imports."),
                  picked("server.txt", "This text is broken for the server."),
                  picked("report.docx", "not a zip archive")});
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));

    EXPECT_EQ(documentNames(*model), QStringList{"ok.txt"});
    // Four failures fit within the five that are listed, so there is no "and more". None came from
    // a connected folder, so the sentence about trying again is absent too.
    EXPECT_EQ(model->documentLibrary().documentUploadError().value_or(""),
              "4 documents couldn't be imported: notes.xyz (not a supported file type), "
              "empty.txt (no readable text), server.txt (couldn't be processed), report.docx "
              "(couldn't be read).");
    // Only the document that made it keeps its stored copy.
    EXPECT_EQ(
        storedDocumentFolders(),
        QStringList{Json::fromUuid(model->documentLibrary().knowledgeBaseDocuments().first().id)});
}

TEST_F(AppModelDocumentsTest, PausedImportsWaitAndGoOnWhenResumed)
{
    auto model = makeKnowledgeModel();
    // Paused before the pick, so that no import can start between the queuing and the pause.
    model->documentLibrary().setImportPaused(true);
    pick(*model, {picked("a.txt", "Alpha text."), picked("b.txt", "Beta text.")});
    // That nothing happens can't be waited for with a condition, so a fixed time passes. qWait
    // keeps the event loop running, which gives an import that ignored the pause the chance to
    // show up.
    QTest::qWait(1500);
    EXPECT_TRUE(model->documentLibrary().knowledgeBaseDocuments().isEmpty());
    EXPECT_EQ(model->documentLibrary().importTotal(), 2);
    EXPECT_EQ(model->documentLibrary().importDone(), 0);

    // Resuming is enough to get the waiting documents going; they are not picked again.
    model->documentLibrary().setImportPaused(false);
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));
    EXPECT_EQ(documentNames(*model), (QStringList{"a.txt", "b.txt"}));
}

TEST_F(AppModelDocumentsTest, WithoutAKnowledgeBaseImportsWaitForIt)
{
    // This model starts without a knowledge base; one is handed over further down.
    auto model = makeModel();
    pick(*model, {picked("a.txt", "Alpha text.")});
    QTest::qWait(1200);
    // The document stays counted in the run while it waits, and isn't reported as failed.
    EXPECT_EQ(model->documentLibrary().importTotal(), 1);
    // The model takes ownership of the knowledge base. No other call follows, so adopting it must
    // itself let the waiting import go on.
    model->adoptKnowledgeBase(std::make_unique<KnowledgeBase>(embed.get(), gen.get()));
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));
    EXPECT_EQ(documentNames(*model), QStringList{"a.txt"});
}

// The first model lives only in the inner block. What the second one knows of the documents
// therefore comes from the stored copies, including the new name.
TEST_F(AppModelDocumentsTest, StoredDocumentsAreImportedAgainAtStart)
{
    {
        auto model = makeKnowledgeModel();
        pick(*model, {picked("a.txt", "Alpha text."), picked("b.txt", "Beta text.")});
        ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));
        ASSERT_EQ(documentNames(*model), (QStringList{"a.txt", "b.txt"}))
            << model->documentLibrary().documentUploadError().value_or("").toStdString();
        model->documentLibrary().renameDocument(
            model->documentLibrary().knowledgeBaseDocuments()[0].id, "  Alpha  ");
    }
    auto model = makeKnowledgeModel();
    model->documentLibrary().loadPersistedKnowledgeBaseDocuments();
    // Unlike picked files, stored ones are queued before the call returns, so the total is checked
    // without waiting.
    EXPECT_EQ(model->documentLibrary().importTotal(), 2);
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));
    EXPECT_FALSE(model->documentLibrary().documentUploadError())
        << model->documentLibrary().documentUploadError().value_or("").toStdString();
    // Sorted because the order after a restart is not part of this check. Capitals sort before
    // small letters, which puts "Alpha" ahead of "b.txt".
    QStringList names = documentNames(*model);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Alpha", "b.txt"}));
    EXPECT_EQ(indexedDocuments(*model).size(), 2);
}

TEST_F(AppModelDocumentsTest, PastedTextIsIndexedAtOnceUnderItsName)
{
    auto model = makeKnowledgeModel();
    model->documentLibrary().setImportPaused(true); // pasted text does not wait for the queue

    // Text of nothing but whitespace is ignored, so ingesting doesn't even begin.
    model->documentLibrary().setDocumentText("   \n ");
    model->documentLibrary().ingestDocument();
    EXPECT_FALSE(model->documentLibrary().isIngesting());

    // Each text is waited for before the next one is set, so exactly three documents are listed
    // when the unnamed one follows.
    for (const char* text : {"One.", "Two.", "Three."}) {
        model->documentLibrary().setDocumentText(text);
        model->documentLibrary().setDocumentName(QString("Note %1").arg(text));
        model->documentLibrary().ingestDocument();
        ASSERT_TRUE(waitUntil([&] { return !model->documentLibrary().isIngesting(); }, 60000));
    }
    model->documentLibrary().setDocumentText("  Untrimmed text.\n");
    // A blank name counts as none. With three documents present, the fourth is called "Document
    // 4".
    model->documentLibrary().setDocumentName(" \t");
    model->documentLibrary().ingestDocument();
    // Checked without a wait in between: the call itself marks the work as started, shows the name
    // and clears both input fields.
    EXPECT_TRUE(model->documentLibrary().isIngesting());
    EXPECT_EQ(model->documentLibrary().processingDocumentNames(), QStringList{"Document 4"});
    EXPECT_EQ(model->documentLibrary().documentText(), "");
    EXPECT_EQ(model->documentLibrary().documentName(), "");
    ASSERT_TRUE(waitUntil([&] { return !model->documentLibrary().isIngesting(); }, 60000));

    ASSERT_EQ(model->documentLibrary().knowledgeBaseDocuments().size(), 4);
    const KBDocument& last = model->documentLibrary().knowledgeBaseDocuments().last();
    EXPECT_EQ(last.name, "Document 4");
    // The surrounding whitespace is kept; it matters only for deciding whether the text is empty.
    EXPECT_EQ(last.extractedText, "  Untrimmed text.\n");
    EXPECT_TRUE(model->documentLibrary().processingDocumentNames().isEmpty());
    EXPECT_FALSE(model->documentLibrary().documentUploadError());
}

TEST_F(AppModelDocumentsTest, PastedTextThatCannotBeIndexedSaysSo)
{
    auto model = makeKnowledgeModel();
    // Matches the small-letter word in the pasted text, so the embedding fails after the document
    // has been stored.
    failEmbeddingsOf("unlucky");
    model->documentLibrary().setDocumentText("An unlucky text.");
    model->documentLibrary().setDocumentName("Unlucky");
    model->documentLibrary().ingestDocument();
    ASSERT_TRUE(waitUntil([&] { return !model->documentLibrary().isIngesting(); }, 60000));
    ASSERT_TRUE(model->documentLibrary().documentUploadError());
    // The message has a typographic apostrophe, hence the conversion from UTF-8; a plain one would
    // not match.
    EXPECT_TRUE(model->documentLibrary().documentUploadError()->startsWith(
        QString::fromUtf8("Couldn\u2019t add this document: ")));
    EXPECT_TRUE(model->documentLibrary().knowledgeBaseDocuments().isEmpty());
    EXPECT_TRUE(model->documentLibrary().processingDocumentNames().isEmpty());
    // The stored copy stays for the next start.
    EXPECT_EQ(KnowledgeBaseDocumentStore::loadPersistedDocuments().size(), 1);
}

TEST_F(AppModelDocumentsTest, RenameAndDeleteReachTheListTheIndexAndTheStore)
{
    auto model = makeKnowledgeModel();
    pick(*model, {picked("a.txt", "Alpha text."), picked("b.txt", "Beta text.")});
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));
    // Copies, not references: the ids and the date are still needed after the list has been
    // changed by the rename and the delete.
    const KBDocument a = model->documentLibrary().knowledgeBaseDocuments()[0];
    const KBDocument b = model->documentLibrary().knowledgeBaseDocuments()[1];

    // Neither a blank name nor an unknown id may change anything.
    model->documentLibrary().renameDocument(a.id, "   ");
    model->documentLibrary().renameDocument(QUuid::createUuid(), "Ghost");
    EXPECT_EQ(documentNames(*model), (QStringList{"a.txt", "b.txt"}));

    model->documentLibrary().renameDocument(a.id, "  Alpha plan \n");
    EXPECT_EQ(documentNames(*model), (QStringList{"Alpha plan", "b.txt"}));
    // Read right after the rename without waiting, so the new name must be on disk when
    // renameDocument returns. The date added has to survive the rewriting.
    QFile metadata(KnowledgeBaseDocumentStore::documentDir(a.id) + "/metadata.json");
    ASSERT_TRUE(metadata.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(metadata.readAll()).object();
    EXPECT_EQ(stored.value("name").toString(), "Alpha plan");
    EXPECT_EQ(stored.value("addedAt").toDouble(), Json::fromDateTime(a.addedAt));
    // The index follows later than the list and the store, so it is polled. The first chunk of the
    // document decides; as long as there is none, the wait goes on.
    ASSERT_TRUE(waitUntil([&] {
        for (const GroundingChunk& chunk : model->knowledgeBase()->chunks()) {
            if (chunk.documentID == a.id)
                return chunk.source == "Alpha plan";
        }
        return false;
    }));

    // The list and the stored folder are gone when the call returns; only the index needs a wait.
    model->documentLibrary().deleteDocument(b.id);
    EXPECT_EQ(documentNames(*model), QStringList{"Alpha plan"});
    EXPECT_FALSE(QDir(KnowledgeBaseDocumentStore::documentDir(b.id)).exists());
    ASSERT_TRUE(waitUntil([&] { return !indexedDocuments(*model).contains(b.id); }));
    EXPECT_TRUE(indexedDocuments(*model).contains(a.id));
}

TEST_F(AppModelDocumentsTest, ExportReplacesTheChosenFileOrSaysWhyNot)
{
    // Plays the user's reply in the save dialog. It is captured by reference, so the test changes
    // it between exports; empty stands for cancelled.
    std::optional<QString> answer;
    QString proposed;
    // The local variable hides the fixture's function of the same name, so the call needs this->.
    AppServices services = this->services();
    // Has to be set before the services are moved into the model. The captured variables are
    // declared before the model and so outlive it.
    services.chooseSaveFile = [&](QString name) -> QCoro::Task<std::optional<QString>> {
        proposed = name;
        co_return answer; // copied: a captured variable is never moved from
    };
    auto model = makeModel(std::move(services));
    model->adoptKnowledgeBase(std::make_unique<KnowledgeBase>(embed.get(), gen.get()));
    pick(*model, {picked("plan.txt", "The plan, version two.")});
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));
    const QUuid id = model->documentLibrary().knowledgeBaseDocuments().first().id;

    // Cancelled: nothing happens.
    test::await(model->documentLibrary().exportDocument(id));
    // The dialog was reached and offered the document's name, even though it was then cancelled.
    EXPECT_EQ(proposed, "plan.txt");

    // The user chose to replace an existing file.
    const QString target = test::testRoot() + "/exports/plan.txt";
    // Longer than the new content on purpose: if the file were overwritten without being cut, the
    // old ending would show in the comparison below.
    writeFile(target, "an older plan that is longer than the new one");
    answer = target;
    test::await(model->documentLibrary().exportDocument(id));
    QFile exported(target);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), "The plan, version two.");
    // Still empty after one cancelled and one successful export, so cancelling isn't reported as
    // an error.
    EXPECT_FALSE(model->documentLibrary().documentUploadError());

    // A place that cannot be written: a folder stands under the chosen name.
    const QString taken = test::testRoot() + "/exports/taken.txt";
    // Creates a folder with the very name the export will be given, so no file can take its place.
    QDir().mkpath(taken);
    answer = taken;
    test::await(model->documentLibrary().exportDocument(id));
    ASSERT_TRUE(model->documentLibrary().documentUploadError());
    EXPECT_TRUE(
        model->documentLibrary().documentUploadError()->startsWith("Couldn't export taken.txt: "))
        << model->documentLibrary().documentUploadError()->toStdString();
    // The failed export must not have removed or replaced the folder.
    EXPECT_TRUE(QFileInfo(taken).isDir());
    // Lists files only, so the folder taken.txt doesn't appear, while a leftover from the failed
    // export would.
    EXPECT_EQ(QDir(test::testRoot() + "/exports").entryList(QDir::Files), QStringList{"plan.txt"})
        << "no temporary file left behind";
}

// Gone while its imports wait, the model takes the waiting worker along at once (a leak check
// sees one left waiting for a turn of the event loop); the picked copy stays stored for the next
// start.
TEST_F(AppModelDocumentsTest, AModelGoneWhileImportsWaitKeepsThemForTheNextStart)
{
    // Without a knowledge base the import can't finish, so it is certain to be waiting when the
    // model goes.
    auto model = makeModel();
    pick(*model, {picked("a.txt", "Alpha text.")});
    QTest::qWait(50); // the worker starts and waits for a knowledge base
    model.reset();
    // Destroying the model is not a failed import: the copy is kept, whereas a failed picked file
    // loses its own.
    EXPECT_EQ(storedDocumentFolders().size(), 1);
}
