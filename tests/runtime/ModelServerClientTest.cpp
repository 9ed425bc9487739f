/*
 * Drives embedding, rerank and chat calls against HTTP servers on the loopback interface, checking
 * both the JSON sent and how a reply or failure reaches the awaiting code. A typical test scripts
 * a status and body, awaits the coroutine, then reads the last recorded request. Handlers run on
 * the server's threads while the test runs the Qt event loop, so the state they share is guarded
 * by a mutex or an atomic. Replies that arrive but can't be used surface as KBError, exchanges
 * that fail or are stopped as TransportError. The last two tests pin down when a cancelled request
 * may end.
 */
#include "runtime/ModelServerClient.h"

#include "support/Await.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

using namespace quillmere;

namespace {

// A caller that owns its client for one request, as post-call processing does: the client, and
// with it the reply, goes away as soon as the request ends. Returns whether the request ended
// only after the code that cancelled it had returned.
QCoro::Task<bool> cancelledAfterStopReturned(int port, std::stop_token stop,
                                             const bool* stopReturned)
{
    // The client is destroyed when this coroutine finishes, right after the awaited request
    // resumes it. If the stop resumed the coroutine from inside request_stop(), the client would
    // be deleted with its own abort still on the call stack.
    const auto client = std::make_unique<ModelServerClient>();
    ModelRequestOptions options;
    options.stop = stop;
    auto request = client->embedding(port, QStringLiteral("t"), EmbeddingKind::query, options);
    try {
        // Only the moment of the ending matters, so a normal reply and a transport error both lead
        // to the flag being read. It is read through the pointer after the request has ended; a
        // copy taken at the start would be false whatever happened.
        co_await std::move(request);
    } catch (const ModelServerClient::TransportError&) {
    }
    co_return *stopReturned;
}

// Whether the request ended with a cancellation, once it has ended.
QCoro::Task<void> recordCancelled(QCoro::Task<QList<double>> request,
                                  std::optional<bool>& cancelled)
{
    // The optional stays empty while the request is pending, so has_value() tells that it ended
    // and the value tells how. The request is held by this coroutine's frame, but the optional is
    // only referenced and must outlive the wait.
    try {
        co_await std::move(request);
        cancelled = false;
    } catch (const ModelServerClient::TransportError& error) {
        cancelled = error.cancelled();
    }
}

// A server that answers every POST with the status and body set by the test, and keeps the
// requests it got.
class ScriptedServer
{
public:
    ScriptedServer()
    {
        // Runs on a thread of the HTTP server, hence the lock before it touches the script or the
        // record. One handler serves all three paths, and the tests tell them apart by the
        // recorded path.
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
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

    void reply(int status, const std::string& body)
    {
        // Status and body change under one lock, so no reply pairs a new status with an old body.
        // The script stays in force until it is replaced: the chat test gets two answers from one
        // call.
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
    Request last()
    {
        // Returns a copy, which stays valid after the lock is released even if the list grows. At
        // least one request must have arrived, since back() on an empty vector is undefined.
        std::lock_guard lock(mutex_);
        return requests_.back();
    }
    // Leaves the locking to last(), because a std::mutex can't be locked twice by the same thread.
    // A body that isn't a JSON object reads as an empty object and so fails the comparison with
    // the expected one.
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

class RequestsTest : public ::testing::Test
{
protected:
    ScriptedServer server;
    // Goes before the server, closing its connections: the server's stop waits for them.
    ModelServerClient client;

    // The context becomes the name that a KBError carries: a failed chat call reports "generate"
    // by default and "check" with these options.
    static ModelRequestOptions checkOptions()
    {
        ModelRequestOptions options;
        options.context = QStringLiteral("check");
        return options;
    }

    // Runs the task to its end and returns the KBError it threw, or nothing if it succeeded; the
    // task's value is dropped. An exception that is not a KBError passes through and fails the
    // test.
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
    // An empty list and std::nullopt mean different things here: an entry whose embedding is [] is
    // a valid result without numbers, while a reply of [] has no entry at all and must throw.
    const struct
    {
        const char* why;
        const char* body;
        std::optional<QList<double>> expected; // nothing: a bad response
    } cases[] = {
        {"nested form", R"([{"index":0,"embedding":[[0.5,-1.0]]}])", QList<double>{0.5, -1.0}},
        {"flat form", R"([{"embedding":[0.5,-1.0]}])", QList<double>{0.5, -1.0}},
        {"empty embedding", R"([{"embedding":[]}])", QList<double>{}},
        {"non-numbers skipped", R"([{"embedding":[1,"x",2]}])", QList<double>{1.0, 2.0}},
        {"object instead of array", R"({"embedding":[0.5]})", std::nullopt},
        {"empty array", R"([])", std::nullopt},
        {"missing key", R"([{"vector":[1]}])", std::nullopt},
        {"embedding not an array", R"([{"embedding":1}])", std::nullopt},
        {"not json", "<html>busy</html>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        server.reply(200, c.body);
        if (c.expected) {
            EXPECT_EQ(test::await(client.embedding(server.port(), QStringLiteral("t"),
                                                   EmbeddingKind::query)),
                      *c.expected);
        } else {
            const auto error = kbErrorOf(
                client.embedding(server.port(), QStringLiteral("t"), EmbeddingKind::query));
            // ASSERT_TRUE leaves the test at once, so the lines below never dereference an empty
            // optional.
            ASSERT_TRUE(error);
            EXPECT_EQ(error->context(), QStringLiteral("embed"));
            // Status 200 doesn't save a reply of the wrong shape, and the message quotes the raw
            // body: the empty array gives "embed got HTTP 200: []".
            EXPECT_EQ(error->message(),
                      QStringLiteral("embed got HTTP 200: ") + QString::fromUtf8(c.body));
        }
    }
}

TEST_F(RequestsTest, EmbeddingRequestBody)
{
    server.reply(200, R"([{"embedding":[1]}])");
    // The kind selects the prefix put before the text, so "Hello" as a query is sent as
    // "search_query: Hello". The whole object is compared below, so an additional key would fail
    // the test too.
    const struct
    {
        EmbeddingKind kind;
        const char* content;
    } cases[] = {{EmbeddingKind::query, "search_query: Hello"},
                 {EmbeddingKind::document, "search_document: Hello"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        test::await(client.embedding(server.port(), QStringLiteral("Hello"), c.kind));
        EXPECT_EQ(server.last().path, "/embedding");
        EXPECT_EQ(server.last().contentType, "application/json");
        EXPECT_EQ(server.lastBody(),
                  (QJsonObject{{QStringLiteral("content"), QString::fromUtf8(c.content)}}));
    }
}

TEST_F(RequestsTest, RerankReplies)
{
    const QStringList documents{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // With three documents the valid indexes are 0 to 2, so 7 and -1 are dropped, as are the index
    // 1.5, the score "x" and the bare 5. What remains keeps the reply's order and its duplicates.
    // A bad entry costs only itself, whereas a wrong outer shape fails the whole call.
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
            EXPECT_EQ(test::await(client.rerank(server.port(), QStringLiteral("q"), documents)),
                      *c.expected);
        } else {
            const auto error =
                kbErrorOf(client.rerank(server.port(), QStringLiteral("q"), documents));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->context(), QStringLiteral("rerank"));
        }
    }
    EXPECT_EQ(server.last().path, "/v1/rerank");
    // The loop sends the same query and documents in each case, so the request left by the last
    // one stands for them all, even though its reply was rejected.
    EXPECT_EQ(server.lastBody(),
              (QJsonObject{{QStringLiteral("query"), QStringLiteral("q")},
                           {QStringLiteral("documents"), QJsonArray{"a", "b", "c"}}}));
}

TEST_F(RequestsTest, ChatCompletions)
{
    server.reply(
        200,
        R"({"choices":[{"index":0,"message":{"role":"assistant","content":"  The answer.\n"},"finish_reason":"stop"}]})");
    // The content exactly as received: trimming is the caller's choice.
    EXPECT_EQ(test::await(client.chat(server.port(), QStringLiteral("Prompt"), 170)),
              QStringLiteral("  The answer.\n"));
    EXPECT_EQ(server.last().path, "/v1/chat/completions");
    const QJsonObject plain = server.lastBody();
    EXPECT_EQ(plain.value(QStringLiteral("messages")).toArray(),
              (QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                      {QStringLiteral("content"), QStringLiteral("Prompt")}}}));
    EXPECT_EQ(plain.value(QStringLiteral("max_tokens")), QJsonValue(170));
    EXPECT_EQ(plain.value(QStringLiteral("temperature")), QJsonValue(0));
    // Without a schema the key must be absent altogether; a null or empty value would fail here.
    EXPECT_FALSE(plain.contains(QStringLiteral("response_format")));

    // The schema goes out unchanged, next to its name. The scripted reply is plain text that
    // doesn't match it and is still returned as it came: the client doesn't check the content
    // against the schema.
    const QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")}};
    EXPECT_EQ(test::await(client.chat(server.port(), QStringLiteral("Check"), 1500,
                                      ChatSchema{QStringLiteral("check"), schema}, checkOptions())),
              QStringLiteral("  The answer.\n"));
    const QJsonObject withSchema = server.lastBody();
    EXPECT_EQ(withSchema.value(QStringLiteral("max_tokens")), QJsonValue(1500));
    EXPECT_EQ(withSchema.value(QStringLiteral("response_format")).toObject(),
              (QJsonObject{{QStringLiteral("type"), QStringLiteral("json_schema")},
                           {QStringLiteral("json_schema"),
                            QJsonObject{{QStringLiteral("name"), QStringLiteral("check")},
                                        {QStringLiteral("schema"), schema}}}}));

    // All of these arrive with status 200 and fail on their shape alone. Each is tried without and
    // with a schema and context, since both forms must reject it and differ in the context they
    // report.
    const char* badShapes[] = {R"({"choices":[]})", R"({"choices":[{"message":{"content":5}}]})",
                               R"({"choices":[{"text":"x"}]})", R"([])", "oops",
                               // choices must be a list of objects, not one that starts with one
                               R"({"choices":[{"message":{"content":"x"}},5]})",
                               R"({"choices":[{"message":{"content":"x"}},"second"]})"};
    for (const char* body : badShapes) {
        SCOPED_TRACE(body);
        server.reply(200, body);
        auto error = kbErrorOf(client.chat(server.port(), QStringLiteral("p"), 10));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->context(), QStringLiteral("generate"));
        error = kbErrorOf(client.chat(server.port(), QStringLiteral("p"), 10,
                                      ChatSchema{QStringLiteral("check"), {}}, checkOptions()));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->context(), QStringLiteral("check"));
    }
}

TEST_F(RequestsTest, ErrorBodyIsCutAt500Bytes)
{
    // 600 bytes of text with status 500: the first 500 bytes, whatever the status.
    const std::string plain(600, 'x');
    server.reply(500, plain);
    auto error =
        kbErrorOf(client.embedding(server.port(), QStringLiteral("t"), EmbeddingKind::document));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 500);
    EXPECT_EQ(error->body(), QString(500, QLatin1Char('x')));
    EXPECT_EQ(error->message(),
              QStringLiteral("embed got HTTP 500: ") + QString(500, QLatin1Char('x')));

    // Byte 500 falls inside a two-byte character.
    const std::string split = std::string(499, 'y') + "\xC3\xA9" + "tail";
    // The cut at 500 bytes keeps the 499 letters and the lone first byte of the character, which
    // is not valid UTF-8. The full body is valid, so it is the cut that makes it undecodable.
    server.reply(503, split);
    const QStringList documents{QStringLiteral("d")};
    // The calls differ in what stands for an undecodable body: embed and generate give a fixed
    // marker, rerank and check an empty string. The check entry passes both a schema and a
    // context, so this table doesn't tell which of the two decides.
    const struct
    {
        const char* context;
        std::function<std::optional<KBError>()> call;
        const char* body;
    } cases[] = {
        {"embed",
         [&] {
             return kbErrorOf(
                 client.embedding(server.port(), QStringLiteral("t"), EmbeddingKind::query));
         },
         "<non-utf8 body>"},
        {"generate", [&] { return kbErrorOf(client.chat(server.port(), QStringLiteral("p"), 5)); },
         "<non-utf8 body>"},
        {"rerank",
         [&] { return kbErrorOf(client.rerank(server.port(), QStringLiteral("q"), documents)); },
         ""},
        {"check",
         [&] {
             return kbErrorOf(client.chat(server.port(), QStringLiteral("p"), 5,
                                          ChatSchema{QStringLiteral("check"), {}}, checkOptions()));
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
    // Nothing is expected to listen on this port, so there is no status or body to report and the
    // error has to be the transport type.
    const quint16 closed = test::freePort();
    EXPECT_THROW(test::await(client.embedding(closed, QStringLiteral("t"), EmbeddingKind::query)),
                 ModelServerClient::TransportError);
    EXPECT_THROW(test::await(client.chat(closed, QStringLiteral("p"), 5)),
                 ModelServerClient::TransportError);

    // A stop request aborts the exchange in flight and reports a cancellation.
    test::LoopbackHttpServer slow;
    slow.server().Post("/embedding", [](const httplib::Request&, httplib::Response& response) {
        // The reply is held far beyond the stop at 50 ms, so the request is still in flight when
        // it is stopped. If the stop had no effect, the late "[]" would count as a bad response
        // and raise a KBError instead.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content("[]", "application/json");
    });
    slow.start();
    std::stop_source stop;
    // The timer needs a running event loop, which it gets only while test::await waits; by then
    // the request has been started.
    QTimer::singleShot(50, [&] { stop.request_stop(); });
    try {
        ModelRequestOptions options;
        options.stop = stop.get_token();
        test::await(
            client.embedding(slow.port(), QStringLiteral("t"), EmbeddingKind::query, options));
        ADD_FAILURE() << "no error";
    } catch (const ModelServerClient::TransportError& error) {
        EXPECT_TRUE(error.cancelled());
    }

    // The request ends from the event loop, not inside the stop request: a caller may delete its
    // client (and so the reply being aborted) as soon as the request returns to it.
    std::stop_source again;
    bool stopReturned = false;
    // request_stop() runs the registered stop callbacks in this thread before it returns. Setting
    // the flag right after it marks that point exactly: a request that ended inside the call would
    // still read false.
    QTimer::singleShot(10, [&] {
        again.request_stop();
        stopReturned = true;
    });
    EXPECT_TRUE(
        test::await(cancelledAfterStopReturned(slow.port(), again.get_token(), &stopReturned)));
}

TEST_F(RequestsTest, ARequestOutlivingItsClientEndsCancelledOnceItsDestroyerIsDone)
{
    std::atomic<bool> released = false;
    test::LoopbackHttpServer held;
    held.server().Post("/embedding", [&](const httplib::Request&, httplib::Response& response) {
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.set_content("[]", "application/json");
    });
    held.start();
    // Declared after the server, so it runs before the server is destroyed, also when an assertion
    // leaves the test early. Otherwise the handler would loop for good and the server's stop would
    // wait for it.
    const auto letGo = qScopeGuard([&] { released = true; });

    auto owned = std::make_unique<ModelServerClient>();
    std::optional<bool> cancelled;
    // A QCoro task starts at once and goes on when the returned object is dropped, so the request
    // is under way from here and its end shows only in the optional.
    recordCancelled(owned->embedding(held.port(), QStringLiteral("t"), EmbeddingKind::query),
                    cancelled);
    // What awaits the request may belong to the client's owner, which is still being destroyed
    // until its destroyer returns: a loop run meanwhile does not end the request yet.
    std::optional<bool> endedInside;
    // Destroys the client with its request in flight, then runs a nested event loop inside the
    // same callback. The snapshot tells whether the request ended before this destroyer returned.
    QTimer::singleShot(20, [&] {
        owned.reset();
        QCoreApplication::processEvents();
        endedInside = cancelled.has_value();
    });
    ASSERT_TRUE(test::waitUntil([&] { return cancelled.has_value(); }));
    // An empty optional equals neither true nor false, so this also fails if the timer callback
    // never ran.
    EXPECT_EQ(endedInside, false);
    EXPECT_EQ(cancelled, true);
}
