#include "knowledge/KnowledgeBase.h"
#include "knowledge/documents/Chunking.h"

#include "knowledge/documents/DocumentCache.h"
#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <functional>

using namespace quillmere;

namespace {

// Three blocks, one passage each.
const QString pricing = QStringLiteral(
    "# Pricing\n\nThe Pro plan costs 10 EUR per seat.\n\nThe Team plan costs 20 EUR per seat.");
// Title given to the chunker when a test works out the expected passages; it equals the heading of
// the text above.
const QString pricingTitle = QStringLiteral("Pricing");

// Runs an operation to its end, whatever the fate of the knowledge base that started it.
QCoro::Task<void> recordEnd(QCoro::Task<void> operation, bool& ended, std::exception_ptr& error)
{
    // The task was moved into this coroutine's own frame, so it lives on when the knowledge base
    // is gone. The other two parameters are references and must stay valid until ended is set.
    try {
        co_await std::move(operation);
    } catch (...) {
        error = std::current_exception();
    }
    // Set last on both ways out, so whoever sees it true can read error.
    ended = true;
}

// What a knowledge base may be doing when it is destroyed; each either ends with a cancellation
// or gives what a failure gives.
struct OperationCutShort
{
    // Names the operation in the trace of a failed check.
    const char* what;
    // Starts the operation on the given knowledge base and returns it as a task without a value.
    std::function<QCoro::Task<void>(KnowledgeBase&)> run;
    // True if the destruction has to surface as an exception, false if the operation has to finish
    // normally.
    bool cancelled;
};

// The id is used by the ingest alone; the tests later look for its cache file, which must not
// exist after an ingest that was cut short.
std::vector<OperationCutShort> operationsCutShort(const QUuid& id)
{
    return {
        {"ingest",
         [id](KnowledgeBase& base) {
             return base.ingest(pricing, QStringLiteral("Pricing.md"), id);
         },
         true},
        {"embed",
         [](KnowledgeBase& base) -> QCoro::Task<void> {
             // Wrapped in a coroutine because embed yields a value while run returns a task
             // without one. The wrapper has no captures, which matters because a coroutine would
             // read them from the lambda object and not from its own frame.
             auto embedding = base.embed(QStringLiteral("Pro?"), EmbeddingKind::query);
             co_await std::move(embedding);
         },
         true},
        {"generate",
         [](KnowledgeBase& base) -> QCoro::Task<void> {
             auto generating = base.generate(QStringLiteral("Say it"), 170);
             co_await std::move(generating);
         },
         true},
        {"query with renderings",
         [](KnowledgeBase& base) -> QCoro::Task<void> {
             // With Swedish as a second search language the English question also needs a
             // rendering, so this query has work for the generation server besides the embedding
             // server.
             base.setSearchLanguages({QStringLiteral("en"), QStringLiteral("sv")});
             auto querying =
                 base.query({QStringLiteral("What does Pro cost?"), std::nullopt,
                             QuestionSource::asked, QStringLiteral("en"), QStringLiteral("en")});
             co_await std::move(querying);
         },
         true},
        {"answer check",
         [](KnowledgeBase& base) -> QCoro::Task<void> {
             auto checking = base.doubtsAnswer(QStringLiteral("Price?"), QStringLiteral("Ten."));
             // A check that gets no verdict counts as no doubt, so being cut short shows up here
             // as false and not as an exception.
             const bool doubt = co_await std::move(checking);
             EXPECT_FALSE(doubt);
         },
         false},
    };
}

// Gives each test a knowledge base on two servers of its own, with a log and a fixture file that
// no other test in the process uses.
class KnowledgeBaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Read once per process, at first use: a folder that does not exist yet.
        qputenv("QUILLMERE_KB_CACHE_DIR", QFile::encodeName(test::testRoot() + "/kb/cache"));
        test::installStandins({QStringLiteral("llama-server")});
        QFile model(test::testRoot() + "/embed.gguf");
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    }

    void SetUp() override
    {
        // The number goes into the file names, so a test neither counts requests of an earlier one
        // nor gets its fixture.
        ++counter;
        logPath = test::testRoot() + QStringLiteral("/llama-%1.log").arg(counter);
        fixturePath = test::testRoot() + QStringLiteral("/fixture-%1.json").arg(counter);
        qputenv("LLAMA_STANDIN_LOG", QFile::encodeName(logPath));
        qputenv("LLAMA_STANDIN_FIXTURE", QFile::encodeName(fixturePath));
        embedServer = onDemand(test::testRoot() + "/embed.gguf", ModelServer::embeddingArgs());
        genServer = onDemand(test::testRoot() + "/embed.gguf", {});
        kb = std::make_unique<KnowledgeBase>(embedServer.get(), genServer.get());
    }

    void TearDown() override
    {
        // The knowledge base holds plain pointers to the servers, so it has to go before they are
        // stopped.
        kb.reset();
        embedServer->stop();
        genServer->stop();
    }

    // Prepares a server on a free port without starting it; the process comes up when an operation
    // first needs it.
    std::unique_ptr<OnDemandModelServer> onDemand(const QString& model, const QStringList& args)
    {
        auto server = std::make_unique<OnDemandModelServer>(
            std::make_shared<ModelServer>(test::freePort(), model, args), false, false);
        server->setStartTimeout(20);
        return server;
    }

    // Overwrites the whole file, so rules set earlier in the same test no longer apply.
    void setFixture(const QJsonObject& fixture)
    {
        test::writeFile(fixturePath, QJsonDocument(fixture).toJson());
    }

    // The requests the stand-ins got to `path`, as their JSON bodies. A stand-in logs a request
    // just after its reply is sent, so the log is read once it has been quiet for a moment.
    QList<QJsonObject> requests(const QString& path = QStringLiteral("/embedding")) const
    {
        // No file has this size, so there is at least one pause before the log is taken as quiet.
        // A log that does not exist yet has size 0 and gives an empty list.
        qint64 size = -1;
        // Ends after 60 pauses of 50 ms, about three seconds, even if the log keeps growing.
        for (int round = 0; round < 60; ++round) {
            const qint64 now = QFileInfo(logPath).size();
            if (now == size)
                break;
            size = now;
            // The condition never holds, which makes this a plain pause of 50 ms.
            test::waitUntil([] { return false; }, 50);
        }
        QList<QJsonObject> bodies;
        for (const QString& line : test::readLogLines(logPath)) {
            // A log line is a JSON object that holds the request body as a string, so the body is
            // parsed in a second step. Other events in the log are passed over.
            const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
            if (entry.value("event") == QLatin1String("request") &&
                entry.value("path").toString() == path)
                bodies << QJsonDocument::fromJson(entry.value("body").toString().toUtf8()).object();
        }
        return bodies;
    }

    // Returns the passages in the order the knowledge base holds them, which lets a test compare
    // them with a cache file directly.
    QList<GroundingChunk> chunksOf(const QUuid& id) const
    {
        QList<GroundingChunk> result;
        for (const GroundingChunk& chunk : kb->chunks()) {
            if (chunk.documentID == id)
                result << chunk;
        }
        return result;
    }

    // Runs each operation on a knowledge base of its own, destroys that once `midway` holds, and
    // hands over how the operation ended once it has.
    void cutShortEach(
        const QUuid& id, const std::function<bool()>& midway,
        const std::function<void(const OperationCutShort&, const std::exception_ptr&)>& check)
    {
        for (const auto& c : operationsCutShort(id)) {
            SCOPED_TRACE(c.what);
            auto base = std::make_unique<KnowledgeBase>(embedServer.get(), genServer.get());
            bool ended = false;
            std::exception_ptr error;
            // The task is dropped on purpose: a QCoro task starts at once and runs on without its
            // handle. It writes to ended and error, which is why the loop waits for the end before
            // they go out of scope.
            recordEnd(c.run(*base), ended, error);
            // Without this wait the knowledge base could be destroyed before the operation has
            // reached the state under test.
            ASSERT_TRUE(test::waitUntil(midway, 20000));
            base.reset();
            EXPECT_FALSE(ended); // not from inside the destruction
            // The operation gets to its end after the destructor has returned, while this wait
            // lets events be handled.
            ASSERT_TRUE(test::waitUntil([&] { return ended; }, 20000));
            check(c, error);
        }
    }

    // Counts up through the whole suite and is not reset, so file names do not repeat within a
    // process.
    static int counter;
    QString logPath;
    QString fixturePath;
    std::unique_ptr<OnDemandModelServer> embedServer;
    std::unique_ptr<OnDemandModelServer> genServer;
    // Declared after the servers, so it would be destroyed before them even without the reset in
    // TearDown.
    std::unique_ptr<KnowledgeBase> kb;
};

int KnowledgeBaseTest::counter = 0;

} // namespace

TEST_F(KnowledgeBaseTest, CacheDirectoryComesFromTheEnvironment)
{
    EXPECT_EQ(KnowledgeBase::cacheDir(), test::testRoot() + "/kb/cache");
    // Nothing in the test creates the folder, so cacheDir has to.
    EXPECT_TRUE(QFileInfo(KnowledgeBase::cacheDir()).isDir());
    // The id is given in lower case with braces; the file name has it in upper case without them.
    const QUuid id = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00cf4fc964ff}"));
    EXPECT_EQ(KnowledgeBase::cacheFile(id),
              test::testRoot() + "/kb/cache/6F9619FF-8B86-D011-B42D-00CF4FC964FF.json");
    // This is the well-known SHA-256 example for "abc", so it pins the algorithm as well as the
    // lower-case hex form.
    EXPECT_EQ(KnowledgeBase::hash(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST_F(KnowledgeBaseTest, IngestEmbedsEachPassageOnceThenServesTheCache)
{
    const QUuid id = QUuid::createUuid();
    test::await(kb->ingest(pricing, QStringLiteral("Pricing.md"), id));

    // The expected passages come from the chunker itself, so this test checks what is sent and
    // stored, not where the text is cut.
    const QStringList passages = Chunking::sentenceChunks(pricing, pricingTitle);
    ASSERT_EQ(passages.size(), 3);
    const QList<QJsonObject> sent = requests();
    ASSERT_EQ(sent.size(), 3);
    // The requests have to arrive in passage order, and each passage is marked as a document by
    // its prefix; questions get another prefix.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sent[i].value("content").toString(),
                  QStringLiteral("search_document: ") + passages[i]);
    EXPECT_EQ(embedServer->activeUses(), 0);

    const QList<GroundingChunk> stored = kb->chunks();
    ASSERT_EQ(stored.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stored[i].documentID, id);
        EXPECT_EQ(stored[i].source, QStringLiteral("Pricing.md"));
        EXPECT_EQ(stored[i].text, passages[i]);
        ASSERT_EQ(stored[i].vec.size(), 768u);
        // Stored vectors are scaled to length 1, so the dot product of two of them is their
        // cosine. The sum is kept in double to add little rounding of its own.
        double norm = 0;
        for (float v : stored[i].vec)
            norm += double(v) * v;
        EXPECT_NEAR(norm, 1.0, 1e-4);
    }

    const QJsonObject file =
        QJsonDocument::fromJson(test::readFile(KnowledgeBase::cacheFile(id))).object();
    // QJsonObject returns its keys sorted, so the expected list is in alphabetical order and also
    // rules out additional keys.
    EXPECT_EQ(file.keys(), (QStringList{"chunkVersion", "chunks", "faqEntries", "textHash"}));
    EXPECT_EQ(file.value("textHash").toString(),
              QString::fromLatin1(
                  QCryptographicHash::hash(pricing.toUtf8(), QCryptographicHash::Sha256).toHex()));
    // The version of the passage rules; a file with another number is not used, as the next test
    // shows.
    EXPECT_EQ(file.value("chunkVersion"), QJsonValue(4));
    EXPECT_EQ(file.value("faqEntries").toArray(), QJsonArray());
    EXPECT_EQ(decodeDocumentCache(test::readFile(KnowledgeBase::cacheFile(id)))->chunks, stored);

    // A restart: a new knowledge base gets the same passages from the cache, with no request.
    kb = std::make_unique<KnowledgeBase>(embedServer.get(), genServer.get());
    test::await(kb->ingest(pricing, QStringLiteral("Pricing.md"), id));
    EXPECT_EQ(requests().size(), 3);
    EXPECT_EQ(kb->chunks(), stored);

    // Ingest never replaces: the same document again has its passages twice.
    test::await(kb->ingest(pricing, QStringLiteral("Pricing.md"), id));
    EXPECT_EQ(kb->chunks().size(), 6);
}

// Each case changes a valid cache file in one way and ingests the same text in a new knowledge
// base. Three more requests mean that the file was rejected and rebuilt, none that it was used.
TEST_F(KnowledgeBaseTest, StaleCacheFilesAreRebuilt)
{
    const struct
    {
        const char* why;
        std::function<void(QJsonObject&)> change; // applied to a valid file
        QByteArray raw;                           // or these bytes instead
        // Whether the changed file must still be accepted.
        bool hit;
    } cases[] = {
        {"another text hash", [](QJsonObject& o) { o["textHash"] = QString(64, '0'); }, {}, false},
        {"passage rules 3", [](QJsonObject& o) { o["chunkVersion"] = 3; }, {}, false},
        {"no passage-rule version", [](QJsonObject& o) { o.remove("chunkVersion"); }, {}, false},
        {"no faq list", [](QJsonObject& o) { o.remove("faqEntries"); }, {}, false},
        {"cut short", {}, "{\"textHash\":\"", false},
        {"faq entries are not loaded",
         [](QJsonObject& o) {
             // A filled list does not make the file stale, but its entry must not turn up among
             // the passages, which stay at three.
             o["faqEntries"] = QJsonArray{QJsonObject{
                 {"documentID", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                 {"question", "q"},
                 {"answer", "a"},
                 {"source", "s"},
                 {"vec", QJsonArray{1}}}};
         },
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QUuid id = QUuid::createUuid();
        test::await(kb->ingest(pricing, QStringLiteral("Pricing.md"), id));
        const QString path = KnowledgeBase::cacheFile(id);
        // The function is empty in the case that brings its own bytes, and an empty std::function
        // converts to false.
        if (c.change) {
            QJsonObject object = QJsonDocument::fromJson(test::readFile(path)).object();
            c.change(object);
            test::writeFile(path, QJsonDocument(object).toJson());
        } else {
            test::writeFile(path, c.raw);
        }
        // A restart reads the changed file.
        KnowledgeBase restarted(embedServer.get(), genServer.get());
        // The log also holds the requests of the first ingest and of earlier cases, so the
        // difference is what counts.
        const qsizetype before = requests().size();
        test::await(restarted.ingest(pricing, QStringLiteral("Pricing.md"), id));
        EXPECT_EQ(requests().size() - before, c.hit ? 0 : 3);
        EXPECT_EQ(restarted.chunks().size(), 3);
        const auto rewritten = decodeDocumentCache(test::readFile(path));
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(rewritten->chunkVersion, 4);
        EXPECT_EQ(rewritten->textHash, KnowledgeBase::hash(pricing));
        // After a hit the file still has its one faq entry, since it was not written again; a
        // rebuild writes an empty list.
        EXPECT_EQ(rewritten->faqEntries.isEmpty(), !c.hit);
    }
}

// Text made of blanks alone has nothing to embed, so the ingest must not start a server for it.
TEST_F(KnowledgeBaseTest, TextWithoutPassagesIsCachedWithoutTheServer)
{
    const QUuid id = QUuid::createUuid();
    test::await(kb->ingest(QStringLiteral("  \n\n \t "), QStringLiteral("blank.txt"), id));
    EXPECT_TRUE(kb->chunks().isEmpty());
    EXPECT_FALSE(embedServer->server()->isRunning());
    EXPECT_TRUE(test::readLogLines(logPath).isEmpty());
    const auto cache = decodeDocumentCache(test::readFile(KnowledgeBase::cacheFile(id)));
    ASSERT_TRUE(cache);
    // The empty passage list is cached like any other, with the hash of the blank text as it
    // stands.
    EXPECT_EQ(*cache,
              (DocumentCache{KnowledgeBase::hash(QStringLiteral("  \n\n \t ")), 4, {}, {}}));
    test::await(kb->ingest(QStringLiteral("  \n\n \t "), QStringLiteral("blank.txt"), id));
    EXPECT_TRUE(kb->chunks().isEmpty());
    EXPECT_FALSE(embedServer->server()->isRunning());
}

TEST_F(KnowledgeBaseTest, AFailedEmbeddingDropsTheWholeDocument)
{
    // The rule matches the passage about the Team plan, the last of the three, so two embeddings
    // have succeeded when the failure comes.
    setFixture({{"embedding",
                 QJsonObject{{"rules", QJsonArray{QJsonObject{{"contains", "Team plan"},
                                                              {"status", 500},
                                                              {"body", "out of memory"}}}}}}});
    const QUuid id = QUuid::createUuid();
    try {
        test::await(kb->ingest(pricing, QStringLiteral("Pricing.md"), id));
        ADD_FAILURE() << "no error";
    } catch (const KBError& error) {
        // The message joins the operation, the status and the text of the server's reply.
        EXPECT_EQ(error.message(), QStringLiteral("embed got HTTP 500: out of memory"));
    }
    EXPECT_EQ(requests().size(), 3);
    // The two good passages are dropped along with the failed one. A cache file with two of three
    // passages would pass as complete at the next ingest, because the hash of the text would
    // match.
    EXPECT_TRUE(kb->chunks().isEmpty());
    EXPECT_FALSE(QFile::exists(KnowledgeBase::cacheFile(id)));
    EXPECT_EQ(embedServer->activeUses(), 0);
}

TEST_F(KnowledgeBaseTest, AServerThatCannotStartFailsTheIngest)
{
    // No model file was ever written at this path, so the start fails.
    auto missing = onDemand(test::testRoot() + "/missing.gguf", ModelServer::embeddingArgs());
    KnowledgeBase base(missing.get(), genServer.get());
    const QUuid id = QUuid::createUuid();
    EXPECT_THROW(test::await(base.ingest(pricing, QStringLiteral("Pricing.md"), id)),
                 ModelServer::RuntimeError);
    EXPECT_THROW(test::await(base.embed(QStringLiteral("q"), EmbeddingKind::query)),
                 ModelServer::RuntimeError);
    // A start that fails must not leave a use behind, neither after the ingest nor after the
    // single embedding.
    EXPECT_EQ(missing->activeUses(), 0);
    EXPECT_TRUE(base.chunks().isEmpty());
    EXPECT_FALSE(QFile::exists(KnowledgeBase::cacheFile(id)));
}

TEST_F(KnowledgeBaseTest, RenameAndRemove)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    test::await(kb->ingest(pricing, QStringLiteral("Pricing.md"), a));
    test::await(
        kb->ingest(QStringLiteral("Support is included."), QStringLiteral("Support.txt"), b));
    // Kept byte by byte, to show that renaming one document does not even rewrite the file of
    // another.
    const QByteArray untouched = test::readFile(KnowledgeBase::cacheFile(b));

    kb->rename(a, QStringLiteral("Price list"));
    for (const GroundingChunk& chunk : kb->chunks())
        EXPECT_EQ(chunk.source, chunk.documentID == a ? QStringLiteral("Price list")
                                                      : QStringLiteral("Support.txt"));
    const auto renamed = decodeDocumentCache(test::readFile(KnowledgeBase::cacheFile(a)));
    ASSERT_TRUE(renamed);
    // The hash belongs to the text and not to the name, so it has to survive a rename; otherwise
    // the next ingest would embed everything again.
    EXPECT_EQ(renamed->textHash, KnowledgeBase::hash(pricing));
    EXPECT_EQ(renamed->chunks, chunksOf(a));
    EXPECT_TRUE(renamed->faqEntries.isEmpty());
    EXPECT_EQ(test::readFile(KnowledgeBase::cacheFile(b)), untouched);

    // A restart after the rename gets the new name from the cache.
    KnowledgeBase restarted(embedServer.get(), genServer.get());
    test::await(restarted.ingest(pricing, QStringLiteral("Pricing.md"), a));
    // The ingest was given "Pricing.md", but the name stored in the cache file wins.
    EXPECT_EQ(restarted.chunks().first().source, QStringLiteral("Price list"));

    // An undecodable file is left alone; the passages in memory still get the name.
    test::writeFile(KnowledgeBase::cacheFile(b), "not json");
    kb->rename(b, QStringLiteral("Help"));
    EXPECT_EQ(chunksOf(b).first().source, QStringLiteral("Help"));
    EXPECT_EQ(test::readFile(KnowledgeBase::cacheFile(b)), QByteArray("not json"));

    // A document whose passages are not in memory keeps its cache, so a later ingest still
    // yields its passages.
    KnowledgeBase other(embedServer.get(), genServer.get());
    // This knowledge base has no passages of the document yet. If the rename wrote what it has in
    // memory, an empty list would replace the three cached passages.
    other.rename(a, QStringLiteral("Elsewhere"));
    test::await(other.ingest(pricing, QStringLiteral("Pricing.md"), a));
    EXPECT_EQ(other.chunks().size(), 3);

    // Removing takes the passages and the cache file together; passages of the other document
    // stay.
    kb->remove(a);
    EXPECT_TRUE(chunksOf(a).isEmpty());
    EXPECT_EQ(chunksOf(b).size(), 1);
    EXPECT_FALSE(QFile::exists(KnowledgeBase::cacheFile(a)));
    kb->remove(QUuid::createUuid()); // neither passages nor file: nothing changes
    EXPECT_EQ(kb->chunks().size(), 1);
}

// Taking several documents away is one change of the passages, after which every passage left,
// and every one added later, is still found at its own place.
TEST_F(KnowledgeBaseTest, RemovingSeveralDocumentsChangesThePassagesOnce)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    test::await(kb->ingest(pricing, QStringLiteral("Pricing.md"), a));
    test::await(
        kb->ingest(QStringLiteral("Support is included."), QStringLiteral("Support.txt"), b));
    test::await(kb->ingest(QStringLiteral("Onboarding takes two weeks."),
                           QStringLiteral("Onboarding.txt"), c));
    // Searches with each passage's own vector, which must bring back that very passage first. If
    // vectors and passages got out of step after a removal, the search would return a neighbour
    // instead.
    const auto foundAtTheirPlaces = [&] {
        for (const GroundingChunk& chunk : kb->chunks()) {
            const QList<Candidate> best = kb->pooled({chunk.vec});
            if (best.isEmpty() || best.first().chunk != chunk)
                return false;
        }
        return true;
    };
    // Checked before the removal too, so a failure further down can be put down to the change.
    ASSERT_TRUE(foundAtTheirPlaces());

    const quint64 revision = kb->passagesRevision();
    // The remaining document was ingested between the two that go, so its passage moves to another
    // position. The third id is unknown and must not disturb the others.
    kb->remove(QSet<QUuid>{a, c, QUuid::createUuid()});
    // One step for the whole set, not one for each document.
    EXPECT_EQ(kb->passagesRevision(), revision + 1);
    EXPECT_EQ(kb->chunks(), chunksOf(b));
    EXPECT_EQ(chunksOf(b).size(), 1);
    EXPECT_FALSE(QFile::exists(KnowledgeBase::cacheFile(a)));
    EXPECT_FALSE(QFile::exists(KnowledgeBase::cacheFile(c)));
    EXPECT_TRUE(QFile::exists(KnowledgeBase::cacheFile(b)));
    EXPECT_TRUE(foundAtTheirPlaces());

    // Nothing of theirs left: no change.
    kb->remove(QSet<QUuid>{a, QUuid::createUuid()});
    EXPECT_EQ(kb->passagesRevision(), revision + 1);

    test::await(kb->ingest(pricing, QStringLiteral("Pricing.md"), a));
    // One passage of the remaining document and three of the one added again.
    EXPECT_EQ(kb->chunks().size(), 4);
    EXPECT_TRUE(foundAtTheirPlaces());
}

TEST_F(KnowledgeBaseTest, AnIngestAppendsItsPassagesInOneStepAtItsEnd)
{
    // Each embedding of the slow document is held, so the other ingest and a rename run meanwhile.
    setFixture({{"embedding", QJsonObject{{"rules", QJsonArray{QJsonObject{{"contains", "plan"},
                                                                           {"delayMs", 150}}}}}}});
    const QUuid slow = QUuid::createUuid(), quick = QUuid::createUuid();
    // Not awaited here: the ingest starts at once and goes on while the test does other things.
    auto slowIngest = kb->ingest(pricing, QStringLiteral("Pricing.md"), slow);
    ASSERT_TRUE(test::waitUntil([&] { return !test::readLogLines(logPath).isEmpty(); }, 20000));
    EXPECT_TRUE(kb->chunks().isEmpty());

    // This text does not contain "plan", so its embedding is not delayed and the later ingest
    // finishes first.
    test::await(
        kb->ingest(QStringLiteral("Support is included."), QStringLiteral("Support.txt"), quick));
    EXPECT_EQ(kb->chunks().size(), 1);
    // The slow document has no passages to rename yet, and the new name is not remembered: they
    // arrive under the name the ingest was given.
    kb->rename(slow, QStringLiteral("Renamed meanwhile"));
    EXPECT_TRUE(chunksOf(slow).isEmpty());

    test::await(std::move(slowIngest));
    // One passage of the quick document and three of the slow one.
    ASSERT_EQ(kb->chunks().size(), 4);
    EXPECT_EQ(kb->chunks()[0].documentID, quick); // documents in the order their ingests finished
    for (const GroundingChunk& chunk : chunksOf(slow))
        EXPECT_EQ(chunk.source, QStringLiteral("Pricing.md"));
}

TEST_F(KnowledgeBaseTest, PlainRequestsHoldTheServerAroundOneRequest)
{
    // The kind of embedding decides the prefix: this text goes out as a question, while ingest
    // sends passages as documents.
    const Embedding query =
        test::await(kb->embed(QStringLiteral("What does Pro cost?"), EmbeddingKind::query));
    EXPECT_EQ(query.size(), 768u);
    ASSERT_FALSE(requests().isEmpty());
    EXPECT_EQ(requests().last().value("content").toString(),
              QStringLiteral("search_query: What does Pro cost?"));
    EXPECT_EQ(embedServer->activeUses(), 0);

    // The reply has blanks around it on purpose: generate returns it trimmed, while generateJSON
    // further down hands it over unchanged.
    setFixture(
        {{"chat", QJsonObject{{"rules", QJsonArray{QJsonObject{{"contains", "Say it"},
                                                               {"content", "  Ten euros.\n"}}}}}}});
    EXPECT_EQ(test::await(kb->generate(QStringLiteral("Say it"), 170)),
              QStringLiteral("Ten euros."));
    EXPECT_EQ(genServer->activeUses(), 0);
    const QList<QJsonObject> plain = requests("/v1/chat/completions");
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain.last().value("max_tokens"), QJsonValue(170));

    const QJsonObject schema{
        {"type", "object"},
        {"properties", QJsonObject{{"asked", QJsonObject{{"type", "string"}}},
                                   {"stated", QJsonObject{{"type", "string"}}},
                                   {"same", QJsonObject{{"type", "boolean"}}}}},
        {"required", QJsonArray{"asked", "stated", "same"}}};
    EXPECT_EQ(test::await(kb->generateJSON(QStringLiteral("Say it"), schema, 1500)),
              QStringLiteral("  Ten euros.\n"));
    const QList<QJsonObject> withSchema = requests("/v1/chat/completions");
    // The log still holds the request made by generate, so the one with the schema is the second.
    ASSERT_EQ(withSchema.size(), 2);
    const QJsonObject sent = withSchema.last();
    EXPECT_EQ(
        sent.value("response_format").toObject().value("json_schema").toObject().value("name"),
        QJsonValue("check"));
    // Waited for instead of read once, so a use given back shortly after the answer still passes.
    EXPECT_TRUE(test::waitUntil([&] { return genServer->activeUses() == 0; }));

    // Without a fixture rule the stand-in answers with the least instance of the schema.
    EXPECT_EQ(
        QJsonDocument::fromJson(
            test::await(kb->generateJSON(QStringLiteral("Check this"), schema, 1500)).toUtf8())
            .object(),
        (QJsonObject{{"asked", ""}, {"stated", ""}, {"same", true}}));
}

TEST_F(KnowledgeBaseTest, DestroyedWhileItsServerStartsTouchesNothingAfterwards)
{
    // The servers belong to someone else and outlive the knowledge base; each start is held a
    // moment, so the knowledge base goes while its operation waits for it.
    qputenv("LLAMA_STANDIN_READY_AFTER_MS", "300");
    // Runs on any way out of the test, so later tests do not inherit the delay through the shared
    // environment.
    const auto unset = qScopeGuard([] { qunsetenv("LLAMA_STANDIN_READY_AFTER_MS"); });
    const QUuid id = QUuid::createUuid();
    // Which server is starting depends on the operation, so either one counts as midway.
    cutShortEach(
        id, [&] { return embedServer->isStarting() || genServer->isStarting(); },
        [&](const OperationCutShort& c, const std::exception_ptr& error) {
            // The start goes on without the knowledge base that asked for it. It has to be over
            // before the checks, because an operation that wrongly carried on would send its
            // request after that point.
            ASSERT_TRUE(test::waitUntil(
                [&] { return !embedServer->isStarting() && !genServer->isStarting(); }, 20000));
            EXPECT_TRUE(embedServer->server()->isRunning() || genServer->server()->isRunning());
            if (c.cancelled) {
                // The operation was still waiting for a server, so the cancellation comes from the
                // server side and not from a request.
                EXPECT_THROW(std::rethrow_exception(error), ModelServer::Cancelled);
            } else {
                EXPECT_FALSE(error);
            }
            EXPECT_TRUE(requests().isEmpty());
            EXPECT_TRUE(requests("/v1/chat/completions").isEmpty());
            EXPECT_EQ(embedServer->activeUses(), 0);
            EXPECT_EQ(genServer->activeUses(), 0);
            EXPECT_FALSE(QFile::exists(KnowledgeBase::cacheFile(id)));
            // Both servers have to be down again before the next operation, or nothing would be
            // starting and the midway condition would never hold.
            embedServer->stop();
            genServer->stop();
        });
}

TEST_F(KnowledgeBaseTest, DestroyedWhileItsRequestIsOutTouchesNothingAfterwards)
{
    // Every reply is held until the test ends, so the knowledge base, and its client with it,
    // goes while the request is out.
    const QString release = test::testRoot() + QStringLiteral("/release-%1").arg(counter);
    // The rule names no text to look for, so it holds requests whatever they say.
    const QJsonObject held{{"rules", QJsonArray{QJsonObject{{"releasedBy", release}}}}};
    setFixture({{"embedding", held}, {"chat", held}});
    const auto letGo = qScopeGuard([&] { test::writeFile(release, {}); });
    const QUuid id = QUuid::createUuid();
    cutShortEach(
        id,
        // A use is taken in the same step that sends the request.
        [&] { return embedServer->activeUses() + genServer->activeUses() > 0; },
        [&](const OperationCutShort& c, const std::exception_ptr& error) {
            if (c.cancelled) {
                // Cut short while it waited for a server or for a reply.
                ASSERT_TRUE(error);
                // The type depends on what the operation was waiting for. A broken-off request
                // arrives as a transport error, and cancelled() tells it from a real connection
                // failure.
                try {
                    std::rethrow_exception(error);
                } catch (const ModelServer::Cancelled&) {
                } catch (const ModelServerClient::TransportError& transport) {
                    EXPECT_TRUE(transport.cancelled());
                } catch (...) {
                    ADD_FAILURE() << "not a cancellation";
                }
            } else {
                EXPECT_FALSE(error);
            }
            // The uses have to be back at 0 before the next operation starts. The midway condition
            // counts them, and one left over would let the next knowledge base be destroyed too
            // early.
            EXPECT_TRUE(test::waitUntil(
                [&] { return embedServer->activeUses() == 0 && genServer->activeUses() == 0; }));
            // An ingest whose embeddings never arrived must not leave a file that a later ingest
            // could take for complete.
            EXPECT_FALSE(QFile::exists(KnowledgeBase::cacheFile(id)));
        });
}
