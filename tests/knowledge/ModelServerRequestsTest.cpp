/*
 * Sends embedding, rerank and chat requests to HTTP servers running inside the test process and
 * checks what comes back to the caller and what went over the wire. A test first sets the scripted
 * reply, then awaits a request, and then compares the result or the thrown error and reads back
 * the recorded request. A reply that arrives but can't be used must surface as KBError, while an
 * exchange that fails or is cancelled must surface as TransportError. The scripted reply and the
 * recorded requests are shared between the test and the server's handler, so a mutex guards both.
 */
#include "knowledge/ModelServerRequests.h"

#include "support/Await.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace quillmere;
using namespace quillmere::ModelServerRequests;

namespace {

// A caller that owns its client for one request, as post-call processing does: the client, and
// with it the reply, goes away as soon as the request ends. Returns whether the request ended
// only after the code that cancelled it had returned.
QCoro::Task<bool> cancelledAfterStopReturned(int port, std::stop_token stop,
                                             const bool* stopReturned)
{
    // The client lives in the coroutine frame, so it is destroyed when this coroutine finishes.
    // Being declared before the request, it also outlives the local task object.
    const std::unique_ptr<QNetworkAccessManager> network(createNetworkAccess(nullptr));
    auto request =
        embedding(network.get(), port, QStringLiteral("t"), QStringLiteral("query"), stop);
    // Cancellation is the expected end here, so TransportError is swallowed. An exception of
    // another type leaves the coroutine and reaches whoever awaits it.
    try {
        co_await std::move(request);
    } catch (const TransportError&) {
    }
    // The flag is read at the moment this coroutine resumes. Had it been resumed from inside
    // request_stop(), the caller would not have set the flag yet and the result would be false.
    co_return *stopReturned;
}

// A server that answers every POST with the status and body set by the test, and keeps the
// requests it got.
class ScriptedServer
{
public:
    // The server starts in the constructor body, when all members already exist, because the
    // handler reads and writes them through the captured pointer. Routes are registered before the
    // start, so no request can arrive ahead of its handler.
    ScriptedServer()
    {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            // Handlers run on the server's own threads, while the test calls reply() and last()
            // from its thread, so recording the request and reading the scripted reply happen
            // under one lock.
            std::lock_guard lock(mutex_);
            requests_.push_back(
                {request.path, request.body, request.get_header_value("Content-Type")});
            response.status = status_;
            response.set_content(body_, "application/json");
        };
        http_.server().Post("/embedding", handler);
        http_.server().Post("/v1/rerank", handler);
        http_.server().Post("/v1/chat/completions", handler);
        http_.start();
    }

    // The reply stays in force until the next call, so one call can serve several requests. Status
    // and body change under the same lock and a handler can't see a new status with an old body.
    void reply(int status, const std::string& body)
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = body;
    }

    struct Request
    {
        std::string path;
        std::string body;
        std::string contentType;
    };
    // Returns a copy, which stays valid when later requests make the vector grow. At least one
    // request must have been recorded, since back() on an empty vector is undefined.
    Request last()
    {
        std::lock_guard lock(mutex_);
        return requests_.back();
    }
    // A recorded body that isn't a JSON object turns into an empty object, so comparisons with the
    // expected fields then fail instead of crashing.
    QJsonObject lastBody()
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(last().body)).object();
    }
    int port() const { return http_.port(); }

private:
    test::LoopbackHttpServer http_;
    std::mutex mutex_;
    int status_ = 200;
    std::string body_;
    std::vector<Request> requests_;
};

// Gives each test a fresh client and a fresh server on its own port. The client is created without
// a parent, so the fixture owns it; the destructor body deletes it before the server member is
// torn down.
class RequestsTest : public ::testing::Test
{
protected:
    QNetworkAccessManager* network = createNetworkAccess(nullptr);
    ScriptedServer server;
    ~RequestsTest() override { delete network; }

    // Runs the task to its end and turns a KBError into a value that can be inspected. No value
    // means the request succeeded, and its result is dropped. Other exceptions, TransportError
    // among them, pass through and fail the test, so callers check the optional before using it.
    template <typename T> std::optional<KBError> kbErrorOf(QCoro::Task<T>&& task)
    {
        try {
            test::await(std::move(task));
        } catch (const KBError& error) {
            return error;
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(RequestsTest, EmbeddingReplies)
{
    // Both the nested and the flat layout must give the same vector. The values 0.5 and -1.0 are
    // exact in binary, so the results can be compared without a tolerance.
    const struct
    {
        const char* why;
        const char* body;
        std::optional<Embedding> expected; // nothing: a bad response
    } cases[] = {
        {"nested form", R"([{"index":0,"embedding":[[0.5,-1.0]]}])", Embedding{0.5f, -1.0f}},
        {"flat form", R"([{"embedding":[0.5,-1.0]}])", Embedding{0.5f, -1.0f}},
        {"empty embedding", R"([{"embedding":[]}])", Embedding{}},
        {"non-numbers skipped", R"([{"embedding":[1,"x",2]}])", Embedding{1.0f, 2.0f}},
        {"object instead of array", R"({"embedding":[0.5]})", std::nullopt},
        {"empty array", R"([])", std::nullopt},
        {"missing key", R"([{"vector":[1]}])", std::nullopt},
        {"embedding not an array", R"([{"embedding":1}])", std::nullopt},
        {"not json", "<html>busy</html>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        server.reply(200, c.body);
        // This asks whether an expectation is present, not whether the vector has entries. The
        // "empty embedding" case holds an empty Embedding and so takes the success branch.
        if (c.expected) {
            EXPECT_EQ(test::await(embedding(network, server.port(), QStringLiteral("t"),
                                            QStringLiteral("query"))),
                      *c.expected);
        } else {
            const auto error = kbErrorOf(
                embedding(network, server.port(), QStringLiteral("t"), QStringLiteral("query")));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->context(), QStringLiteral("embed"));
            // The message names the status even when it is 200, since a well-delivered reply of
            // the wrong shape is reported the same way as an HTTP error.
            EXPECT_EQ(error->message(),
                      QStringLiteral("embed got HTTP 200: ") + QString::fromUtf8(c.body));
        }
    }
}

TEST_F(RequestsTest, EmbeddingRequestBody)
{
    server.reply(200, R"([{"embedding":[1]}])");
    // The kind is matched exactly: "query" gets the query prefix, while "Query" with a capital
    // falls to the document prefix like other text would in this table.
    const struct
    {
        const char* kind;
        const char* content;
    } cases[] = {{"query", "search_query: Hello"},
                 {"document", "search_document: Hello"},
                 {"Query", "search_document: Hello"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        test::await(
            embedding(network, server.port(), QStringLiteral("Hello"), QString::fromUtf8(c.kind)));
        EXPECT_EQ(server.last().path, "/embedding");
        EXPECT_EQ(server.last().contentType, "application/json");
        // The whole object is compared, so an extra field in the request fails the test as surely
        // as a wrong prefix.
        EXPECT_EQ(server.lastBody(),
                  (QJsonObject{{QStringLiteral("content"), QString::fromUtf8(c.content)}}));
    }
}

TEST_F(RequestsTest, RerankReplies)
{
    // Three documents make 0 to 2 the valid indices, which is why index 7 in the first case is
    // dropped.
    const QStringList documents{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // A bad entry costs only itself, but a reply without a results array fails as a whole. In the
    // second case six entries go in and two come out: 1.5 is not a whole index, "x" is not a
    // number, -1 is out of range and 5 is not an object. Order and duplicates are left for the
    // caller to deal with.
    const struct
    {
        const char* why;
        const char* body;
        std::optional<QList<RerankPair>> expected;
    } cases[] = {
        {"out-of-range index dropped, order kept",
         R"({"results":[{"index":2,"relevance_score":0.9},{"index":0,"relevance_score":0.1},{"index":7,"relevance_score":0.5}]})",
         QList<RerankPair>{{2, 0.9}, {0, 0.1}}},
        {"duplicates passed through, bad entries dropped",
         R"({"results":[{"index":1,"relevance_score":0.5},{"index":1,"relevance_score":0.25},{"index":1.5,"relevance_score":1},{"index":0,"relevance_score":"x"},{"index":-1,"relevance_score":1},5]})",
         QList<RerankPair>{{1, 0.5}, {1, 0.25}}},
        {"empty results", R"({"results":[]})", QList<RerankPair>{}},
        {"error object", R"({"error":"model not loaded"})", std::nullopt},
        {"array", R"([{"index":0,"relevance_score":1}])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        server.reply(200, c.body);
        if (c.expected) {
            EXPECT_EQ(test::await(rerank(network, server.port(), QStringLiteral("q"), documents)),
                      *c.expected);
        } else {
            const auto error =
                kbErrorOf(rerank(network, server.port(), QStringLiteral("q"), documents));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->context(), QStringLiteral("rerank"));
        }
    }
    // Every pass of the loop sends the same query and documents, so looking at the last request is
    // enough.
    EXPECT_EQ(server.last().path, "/v1/rerank");
    EXPECT_EQ(server.lastBody(),
              (QJsonObject{{QStringLiteral("query"), QStringLiteral("q")},
                           {QStringLiteral("documents"), QJsonArray{"a", "b", "c"}}}));
}

TEST_F(RequestsTest, ChatCompletions)
{
    // Both chat functions get this same reply. The plain one must trim the surrounding whitespace,
    // and the JSON one must hand the content back untouched.
    server.reply(
        200,
        R"({"choices":[{"index":0,"message":{"role":"assistant","content":"  The answer.\n"},"finish_reason":"stop"}]})");
    EXPECT_EQ(test::await(chatCompletion(network, server.port(), QStringLiteral("Prompt"), 170)),
              QStringLiteral("The answer."));
    EXPECT_EQ(server.last().path, "/v1/chat/completions");
    // The body is taken now, because the next request becomes the last one and would replace it.
    const QJsonObject plain = server.lastBody();
    EXPECT_EQ(plain.value(QStringLiteral("messages")).toArray(),
              (QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                      {QStringLiteral("content"), QStringLiteral("Prompt")}}}));
    EXPECT_EQ(plain.value(QStringLiteral("max_tokens")), QJsonValue(170));
    EXPECT_EQ(plain.value(QStringLiteral("temperature")), QJsonValue(0));
    // Without a schema the field must be absent altogether, not merely null or empty.
    EXPECT_FALSE(plain.contains(QStringLiteral("response_format")));

    const QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")}};
    EXPECT_EQ(
        test::await(chatCompletionJSON(network, server.port(), QStringLiteral("Check"), schema,
                                       QStringLiteral("check"), 1500, QStringLiteral("check"))),
        QStringLiteral("  The answer.\n"));
    const QJsonObject withSchema = server.lastBody();
    EXPECT_EQ(withSchema.value(QStringLiteral("max_tokens")), QJsonValue(1500));
    EXPECT_EQ(withSchema.value(QStringLiteral("response_format")).toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("json_schema")},
                           {QStringLiteral("json_schema"),
                            QJsonObject{{QStringLiteral("name"), QStringLiteral("check")},
                                        {QStringLiteral("schema"), schema}}}}));

    // In turn: no choices, content that is a number, a choice without a message, an array at the
    // top level, and text that isn't JSON. None may come back as an empty answer.
    const char* badShapes[] = {R"({"choices":[]})", R"({"choices":[{"message":{"content":5}}]})",
                               R"({"choices":[{"text":"x"}]})", R"([])", "oops"};
    for (const char* body : badShapes) {
        SCOPED_TRACE(body);
        server.reply(200, body);
        auto error = kbErrorOf(chatCompletion(network, server.port(), QStringLiteral("p"), 10));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->context(), QStringLiteral("generate"));
        error = kbErrorOf(chatCompletionJSON(network, server.port(), QStringLiteral("p"), {},
                                             QStringLiteral("check"), 10, QStringLiteral("check")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->context(), QStringLiteral("check"));
    }
}

TEST_F(RequestsTest, ErrorBodyIsCutAt500Bytes)
{
    // 600 bytes of text with status 500: the first 500 bytes, whatever the status.
    const std::string plain(600, 'x');
    server.reply(500, plain);
    auto error = kbErrorOf(
        embedding(network, server.port(), QStringLiteral("t"), QStringLiteral("document")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 500);
    EXPECT_EQ(error->body(), QString(500, QLatin1Char('x')));
    EXPECT_EQ(error->message(),
              QStringLiteral("embed got HTTP 500: ") + QString(500, QLatin1Char('x')));

    // Byte 500 falls inside a two-byte character.
    const std::string split = std::string(499, 'y') + "\xC3\xA9" + "tail";
    // The text has 499 single bytes, then the two bytes of the character, then four more. A cut
    // after 500 bytes keeps only the first half of the character, so the remainder is not valid
    // UTF-8. The embed and generate calls then report a placeholder, whereas rerank and check
    // report an empty body.
    server.reply(503, split);
    const QStringList documents{QStringLiteral("d")};
    const struct
    {
        const char* context;
        // Wrapping each request in a function delays it until the loop runs, so a failure is
        // reported under the trace of its own context.
        std::function<std::optional<KBError>()> call;
        const char* body;
    } cases[] = {
        {"embed",
         [&] {
             return kbErrorOf(
                 embedding(network, server.port(), QStringLiteral("t"), QStringLiteral("query")));
         },
         "<non-utf8 body>"},
        {"generate",
         [&] { return kbErrorOf(chatCompletion(network, server.port(), QStringLiteral("p"), 5)); },
         "<non-utf8 body>"},
        {"rerank",
         [&] { return kbErrorOf(rerank(network, server.port(), QStringLiteral("q"), documents)); },
         ""},
        {"check",
         [&] {
             return kbErrorOf(chatCompletionJSON(network, server.port(), QStringLiteral("p"), {},
                                                 QStringLiteral("check"), 5,
                                                 QStringLiteral("check")));
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        error = c.call();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->status(), 503);
        EXPECT_EQ(error->body(), QString::fromUtf8(c.body));
    }
}

TEST_F(RequestsTest, TransportFailuresAreNotBadResponses)
{
    // No server in this test is started on this port, so there is no HTTP status or body to report
    // and both calls must throw TransportError.
    const quint16 closed = test::freePort();
    EXPECT_THROW(
        test::await(embedding(network, closed, QStringLiteral("t"), QStringLiteral("query"))),
        TransportError);
    EXPECT_THROW(test::await(chatCompletion(network, closed, QStringLiteral("p"), 5)),
                 TransportError);

    // A stop request aborts the exchange in flight and reports a cancellation.
    test::LoopbackHttpServer slow;
    slow.server().Post("/embedding", [](const httplib::Request&, httplib::Response& response) {
        // The delay is far longer than the 50 ms and 10 ms timers below, so the stop arrives while
        // the request is still waiting for its reply. If the stop were ignored, the empty array
        // would come back as a bad response and not as a TransportError.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content("[]", "application/json");
    });
    slow.start();
    std::stop_source stop;
    // The timer fires only while an event loop runs, which happens during the await below.
    QTimer::singleShot(50, [&] { stop.request_stop(); });
    try {
        test::await(embedding(network, slow.port(), QStringLiteral("t"), QStringLiteral("query"),
                              stop.get_token()));
        ADD_FAILURE() << "no error";
    } catch (const TransportError& error) {
        // The same exception type covers refused connections, so this flag is what tells a caller
        // that the stop was its own doing.
        EXPECT_TRUE(error.cancelled());
    }

    // The request ends from the event loop, not inside the stop request: a caller may delete its
    // client (and so the reply being aborted) as soon as the request returns to it.
    std::stop_source again;
    bool stopReturned = false;
    QTimer::singleShot(10, [&] {
        again.request_stop();
        // Stop callbacks run synchronously inside request_stop(), so this line is reached only
        // after they have all returned. That makes the flag a marker for whether the coroutine
        // resumed during the call or later.
        stopReturned = true;
    });
    EXPECT_TRUE(
        test::await(cancelledAfterStopReturned(slow.port(), again.get_token(), &stopReturned)));
}
