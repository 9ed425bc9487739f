// The application model's connected folders: connecting, the syncs that follow the disk, and
// disconnecting, on real folder trees, the real watcher and a knowledge base on the stand-ins.

#include "app/AppModel.h"
#include "app/DocumentLibrary.h"

#include "app/AppModelKnowledgeTestSupport.h"
#include "knowledge/documents/ConnectedFolderStore.h"

#include "support/QtPrinters.h"
#include "support/SharedPagePdf.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace quillmere;
using test::documentNames;
using test::indexedDocuments;
using test::waitUntil;
using test::writeFile;

namespace {

// An empty name gives the root of all the test's folders, which serves both for clearing up and as
// the folder that holds a connected one.
QString tree(const QString& relative)
{
    return test::testRoot() + "/folders/" + relative;
}

// The folder is created first if need be, so a test can connect it before or after writing files
// into it. Creating one that already exists changes nothing.
QUrl folderURL(const QString& relative)
{
    QDir().mkpath(tree(relative));
    return QUrl::fromLocalFile(tree(relative));
}

// A run has ended when no import is counted and no name is listed as in progress. Connecting a
// folder raises the total before it returns, so a wait started right afterwards does not end
// before the imports have begun.
bool runEnded(const AppModel& model)
{
    return model.documentLibrary().importTotal() == 0 &&
           model.documentLibrary().processingDocumentNames().isEmpty();
}

// Takes a copy, so the model's own list keeps its order; the tests compare names without relying
// on the order of the imports.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

} // namespace

class AppModelFoldersTest : public test::AppModelKnowledgeFixture
{
protected:
    // The trees are real folders on disk, so they are removed after each test and the next one
    // starts without their files.
    void TearDown() override
    {
        QDir(tree("")).removeRecursively();
        test::AppModelKnowledgeFixture::TearDown();
    }
};

TEST_F(AppModelFoldersTest, RefusesFoldersThatOverlapAConnectedOne)
{
    auto model = makeModel(); // no knowledge base: the imports only wait
    writeFile(tree("Docs/a.txt"), "A");
    writeFile(tree("Docs/sub/b.md"), "B");
    writeFile(tree("Docs/skip.xyz"), "not a document");
    writeFile(tree("Docs2/c.txt"), "C");

    // The result is the number of files that will be imported. a.txt and sub/b.md count, the
    // latter because subfolders are included; skip.xyz does not, because its type is not accepted.
    const auto count = model->documentLibrary().connectFolder(folderURL("Docs"));
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 2);
    EXPECT_EQ(model->documentLibrary().importTotal(), 2);
    EXPECT_EQ(sorted(model->documentLibrary().processingDocumentNames()),
              (QStringList{"a.txt", "b.md"}));

    // The rows run in order against the same model. A refused row leaves the list as it was, and
    // only the last one adds a folder, which gives the two connected folders checked below.
    const struct
    {
        const char* why;
        QUrl folder;
        bool refused;
    } cases[] = {
        {"the same folder", folderURL("Docs"), true},
        {"the same folder, spelled another way", QUrl::fromLocalFile(tree("Docs/sub/../")), true},
        {"a folder inside it", folderURL("Docs/sub"), true},
        {"a folder holding it", folderURL(""), true},
        {"a sibling whose name only begins alike", folderURL("Docs2"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(!model->documentLibrary().connectFolder(c.folder).has_value(), c.refused);
    }
    ASSERT_EQ(model->documentLibrary().connectedFolders().size(), 2);
    EXPECT_EQ(model->documentLibrary().connectedFolders()[0].path, tree("Docs"));
    EXPECT_EQ(model->documentLibrary().connectedFolders()[1].path, tree("Docs2"));
    // The two files of Docs are still waiting, and c.txt from Docs2 joins them. The refused
    // folders added nothing.
    EXPECT_EQ(model->documentLibrary().importTotal(), 3);
    // The saved list follows every change.
    EXPECT_EQ(ConnectedFolderStore::load(), model->documentLibrary().connectedFolders());
}

TEST_F(AppModelFoldersTest, FollowsChangesOnDiskThroughTheWatcher)
{
    auto model = makeKnowledgeModel();
    writeFile(tree("Docs/a.txt"), "Apples are red.");
    writeFile(tree("Docs/b.txt"), "Bananas are yellow.");
    ASSERT_EQ(model->documentLibrary().connectFolder(folderURL("Docs")), 2);
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));
    ASSERT_EQ(sorted(documentNames(*model)), (QStringList{"a.txt", "b.txt"}));
    // The files of a connected folder are looked up by their path within it. The ids are noted
    // before the changes so that the same documents can be recognised afterwards.
    const QUuid aID =
        model->documentLibrary().connectedFolders()[0].files.value("a.txt").documentID;
    const QUuid bID =
        model->documentLibrary().connectedFolders()[0].files.value("b.txt").documentID;
    // The folder is looked up by a document's id, not by its own; an id that belongs to no
    // folder's document finds nothing.
    EXPECT_EQ(model->documentLibrary().connectedFolder(aID)->path, tree("Docs"));
    EXPECT_FALSE(model->documentLibrary().connectedFolder(QUuid::createUuid()));

    // One file changes, one goes, one comes; a burst of reports is synced once.
    QSignalSpy totals(&model->documentLibrary(), &DocumentLibrary::importTotalChanged);
    QElapsedTimer clock;
    clock.start();
    writeFile(tree("Docs/a.txt"), "Apples are green and much larger now.");
    // The edits come at about 0, 300 and 600 ms, all within the 1.5 s wait, so one sync has to
    // pick up all three.
    QTest::qWait(300);
    QFile::remove(tree("Docs/b.txt"));
    QTest::qWait(300);
    writeFile(tree("Docs/c.md"), "# Cherries\n\nCherries are small.");
    ASSERT_TRUE(waitUntil([&] { return totals.count() > 0; }, 5000));
    // The limit lies 200 ms below the 1.5 s to allow for inexact timers. A sync started by the
    // first report without waiting would come far too early.
    EXPECT_GE(clock.elapsed(), 1300) << "synced 1.5 s after the first report";
    // The removed file needs no import, so three changes give a total of 2.
    EXPECT_EQ(model->documentLibrary().importTotal(), 2)
        << "the changed and the new file, in one sync";
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));

    EXPECT_EQ(sorted(documentNames(*model)), (QStringList{"a.txt", "c.md"}));
    const auto& documents = model->documentLibrary().knowledgeBaseDocuments();
    const auto a = std::find_if(documents.begin(), documents.end(),
                                [&](const KBDocument& d) { return d.id == aID; });
    ASSERT_NE(a, documents.end()) << "the changed file keeps its document id";
    EXPECT_EQ(a->extractedText, "Apples are green and much larger now.");
    // Exactly one document with this id means that the new text replaced the old one instead of
    // being added beside it.
    EXPECT_EQ(std::count_if(documents.begin(), documents.end(),
                            [&](const KBDocument& d) { return d.id == aID; }),
              1);
    EXPECT_FALSE(indexedDocuments(*model).contains(bID));
    EXPECT_EQ(indexedDocuments(*model).size(), 2);
    QStringList sources;
    // The passages are gathered from the index itself, since the document list could be right
    // while old passages could still be found.
    for (const GroundingChunk& chunk : model->knowledgeBase()->chunks()) {
        if (chunk.documentID == aID)
            sources.append(chunk.text);
    }
    EXPECT_TRUE(sources.join(' ').contains("green")) << "only the new text is indexed";
    EXPECT_FALSE(sources.join(' ').contains("red"));
}

TEST_F(AppModelFoldersTest, StartUpImportsEveryFileLaterSyncsOnlyChanges)
{
    writeFile(tree("Docs/a.txt"), "Alpha.");
    writeFile(tree("Docs/b.txt"), "Beta.");
    writeFile(tree("Gone/c.txt"), "Gamma.");
    {
        // This model has no knowledge base, so it imports nothing and leaves only the saved list
        // of folders, which the second model reads.
        auto model = makeModel();
        model->documentLibrary().connectFolder(folderURL("Docs"));
        model->documentLibrary().connectFolder(folderURL("Gone"));
    }
    // The second folder's drive is detached meanwhile.
    QDir(tree("Gone")).removeRecursively();

    auto model = makeKnowledgeModel();
    ASSERT_EQ(model->documentLibrary().connectedFolders().size(), 2);
    model->documentLibrary().loadPersistedKnowledgeBaseDocuments();
    model->documentLibrary().syncConnectedFolders(true);
    // With true, every file is imported, changed or not: two from Docs, and none from the folder
    // that is gone.
    EXPECT_EQ(model->documentLibrary().importTotal(), 2);
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));
    EXPECT_EQ(sorted(documentNames(*model)), (QStringList{"a.txt", "b.txt"}));
    // The missing folder keeps its files for when it comes back.
    EXPECT_EQ(model->documentLibrary().connectedFolders()[1].files.size(), 1);

    // With false, only files that differ from the last sync are imported. Nothing has changed
    // since, so the total stays 0 and there is nothing to wait for.
    model->documentLibrary().syncConnectedFolders(false);
    EXPECT_EQ(model->documentLibrary().importTotal(), 0);
    EXPECT_TRUE(model->documentLibrary().processingDocumentNames().isEmpty());
}

TEST_F(AppModelFoldersTest, FailedFolderFilesMentionTheNextStart)
{
    auto model = makeKnowledgeModel();
    writeFile(tree("Docs/ok.txt"), "Fine.");
    // Three spaces give a file that can be opened but has no text, so its import fails while
    // ok.txt beside it goes through.
    writeFile(tree("Docs/blank.md"), "   ");
    model->documentLibrary().connectFolder(folderURL("Docs"));
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));
    EXPECT_EQ(model->documentLibrary().documentUploadError().value_or(""),
              "Couldn't import blank.md: no readable text. Files in a connected folder are tried "
              "again the next time Quillmere opens.");
    // The folder's own files are never touched.
    EXPECT_TRUE(QFile::exists(tree("Docs/blank.md")));
}

TEST_F(AppModelFoldersTest, DisconnectingDropsQueuedAndRunningImports)
{
    auto model = makeKnowledgeModel();
    // The first document's indexing is held long enough to disconnect meanwhile.
    setFixture({{"embedding", QJsonObject{{"rules", QJsonArray{QJsonObject{{"contains", "slow"},
                                                                           {"delayMs", 1500}}}}}}});
    writeFile(tree("Docs/1-slow.txt"), "A slow document.");
    // These three do not contain the word "slow", so only the first document is held back, and
    // they wait behind it in the queue.
    for (int i = 2; i <= 4; ++i)
        writeFile(tree(QString("Docs/%1.txt").arg(i)), QString("Document %1.").arg(i).toUtf8());
    writeFile(tree("Other/keep.txt"), "Kept.");
    // Other is connected first and its import finishes before Docs is added. It is therefore
    // folder 0, Docs is folder 1, and its document is the one that has to remain.
    model->documentLibrary().connectFolder(folderURL("Other"));
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));

    model->documentLibrary().connectFolder(folderURL("Docs"));
    ASSERT_TRUE(
        waitUntil([&] { return model->documentLibrary().processingDocumentNames().size() == 4; }));
    QTest::qWait(500); // the slow one is being indexed
    model->documentLibrary().disconnectFolder(model->documentLibrary().connectedFolders()[1].id);
    EXPECT_EQ(model->documentLibrary().connectedFolders().size(), 1);
    // The three queued files leave the list at once. The one being indexed stays listed until its
    // work ends, and its result is then dropped.
    EXPECT_EQ(model->documentLibrary().processingDocumentNames(), QStringList{"1-slow.txt"});
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));

    EXPECT_EQ(documentNames(*model), QStringList{"keep.txt"});
    // The index is waited for separately, because it may settle later than the list of documents.
    ASSERT_TRUE(waitUntil([&] { return indexedDocuments(*model).size() == 1; }));
    EXPECT_TRUE(QFile::exists(tree("Docs/1-slow.txt")));
    EXPECT_EQ(ConnectedFolderStore::load().size(), 1);

    // Connected again, the same files import normally.
    model->documentLibrary().connectFolder(folderURL("Docs"));
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));
    // Four files from Docs and the kept one make five, so the dropped imports left nothing behind
    // that blocks a new connection.
    EXPECT_EQ(model->documentLibrary().knowledgeBaseDocuments().size(), 5);
}

// A folder taken away is one change of the knowledge base, whatever the number of its documents;
// the passages that stay are still found.
TEST_F(AppModelFoldersTest, DisconnectingRemovesTheFolderDocumentsInOneChange)
{
    auto model = makeKnowledgeModel();
    for (int i = 1; i <= 4; ++i)
        writeFile(tree(QString("Docs/%1.txt").arg(i)), QString("Document %1.").arg(i).toUtf8());
    writeFile(tree("Other/keep.txt"), "Kept.");
    model->documentLibrary().connectFolder(folderURL("Docs"));
    model->documentLibrary().connectFolder(folderURL("Other"));
    ASSERT_TRUE(waitUntil([&] { return runEnded(*model); }, 60000));
    ASSERT_EQ(indexedDocuments(*model).size(), 5);
    KnowledgeBase& base = *model->knowledgeBase();
    // The revision is read only once all five documents are indexed; otherwise the imports
    // themselves would still be raising it.
    const quint64 revision = base.passagesRevision();

    model->documentLibrary().disconnectFolder(model->documentLibrary().connectedFolders()[0].id);
    ASSERT_TRUE(waitUntil([&] { return indexedDocuments(*model).size() == 1; }));
    // Docs holds four documents, so removing them one at a time would raise the revision by four
    // instead of one.
    EXPECT_EQ(base.passagesRevision(), revision + 1);
    EXPECT_EQ(documentNames(*model), QStringList{"keep.txt"});
    const GroundingChunk kept = base.chunks().first();
    // Searching with the remaining passage's own vector has to return that passage first, which
    // shows that vectors and passages still belong together after the removal.
    EXPECT_EQ(base.pooled({kept.vec}).value(0).chunk, kept);
}

// A long PDF's extraction ends between two pages when its document goes with its folder, and
// when the application quits (which waits for it): it neither runs on to the last page nor
// reports a failure.
TEST_F(AppModelFoldersTest, ALongPdfImportStopsWhenItsDocumentGoesOrTheAppQuits)
{
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QString("Line %1 of a price list that goes on for many thousands of pages, with "
                         "the same terms on every page.")
                     .arg(i);
    // The document is long enough for its extraction to be still running after the 500 ms pause
    // below.
    writeFile(tree("Docs/long.pdf"), test::sharedPagePdf(30000, lines));
    auto model = makeKnowledgeModel();
    // Used twice, since the folder can be connected again once it has been disconnected. A failed
    // ASSERT in here leaves only this function, not the test.
    const auto extracting = [&] {
        model->documentLibrary().connectFolder(folderURL("Docs"));
        ASSERT_EQ(model->documentLibrary().processingDocumentNames(), QStringList{"long.pdf"});
        QTest::qWait(500); // under way
    };

    extracting();
    model->documentLibrary().disconnectFolder(model->documentLibrary().connectedFolders()[0].id);
    // The five seconds are the real check: an extraction that ran on through all 30000 pages is
    // meant to miss them.
    EXPECT_TRUE(waitUntil([&] { return runEnded(*model); }, 5000));
    EXPECT_FALSE(model->documentLibrary().documentUploadError());
    EXPECT_TRUE(model->documentLibrary().knowledgeBaseDocuments().isEmpty());

    extracting();
    // Destroying the model stands for quitting, this time with the folder still connected and the
    // extraction under way.
    model.reset();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
}
