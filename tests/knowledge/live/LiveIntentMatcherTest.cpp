#include "knowledge/live/LiveIntentMatcher.h"

#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"
#include "support/Await.h"
#include "support/LoopbackHttpServer.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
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
    // Copies of the two parts the tests look at, since httplib's request object is only there for
    // the length of the handler call.
    struct Received
    {
        std::string contentType;
        std::string body;
    };

    EmbeddingServer()
    {
        http_.server().Post(
            "/embedding", [this](const httplib::Request& req, httplib::Response& res) {
                // The handler runs on a server thread while the test thread sets replies and reads
                // requests, so the status, the body and the list are touched only under this
                // mutex.
                std::lock_guard guard(mutex_);
                received_.push_back({req.get_header_value("Content-Type"), req.body});
                res.status = status_;
                res.set_content(body_, "application/json");
            });
        // One request per connection, so stopping never waits for an idle keep-alive.
        http_.server().set_keep_alive_max_count(1);
        // Started last, so the route and the keep-alive setting are in place before the first
        // connection.
        http_.start();
    }

    // Holds for the requests that follow until it is called again; the status and body change
    // together under the lock.
    void reply(int status, std::string body)
    {
        std::lock_guard guard(mutex_);
        status_ = status;
        body_ = std::move(body);
    }

    // Returns a copy, so the caller can look through it after the lock is released, while the
    // server may add more.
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

// Text that is not a JSON object gives an empty object, so a bad request body fails the comparison
// of its keys.
QJsonObject parseObject(const std::string& body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

} // namespace

TEST(LiveIntentMatcherRequest, SendsThePrefixedTextAsContent)
{
    EmbeddingServer server;
    // The vector itself doesn't matter here, but the reply must be readable or embedRequest would
    // throw before the request is checked.
    server.reply(200, R"([{"index":0,"embedding":[[1.0]]}])");
    // Only the exact word "query" selects the query prefix. "Query" with a capital gets the
    // document prefix, so the comparison is case-sensitive.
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
        const auto received = server.received().back();
        EXPECT_EQ(received.contentType, "application/json");
        const QJsonObject body = parseObject(received.body);
        // Compares the whole key list, so an additional field in the request would fail as well.
        EXPECT_EQ(body.keys(), QStringList{QStringLiteral("content")});
        EXPECT_EQ(body.value(QStringLiteral("content")).toString(), QString::fromUtf8(c.content));
    }
}

TEST(LiveIntentMatcherRequest, ReadsBothReplyFormsWhateverTheStatus)
{
    EmbeddingServer server;
    // In [[1,"x"],3] the inner row is not all numbers, so it isn't taken as the vector. The outer
    // array is read as a flat one instead, where the row is skipped as a non-number and 3 remains.
    // The status 500 case shows that the body alone decides.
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
        // Compares the numbers exactly, so a value such as 0.33 that had passed through a 32-bit
        // float on the way would not match.
        EXPECT_EQ(test::await(LiveIntentMatcher::embedRequest(server.port(), QStringLiteral("x"),
                                                              QStringLiteral("query"))),
                  c.expected);
    }
}

TEST(LiveIntentMatcherRequest, RejectsUnreadableReplies)
{
    EmbeddingServer server;
    // A readable reply is an array whose first element is an object with an array under
    // "embedding". An empty embedding passes, as the test above shows, but an empty outer array
    // does not.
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

TEST(LiveIntentMatcherRequest, TransportFailureIsNotABadReply)
{
    // Nothing listens on this port, so the connection fails before there is any reply to read.
    const quint16 port = test::freePort();
    try {
        test::await(
            LiveIntentMatcher::embedRequest(port, QStringLiteral("x"), QStringLiteral("query")));
        // FAIL records the failure and returns from the test rather than throwing, so the handlers
        // below don't swallow it.
        FAIL() << "a request to a closed port succeeded";
    } catch (const LiveIntentMatcher::IntentMatchError&) {
        // Handlers are tried in order, so the specific one has to stand before the general one to
        // tell the two kinds of failure apart.
        FAIL() << "a refused connection was read as a reply";
    } catch (const std::exception&) {
    }
}

TEST(LiveIntentMatcher, CosineSimilarity)
{
    // A shorter vector acts as if padded with zeros: {1} against {33, 94, 5, 5, 5} has a dot
    // product of 33 and norms of 1 and 100, so 33 / 100 = 0.33. A zero or empty vector gives 0
    // where the formula would divide by zero. For {3, 4} and {6, 8} it is 50 / (5 × 10) = 1.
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
        // Exact equality works on these doubles because the inputs are whole numbers, and so are
        // the norms wherever the result isn't 0.
        EXPECT_EQ(LiveIntentMatcher::cosineSimilarity(c.a, c.b), c.expected);
    }
}

namespace {

// The embedding server as the application runs it: a llama-server stand-in on a free port,
// shared through an on-demand handle.
class MatcherWithServer : public ::testing::Test
{
protected:
    // The environment has to be set before a server starts, because the child process takes its
    // copy at that moment. An ASSERT that fails in here keeps the test body from running.
    void SetUp() override
    {
        test::installStandins({QStringLiteral("llama-server")});
        logPath_ = test::testRoot() + QStringLiteral("/llama-requests.log");
        // Starts each test with an empty log, since the tests count requests from zero.
        QFile::remove(logPath_);
        qputenv("LLAMA_STANDIN_LOG", QFile::encodeName(logPath_));
        fixturePath_ = test::testRoot() + QStringLiteral("/llama-fixture.json");
        QFile::remove(fixturePath_);
        qputenv("LLAMA_STANDIN_FIXTURE", QFile::encodeName(fixturePath_));
        modelPath_ = test::testRoot() + QStringLiteral("/embed-model.gguf");
        QFile model(modelPath_);
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        model.write("stand-in model");
    }

    void TearDown() override
    {
        // Empty when a test made no server. Otherwise the process is stopped here, so it doesn't
        // run on into the next test.
        if (server_)
            server_->stop();
    }

    std::shared_ptr<OnDemandModelServer> makeServer(const QString& modelPath)
    {
        auto process = std::make_shared<ModelServer>(test::freePort(), modelPath,
                                                     ModelServer::embeddingArgs());
        // Kept in the fixture as well as returned, so TearDown can stop the server even when an
        // ASSERT ends the test early.
        server_ = std::make_shared<OnDemandModelServer>(process, false, false);
        return server_;
    }

    // The stand-in reads its embedding fixture again on every request.
    void setEmbeddingFixture(const QJsonObject& embedding)
    {
        // The file is flushed and closed on return, so a request made after this call finds the
        // complete fixture.
        QFile file(fixturePath_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("embedding"), embedding}}).toJson());
    }

    // The "content" of every embedding request so far, in order.
    QStringList embeddedContents() const
    {
        QStringList contents;
        for (const QString& line : requestLines()) {
            // The log line is JSON, and its "body" is a string that holds JSON again, hence the
            // second parse for "content".
            const QJsonObject request = QJsonDocument::fromJson(line.toUtf8()).object();
            contents.append(
                QJsonDocument::fromJson(request.value(QStringLiteral("body")).toString().toUtf8())
                    .object()
                    .value(QStringLiteral("content"))
                    .toString());
        }
        return contents;
    }

    QStringList requestLines() const
    {
        QStringList requests;
        for (const QString& line : test::readLogLines(logPath_)) {
            // Searches the raw line instead of parsing it, so it depends on the log having no
            // space after the colon. Both conditions are needed to leave out requests to other
            // paths.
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
    QString fixturePath_;
    QString modelPath_;
    std::shared_ptr<OnDemandModelServer> server_;
};

// Written in lower case because the matcher lowers the utterance but not the phrases, so a capital
// in here could never be found.
const QStringList phrases = {QStringLiteral("let me check"), QStringLiteral("låt mig kolla"),
                             QStringLiteral("weiß ich nicht mehr")};

} // namespace

TEST_F(MatcherWithServer, PhraseHitNeedsNoServer)
{
    auto server = makeServer(modelPath_);
    LiveIntentMatcher matcher(server, {QStringLiteral("Let me check that.")}, 0.33);
    // The Swedish line needs "LÅT" to become "låt", so lower-casing must go beyond ASCII. "let me
    // checkout" matches as well, because the phrase is searched as a plain substring, without
    // regard to word ends.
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

TEST_F(MatcherWithServer, PhrasesAreNotLowerCased)
{
    // The missing model file keeps the server from starting, so an embedding match can't hide the
    // outcome of the phrase search.
    auto server = makeServer(test::testRoot() + QStringLiteral("/missing.gguf"));
    LiveIntentMatcher matcher(server, {}, 0.33);
    // The utterance holds the phrase apart from its capital L, which is enough for the search to
    // miss. The matcher then turns to the server, which can't start, and answers false.
    EXPECT_FALSE(test::await(
        matcher.matches(QStringLiteral("let me check that"), {QStringLiteral("Let me check")})));
}

TEST_F(MatcherWithServer, ServerThatCannotStartMeansNoIntent)
{
    auto server = makeServer(test::testRoot() + QStringLiteral("/missing.gguf"));
    LiveIntentMatcher matcher(server, {QStringLiteral("Let me check that.")}, 0.33);
    // None of the phrases occurs in this text, so the server is needed. Its failure to start must
    // come back as false and not as an exception.
    EXPECT_FALSE(test::await(matcher.matches(QStringLiteral("Give me a second"), phrases)));
    // A use that could not be granted must not stay counted.
    EXPECT_EQ(server->activeUses(), 0);
    EXPECT_TRUE(requestLines().isEmpty());
}

namespace {

QJsonArray array(std::initializer_list<double> values)
{
    QJsonArray result;
    for (double value : values)
        result.append(value);
    return result;
}

} // namespace

// For the first query the dot product with the first exemplar is 33 and the norms are 1 and 100,
// giving 0.33, which must pass: the threshold itself counts as a match. The second gives 3299 /
// 10000 = 0.3299 and must not. The other exemplar scores just 0.05 and 0.0054, so the first
// decides both.
TEST_F(MatcherWithServer, MatchesFromTheThresholdUpAndEmbedsExemplarsOnce)
{
    // Integer vectors of norm 100 and 10000 put the similarities exactly on 0.33 and 0.3299.
    setEmbeddingFixture(QJsonObject{
        {QStringLiteral("vectors"),
         QJsonObject{
             {QStringLiteral("search_document: Let me check that."), array({1, 0, 0, 0, 0})},
             {QStringLiteral("search_document: Jag ska kolla det."), array({0, 0, 1, 0, 0})},
             {QStringLiteral("search_query: Give Me One Moment"), array({33, 94, 5, 5, 5})},
             {QStringLiteral("search_query: Hang on a moment"), array({3299, 9440, 54, 9, 1, 1})},
         }},
    });
    auto server = makeServer(modelPath_);
    LiveIntentMatcher matcher(
        server, {QStringLiteral("Let me check that."), QStringLiteral("Jag ska kolla det.")}, 0.33);

    EXPECT_TRUE(test::await(matcher.matches(QStringLiteral("Give Me One Moment"), phrases)));
    // The exemplars are embedded first, in the order given, then the utterance. Its capitals are
    // kept, so lower-casing applies to the phrase search alone.
    EXPECT_EQ(embeddedContents(),
              (QStringList{QStringLiteral("search_document: Let me check that."),
                           QStringLiteral("search_document: Jag ska kolla det."),
                           QStringLiteral("search_query: Give Me One Moment")}));

    EXPECT_FALSE(test::await(matcher.matches(QStringLiteral("Hang on a moment"), phrases)));
    // Afterwards one request per utterance.
    EXPECT_EQ(embeddedContents().size(), 4);
    // Three requests came from the first call, so a total of four leaves one for this utterance
    // and none for the exemplars.
    EXPECT_EQ(embeddedContents().last(), QStringLiteral("search_query: Hang on a moment"));
    EXPECT_EQ(server->activeUses(), 0);
}

TEST_F(MatcherWithServer, NoExemplarsStillEmbedsTheTextOnce)
{
    auto server = makeServer(modelPath_);
    LiveIntentMatcher matcher(server, {}, 0.33);
    // With no phrases and no exemplars there is nothing to match, so the answer is false, yet the
    // text is still sent once.
    EXPECT_FALSE(test::await(matcher.matches(QStringLiteral("Let me check that."), {})));
    EXPECT_EQ(embeddedContents(), QStringList{QStringLiteral("search_query: Let me check that.")});
    EXPECT_EQ(server->activeUses(), 0);
}

TEST_F(MatcherWithServer, FailedExemplarIsNotKeptAndTheNextCallStartsOver)
{
    const QStringList exemplars = {QStringLiteral("Exemplar one."), QStringLiteral("Exemplar two."),
                                   QStringLiteral("Exemplar three."),
                                   QStringLiteral("Exemplar four."),
                                   QStringLiteral("Exemplar five.")};
    // Requests whose text contains "Exemplar three" get an HTML page. That body is what makes the
    // reply a failure, since a readable one is accepted even with status 500.
    setEmbeddingFixture(QJsonObject{
        {QStringLiteral("rules"),
         QJsonArray{QJsonObject{{QStringLiteral("contains"), QStringLiteral("Exemplar three")},
                                {QStringLiteral("status"), 500},
                                {QStringLiteral("body"), QStringLiteral("<html>down</html>")}}}},
    });
    auto server = makeServer(modelPath_);
    // A use held by someone else shows that each request released exactly its own use.
    ModelServerLease held = test::await(server->acquire());
    LiveIntentMatcher matcher(server, exemplars, 0.33);

    EXPECT_FALSE(test::await(matcher.matches(QStringLiteral("Exemplar one."), {})));
    // The work stops at the failed third exemplar: the fourth, the fifth and the utterance are not
    // sent, and the answer is false although the utterance equals the first exemplar.
    EXPECT_EQ(embeddedContents(),
              (QStringList{QStringLiteral("search_document: Exemplar one."),
                           QStringLiteral("search_document: Exemplar two."),
                           QStringLiteral("search_document: Exemplar three.")}));
    EXPECT_EQ(server->activeUses(), 1);

    setEmbeddingFixture(QJsonObject{});
    EXPECT_TRUE(test::await(matcher.matches(QStringLiteral("Exemplar one."), {})));
    QStringList expected;
    // All five are expected again, the first two included: vectors that arrived before the failure
    // are not reused.
    for (const QString& exemplar : exemplars)
        expected.append(QStringLiteral("search_document: ") + exemplar);
    expected.append(QStringLiteral("search_query: Exemplar one."));
    // Skips the three requests of the failed call.
    EXPECT_EQ(embeddedContents().mid(3), expected);
    EXPECT_EQ(server->activeUses(), 1);
}

TEST_F(MatcherWithServer, RealUtterancesAgainstTheExampleSentences)
{
    // The stand-in's default vectors are hashed bags of words: sentences that share words match.
    const QStringList exemplars = {
        QStringLiteral("Let me check that."),
        QStringLiteral("I need to look that up."),
        QStringLiteral("Hold on, let me find that information."),
        QStringLiteral("I forget the exact number, let me pull it up."),
        QStringLiteral("Give me a second to look that up."),
        QStringLiteral("I should confirm the details on that."),
        QStringLiteral("Let me pull up the pricing."),
        QStringLiteral("Jag ska kolla det."),
        QStringLiteral("Jag måste slå upp det."),
        QStringLiteral("Vänta, jag tar fram informationen."),
        QStringLiteral("Jag minns inte exakt siffran, jag kollar."),
    };
    // No fixture is written in this test, so the default vectors apply.
    auto server = makeServer(modelPath_);
    LiveIntentMatcher matcher(server, exemplars, 0.33);
    // The first three share several words with an exemplar, such as "find that information" or
    // "jag tar fram informationen". The last three have little in common with the examples, so
    // they should stay below 0.33.
    const struct
    {
        const char* utterance;
        bool expected;
    } cases[] = {
        {"Hold on, I will find that information for you", true},
        {"Give me a second, I have to look it up", true},
        {"Vänta lite, jag tar fram informationen", true},
        {"We signed the contract with them last spring", false},
        {"Our team grew to forty people this year", false},
        {"Vi har fyrtio användare i dag", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utterance);
        // The phrase list is empty, so the result rests on the embeddings alone.
        EXPECT_EQ(test::await(matcher.matches(QString::fromUtf8(c.utterance), {})), c.expected);
    }
    // The eleven exemplars once, then one request per utterance.
    EXPECT_EQ(embeddedContents().size(), exemplars.size() + std::size(cases));
    EXPECT_EQ(server->activeUses(), 0);
}
