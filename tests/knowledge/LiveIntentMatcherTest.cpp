#include "knowledge/LiveIntentMatcher.h"

#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"
#include "support/Await.h"
#include "support/LoopbackHttpServer.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <mutex>

using namespace quillmere;
using Vector = LiveIntentMatcher::Vector;

namespace {

// A loopback server that answers "/embedding" with whatever the test set last and remembers
// the requests it got.
class EmbeddingServer
{
public:
    struct Received
    {
        std::string contentType;
        std::string body;
    };

    EmbeddingServer()
    {
        http_.server().Post(
            "/embedding", [this](const httplib::Request& req, httplib::Response& res) {
                // The handler runs on a thread of the HTTP server while the test thread calls
                // `reply` and `received`, so all three take the lock.
                std::lock_guard guard(mutex_);
                // Recorded before the response goes out, so a test that has awaited its reply is
                // sure to find the request here.
                received_.push_back({req.get_header_value("Content-Type"), req.body});
                res.status = status_;
                res.set_content(body_, "application/json");
            });
        // One request per connection, so stopping never waits for an idle keep-alive.
        http_.server().set_keep_alive_max_count(1);
        http_.start();
    }

    // Stays in force for all later requests until the next call.
    void reply(int status, std::string body)
    {
        std::lock_guard guard(mutex_);
        status_ = status;
        body_ = std::move(body);
    }

    // Returns a copy, so the caller can read it without holding the lock.
    std::vector<Received> received()
    {
        std::lock_guard guard(mutex_);
        return received_;
    }

    int port() const { return http_.port(); }

private:
    test::LoopbackHttpServer http_;
    std::mutex mutex_;
    int status_ = 200;
    std::string body_;
    std::vector<Received> received_;
};

QJsonObject parseObject(const std::string& body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

} // namespace

// Only the exact kind "query" selects the query prefix. Any other value, even "Query" with a
// capital, is sent with the document prefix.
TEST(LiveIntentMatcherRequest, SendsThePrefixedTextAsContent)
{
    EmbeddingServer server;
    // A readable reply is needed here because `embedRequest` throws on an unreadable one; this one
    // serves all three cases.
    server.reply(200, R"([{"index":0,"embedding":[[1.0]]}])");
    const struct
    {
        const char* kind;
        const char* content;
    } cases[] = {
        {"query", "search_query: Let me check that."},
        {"document", "search_document: Let me check that."},
        {"Query", "search_document: Let me check that."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        test::await(LiveIntentMatcher::embedRequest(
            server.port(), QStringLiteral("Let me check that."), QString::fromUtf8(c.kind)));
        // Each round makes one request, so the last entry belongs to the current case.
        const auto received = server.received().back();
        EXPECT_EQ(received.contentType, "application/json");
        const QJsonObject body = parseObject(received.body);
        // Comparing the whole key list also proves that no extra field is sent.
        EXPECT_EQ(body.keys(), QStringList{QStringLiteral("content")});
        EXPECT_EQ(body.value(QStringLiteral("content")).toString(), QString::fromUtf8(c.content));
    }
}

// The body alone decides: a 500 with a readable embedding is accepted like a 200. Replies may hold
// the numbers directly or in one inner row.
TEST(LiveIntentMatcherRequest, ReadsBothReplyFormsWhateverTheStatus)
{
    EmbeddingServer server;
    // In the mixed case [[1,"x"],3] the inner row is not purely numeric, so it is not taken as the
    // vector. The outer array is then read as a flat one, where the row is skipped as a non-number
    // and only 3 remains. Values such as 0.5 and 0.25 are exact in 32 bits and would not reveal
    // narrowing, whereas 0.1 and 0.33 would.
    const struct
    {
        const char* why;
        int status;
        const char* body;
        Vector expected;
    } cases[] = {
        {"nested", 200, R"([{"index":0,"embedding":[[0.5,-1.0]]}])", {0.5, -1.0}},
        {"flat", 200, R"([{"embedding":[0.5,-1.0]}])", {0.5, -1.0}},
        {"empty", 200, R"([{"embedding":[]}])", {}},
        {"non-numbers skipped", 200, R"([{"embedding":[1,"x",2]}])", {1, 2}},
        {"inner row with a non-number", 200, R"([{"embedding":[[1,"x"],3]}])", {3}},
        {"kept as 64-bit numbers", 200, R"([{"embedding":[0.1, 0.33]}])", {0.1, 0.33}},
        {"error status, readable body", 500, R"([{"embedding":[0.25]}])", {0.25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        server.reply(c.status, c.body);
        EXPECT_EQ(test::await(LiveIntentMatcher::embedRequest(server.port(), QStringLiteral("x"),
                                                              QStringLiteral("query"))),
                  c.expected);
    }
}

// Bodies without an embedding array inside an object at the front of an array must throw
// `IntentMatchError`, whatever the status. An empty outer array is rejected, although an empty
// embedding is accepted as an empty vector in the test above.
TEST(LiveIntentMatcherRequest, RejectsUnreadableReplies)
{
    EmbeddingServer server;
    const struct
    {
        const char* why;
        int status;
        const char* body;
    } cases[] = {
        {"object", 200, R"({"embedding":[0.5]})"},
        {"error object", 500, R"({"error":{"code":500,"message":"boom"}})"},
        {"empty array", 200, "[]"},
        {"no embedding key", 200, R"([{"vector":[1]}])"},
        {"embedding not an array", 200, R"([{"embedding":"1,2"}])"},
        {"first element not an object", 200, R"([[1,2]])"},
        {"HTML error page", 503, "<html><body>Service Unavailable</body></html>"},
        {"empty body", 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        server.reply(c.status, c.body);
        EXPECT_THROW(test::await(LiveIntentMatcher::embedRequest(server.port(), QStringLiteral("x"),
                                                                 QStringLiteral("query"))),
                     LiveIntentMatcher::IntentMatchError);
    }
}

// A refused connection must surface as some exception other than `IntentMatchError`, so callers
// can tell an unreachable server from one that answered badly. Handlers are tried in order, so the
// specific one stands before `std::exception`, whose empty handler is the passing outcome.
TEST(LiveIntentMatcherRequest, TransportFailureIsNotABadReply)
{
    const quint16 port = test::freePort();
    try {
        test::await(
            LiveIntentMatcher::embedRequest(port, QStringLiteral("x"), QStringLiteral("query")));
        FAIL() << "a request to a closed port succeeded";
    } catch (const LiveIntentMatcher::IntentMatchError&) {
        FAIL() << "a refused connection was read as a reply";
    } catch (const std::exception&) {
    }
}

// The shorter vector limits the dot product but not the norms: {1} against {33, 94, 5, 5, 5} gives
// 33 / (1 × 100) = 0.33, while a norm cut to the common length would give 1. Zero and empty
// vectors yield 0 instead of the NaN of 0 / 0, and negative results are kept, as in -2 / (1 × 2) =
// -1.
TEST(LiveIntentMatcher, CosineSimilarity)
{
    const struct
    {
        const char* why;
        Vector a;
        Vector b;
        double expected;
    } cases[] = {
        // 33² + 94² + 3 × 5² = 100², so the similarity is exactly 0.33
        {"exact", {1, 0, 0, 0, 0}, {33, 94, 5, 5, 5}, 0.33},
        {"dot over the shorter, norm over the whole", {1}, {33, 94, 5, 5, 5}, 0.33},
        {"either order", {33, 94, 5, 5, 5}, {1}, 0.33},
        {"zero vector", {0, 0}, {1, 1}, 0},
        {"zero vector second", {1, 1}, {0, 0}, 0},
        {"empty", {}, {1}, 0},
        {"opposite", {1, 0}, {-2, 0}, -1},
        {"same direction", {3, 4}, {6, 8}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Exact equality works because the nonzero cases have whole-number norms, for instance 50
        // / (5 × 10) = 1.
        EXPECT_EQ(LiveIntentMatcher::cosineSimilarity(c.a, c.b), c.expected);
    }
}

namespace {

// The embedding server as the application runs it: a llama-server stand-in on a free port,
// shared through an on-demand handle.
class MatcherWithServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::installStandins({QStringLiteral("llama-server")});
        logPath_ = test::testRoot() + QStringLiteral("/llama-requests.log");
        // Lines left from an earlier run would make `anyStart` and `requestLines` report activity
        // that this test did not cause.
        QFile::remove(logPath_);
        qputenv("LLAMA_STANDIN_LOG", QFile::encodeName(logPath_));
        modelPath_ = test::testRoot() + QStringLiteral("/embed-model.gguf");
        QFile model(modelPath_);
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        model.write("stand-in model");
    }

    void TearDown() override
    {
        if (server_)
            server_->stop();
    }

    // Creates the handle without launching anything. The fixture keeps a share so that `TearDown`
    // can stop the server; a second call replaces it, and only the latest one is stopped there.
    std::shared_ptr<OnDemandModelServer> makeServer(const QString& modelPath)
    {
        auto process = std::make_shared<ModelServer>(test::freePort(), modelPath,
                                                     ModelServer::embeddingArgs());
        server_ = std::make_shared<OnDemandModelServer>(process, false, false);
        return server_;
    }

    QStringList requestLines() const
    {
        QStringList requests;
        for (const QString& line : test::readLogLines(logPath_)) {
            // Matches the raw text of the line, so it depends on the log being written without
            // spaces around the colon.
            if (line.contains(QLatin1String("\"event\":\"request\"")) &&
                line.contains(QLatin1String("/embedding")))
                requests.append(line);
        }
        return requests;
    }

    bool anyStart() const
    {
        for (const QString& line : test::readLogLines(logPath_)) {
            if (line.contains(QLatin1String("\"event\":\"start\"")))
                return true;
        }
        return false;
    }

    QString logPath_;
    QString modelPath_;
    std::shared_ptr<OnDemandModelServer> server_;
};

// Written in lower case because the matcher lower-cases the spoken text but not the phrases. The
// non-ASCII letters check that the folding goes beyond ASCII.
const QStringList phrases = {QStringLiteral("let me check"), QStringLiteral("låt mig kolla"),
                             QStringLiteral("weiß ich nicht mehr")};

} // namespace

// A phrase found in the text settles the answer before any embedding. The search is a plain
// substring test without word boundaries, so "let me checkout the pricing" hits "let me check".
TEST_F(MatcherWithServer, PhraseHitNeedsNoServer)
{
    auto server = makeServer(modelPath_);
    // An exemplar is supplied so that there would be something to embed if the matcher did turn to
    // the server.
    LiveIntentMatcher matcher(server, {QStringLiteral("Let me check that.")}, 0.33);
    const char* hits[] = {"OK, LET ME CHECK the price list", "LÅT MIG KOLLA det åt dig",
                          "Das weiß ich nicht mehr", "let me checkout the pricing"};
    for (const char* text : hits) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(test::await(matcher.matches(QString::fromUtf8(text), phrases)));
    }
    // Not even the exemplars were embedded: the server was never started.
    EXPECT_FALSE(anyStart());
    EXPECT_EQ(server->activeUses(), 0);
}

// The text is folded to lower case, so a phrase with a capital can never be found in it. With no
// exemplars and a model file that does not exist, embedding cannot produce a match instead.
TEST_F(MatcherWithServer, PhrasesAreNotLowerCased)
{
    auto server = makeServer(test::testRoot() + QStringLiteral("/missing.gguf"));
    LiveIntentMatcher matcher(server, {}, 0.33);
    EXPECT_FALSE(test::await(
        matcher.matches(QStringLiteral("let me check that"), {QStringLiteral("Let me check")})));
}

TEST_F(MatcherWithServer, ServerThatCannotStartMeansNoIntent)
{
    auto server = makeServer(test::testRoot() + QStringLiteral("/missing.gguf"));
    LiveIntentMatcher matcher(server, {QStringLiteral("Let me check that.")}, 0.33);
    // The text contains none of the phrases, so the matcher has to turn to the server. The failed
    // start must come back as false, not as an exception.
    EXPECT_FALSE(test::await(matcher.matches(QStringLiteral("Give me a second"), phrases)));
    // The use taken for the attempt must be given back even though the start failed.
    EXPECT_EQ(server->activeUses(), 0);
    EXPECT_TRUE(requestLines().isEmpty());
}
