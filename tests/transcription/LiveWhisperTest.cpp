// The live whisper-server process and the client that posts chunks to it, against the compiled
// stand-in on a free loopback port.

#include "transcription/LiveTranscriber.h"
#include "transcription/LiveWhisperClient.h"
#include "transcription/LiveWhisperServer.h"

#include "TranscriptionTestSupport.h"
#include "platform/ProcessInfo.h"
#include "runtime/BackgroundSubprocesses.h"
#include "support/Await.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>

using namespace quillmere;
using Result = LiveWhisperClient::Result;

namespace {

const QByteArray someChunk = LiveTranscriber::wav(std::vector<int16_t>(1600, 1000));

// Keeps a request's result once it ends, for a request whose client goes before it does.
QCoro::Task<> keepResult(QCoro::Task<Result> request, std::optional<Result>& into)
{
    // `into` is a reference kept across the suspension, so the caller's variable must outlive the
    // request.
    Result result = co_await std::move(request);
    into = std::move(result);
}

class LiveWhisper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::installStandins({"whisper-server"});
        log = test::freshStandinLog();
        // The client and a server made later share this port. A test that changes it must do so
        // before makeServer() and must replace the client as well.
        port = test::freePort();
        client = std::make_unique<LiveWhisperClient>(port);
    }

    void TearDown() override
    {
        if (server)
            server->stop();
    }

    // Creates the server without starting it. The port is read here, and a server from an earlier
    // call is destroyed.
    void makeServer(const QString& modelName, const QStringList& directives)
    {
        server = std::make_unique<LiveWhisperServer>(
            [model = test::writeModel(modelName, directives)] { return model; }, port);
    }

    // Waits for the readiness of the last start.
    std::optional<bool> readiness()
    {
        // No value means that there was no start to wait for or that the wait timed out; false
        // means that the start was decided and failed.
        if (!server->ready())
            return std::nullopt;
        const QFuture<bool> ready = *server->ready();
        if (!test::waitUntil([&] { return ready.isFinished(); }, 25000))
            return std::nullopt;
        // A future can finish without a result, and result() must not be called on such a one; it
        // counts as not ready.
        return ready.resultCount() > 0 && ready.result();
    }

    // Why the last start did not become ready.
    std::string whyNotReady() const { return test::startFailure(server->process(), log); }

    Result transcribe(const QString& prompt = QString(), bool wantLanguages = false)
    {
        // The readiness is fetched anew for each request, so after stop() the client gets an empty
        // optional and sends nothing.
        return test::await(
            client->transcribe(someChunk, prompt, "en", wantLanguages, server->ready()));
    }

    QString log;
    int port = 0;
    std::unique_ptr<LiveWhisperServer> server;
    std::unique_ptr<LiveWhisperClient> client;
};

} // namespace

TEST(LiveWhisperPort, OnePortPerUserInStepsOfTwenty)
{
    const struct
    {
        quint32 uid;
        int port;
    } cases[] = {{0, 8192}, {500, 8192}, {501, 8192}, {502, 8212}, {540, 8972}, {541, 8192}};
    for (const auto& c : cases)
        EXPECT_EQ(LiveWhisperServer::portFor(c.uid), c.port) << c.uid;
}

TEST(LiveWhisperClientText, Cleaned)
{
    const struct
    {
        const char* text;
        const char* cleaned;
    } cases[] = {
        {"[BLANK_AUDIO]", ""},
        {"Well (laughs) that is fine \u266A", "Well that is fine"},
        {"  so\n\tthen [Music] we\u00a0go  ", "so then we go"},
        {"(a)(b) [c]", ""},
        {"an [unclosed bracket", "an [unclosed bracket"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveWhisperClient::cleaned(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.cleaned))
            << c.text;
}

TEST_F(LiveWhisper, StartsWithItsCommandLineAndWaitsForHealth)
{
    makeServer("whisper-base.en.bin", {"health-503 3"});
    server->start();
    EXPECT_EQ(readiness(), true) << whyNotReady();
    EXPECT_FALSE(server->multilingual());

    const auto argv = test::standinLog(log, "argv");
    ASSERT_EQ(argv.size(), 1);
    // The whole list is compared, so a changed, added or reordered option fails here.
    EXPECT_EQ(
        test::argvOf(argv[0]),
        (QStringList{"-m", test::testRoot() + "/whisper-base.en.bin", "--host", "127.0.0.1",
                     "--port", QString::number(port), "-nt", "-bo", "5", "-bs", "5", "-mc", "0"}));
    QList<int> statuses;
    for (const auto& entry : test::standinLog(log, "health"))
        statuses << entry.value("status").toInt();
    // Readiness came with the first 200, and no check was made after it.
    EXPECT_EQ(statuses, (QList<int>{503, 503, 503, 200}));
    EXPECT_EQ(transcribe().text, "w1");
}

TEST_F(LiveWhisper, ARequestWaitsForAServerThatIsStillStarting)
{
    makeServer("whisper-base.en.bin", {"health-503 3"});
    server->start();
    ASSERT_TRUE(server->ready());
    // The event loop has not run since start(), so the readiness is still open when the request
    // below is made.
    ASSERT_FALSE(server->ready()->isFinished());
    // Asked before the server is ready: the request waits, then goes out.
    EXPECT_EQ(transcribe().text, "w1");
    EXPECT_EQ(test::standinLog(log, "inference").size(), 1);

    // After a stop there is no readiness to wait for: nothing is sent.
    server->stop();
    // The server is stopped but still exists, so its ready() can be asked and is empty.
    EXPECT_EQ(transcribe().text, "");
    EXPECT_EQ(test::standinLog(log, "inference").size(), 1);
}

TEST_F(LiveWhisper, AServerEndedDuringAHealthCheckIsNotReady)
{
    makeServer("whisper-base.en.bin", {"health-hang"});
    server->start();
    // Copied out because the server, and its own copy, are destroyed below while the future is
    // still needed.
    const QFuture<bool> ready = *server->ready();
    ASSERT_TRUE(test::waitUntil([&] { return !test::standinLog(log, "health-hang").isEmpty(); }))
        << whyNotReady();
    // The check in flight goes with the server; whoever waits for the readiness is told.
    server.reset();
    // Must be an ASSERT: result() on an unfinished future would block the test.
    ASSERT_TRUE(ready.isFinished());
    EXPECT_FALSE(ready.result());
    // Calls the client directly, since the fixture's transcribe() would use the server that is
    // gone.
    EXPECT_EQ(test::await(client->transcribe(someChunk, "", "en", false, ready)).text, "");
}

TEST_F(LiveWhisper, KeepsItsProcessUntilStopped)
{
    makeServer("whisper-small-q5_1.bin", {});
    server->start();
    ASSERT_EQ(readiness(), true) << whyNotReady();
    EXPECT_TRUE(server->multilingual());
    // Kept to tell the relaunched process from this one.
    const qint64 first = server->process()->processId();

    // A server that died is not relaunched by start(): only a stop forgets it.
    ::kill(pid_t(first), SIGKILL);
    // QProcess learns of the death through the event loop, so start() below must wait until the
    // state has changed.
    ASSERT_TRUE(
        test::waitUntil([&] { return server->process()->state() == QProcess::NotRunning; }));
    server->start();
    EXPECT_NE(server->process(), nullptr);
    EXPECT_EQ(test::standinLog(log, "argv").size(), 1);

    server->stop();
    EXPECT_EQ(server->process(), nullptr);
    EXPECT_FALSE(server->ready().has_value());
    EXPECT_EQ(transcribe().text, "");

    server->start();
    ASSERT_EQ(readiness(), true) << whyNotReady();
    // Read before the stop, after which process() is null.
    const qint64 second = server->process()->processId();
    EXPECT_NE(second, first);
    EXPECT_EQ(test::standinLog(log, "argv").size(), 2);

    // Stopping sends SIGTERM: the stand-in goes away.
    server->stop();
    EXPECT_TRUE(test::waitUntil([&] { return !ProcessInfo::isAlive(second); }));
}

TEST_F(LiveWhisper, HaltingPostCallWorkLeavesItRunning)
{
    makeServer("whisper-base.en.bin", {});
    server->start();
    ASSERT_EQ(readiness(), true) << whyNotReady();
    // Registration is what puts a process within reach of haltAll(); the live server must stay out
    // of it.
    EXPECT_FALSE(BackgroundSubprocesses::isRegistered(server->process()));
    BackgroundSubprocesses::haltAll();
    // Leaves time for a termination to take effect, so the check below does not pass just because
    // it came too early.
    test::waitUntil([] { return false; }, 300);
    // The halt outlives this test's objects and TearDown() does not lift it, so it is lifted here.
    BackgroundSubprocesses::clearHalt();
    EXPECT_EQ(server->process()->state(), QProcess::Running);
    EXPECT_EQ(transcribe().text, "w1");
}

TEST_F(LiveWhisper, FailedLaunchesAreNeverReady)
{
    // No program at all: nothing is kept, so a later start tries again.
    qputenv("QUILLMERE_RESOURCES_DIR", QFile::encodeName(test::testRoot() + "/nowhere"));
    makeServer("whisper-base.en.bin", {});
    server->start();
    EXPECT_EQ(server->process(), nullptr);
    // False and not an empty optional: a launch that failed still leaves a readiness, already
    // decided, for callers to wait on.
    EXPECT_EQ(readiness(), false);
    EXPECT_EQ(transcribe().text, "");

    // The copy from SetUp() is still there and is skipped; what counts is that the variable points
    // to its folder again.
    test::installStandins({"whisper-server"});
    // The same server object starts this time, because the failed launch left no process behind to
    // hold on to.
    server->start();
    EXPECT_EQ(readiness(), true) << whyNotReady();
    server->stop();

    // A server that exits at once.
    makeServer("whisper-base.en.bin", {"exit"});
    server->start();
    EXPECT_EQ(readiness(), false);
    EXPECT_EQ(transcribe().text, "");
    EXPECT_TRUE(test::standinLog(log, "inference").isEmpty());
}

TEST_F(LiveWhisper, AnotherProgramOnThePortNeverGetsTheAudio)
{
    // Some other program holds the port and answers everything with 200.
    QTcpServer squatter;
    // The system picks the port, and the squatter holds it until the test ends.
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost));
    int stolen = 0;
    QObject::connect(&squatter, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = squatter.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            // peek() leaves the bytes in place for readAll(). Health checks are GET requests, so
            // counting POST singles out the ones that carry audio.
            if (socket->peek(5) == "POST ")
                ++stolen;
            socket->readAll();
            // A health check gets a 200 from here as well, so a server that trusted the status
            // alone would call itself ready. The length 12 is that of "stolen words".
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\n"
                          "stolen words");
            socket->disconnectFromHost();
        });
    });
    // The fixture's client was made for the earlier port, so both are replaced, and before
    // makeServer() reads the port.
    port = squatter.serverPort();
    client = std::make_unique<LiveWhisperClient>(port);

    makeServer("whisper-base.en.bin", {});
    server->start();
    EXPECT_EQ(readiness(), false);
    EXPECT_EQ(transcribe().text, "");
    EXPECT_EQ(stolen, 0);
    EXPECT_EQ(test::standinLog(log, "bind-failed").size(), 1);
}

TEST_F(LiveWhisper, StartsOnAPortWhereAnEarlierServersConnectionsLinger)
{
    // An earlier server on the port (the app's last run, or another program) closed its
    // connections first, so they linger in TIME_WAIT for a minute after it has gone.
    {
        // The block ends the listener before the real server starts, leaving just the lingering
        // connection on the port.
        QTcpServer earlier;
        ASSERT_TRUE(earlier.listen(QHostAddress::LocalHost, quint16(port)));
        QTcpSocket caller;
        caller.connectToHost(QHostAddress::LocalHost, quint16(port));
        ASSERT_TRUE(caller.waitForConnected(5000));
        ASSERT_TRUE(test::waitUntil([&] { return earlier.hasPendingConnections(); }, 5000));
        QTcpSocket* accepted = earlier.nextPendingConnection();
        // The side that closes first is the one left in TIME_WAIT, so it has to be the accepted
        // socket, whose local port is the one under test.
        accepted->close();
        // The caller must close its side too, as TIME_WAIT begins after both ends have finished.
        ASSERT_TRUE(test::waitUntil(
            [&] { return caller.state() == QAbstractSocket::UnconnectedState; }, 5000));
        delete accepted;
    }

    makeServer("whisper-base.en.bin", {R"(reply {"text": "still ours"})"});
    server->start();
    // A bind without address reuse would be refused here while the old connection lingers.
    ASSERT_EQ(readiness(), true) << whyNotReady();
    EXPECT_EQ(transcribe().text, "still ours");
}

TEST_F(LiveWhisper, RepliesBecomeResults)
{
    // Replies are used up in order, one per request, so the calls below must stay in the order of
    // this list.
    makeServer(
        "whisper-small-q5_1.bin",
        {R"(reply {"status": 500, "text": "server error"})",
         R"(reply {"text": "hello [BLANK_AUDIO] there", "language_probabilities": null})",
         R"(reply {"text": "hej", "language_probabilities": {"sv": 0.75, "en": 0.25, "x": "y"}})",
         R"(reply {"body": "fffe68656a"})", R"(reply {"body": "5b312c20325d"})",
         R"(reply {"text": "plain answer"})"});
    server->start();
    ASSERT_EQ(readiness(), true) << whyNotReady();

    // The text of an error reply must not pass for a transcription.
    const Result failed = transcribe(QString(), true);
    EXPECT_EQ(failed.text, "");
    EXPECT_TRUE(failed.languages.isEmpty());

    // Missing probabilities do not spoil the answer: its text is still used, and cleaned.
    const Result noLanguages = transcribe(QString(), true);
    EXPECT_EQ(noLanguages.text, "hello there");
    EXPECT_TRUE(noLanguages.languages.isEmpty());

    const Result withLanguages = transcribe(QString(), true);
    EXPECT_EQ(withLanguages.text, "hej");
    // The entry "x" is dropped because its value is not a number. 0.75 and 0.25 are exact in
    // binary, so comparing them for equality works.
    EXPECT_EQ(withLanguages.languages, (QMap<QString, double>{{"sv", 0.75}, {"en", 0.25}}));

    // Asked without languages, so the body is taken as plain text; the next call asks for them and
    // so expects JSON.
    EXPECT_EQ(transcribe().text, "") << "invalid UTF-8";
    EXPECT_EQ(transcribe(QString(), true).text, "") << "not a JSON object";
    // Shows that the failures before it did not block the client's queue.
    EXPECT_EQ(transcribe().text, "plain answer");
}

TEST_F(LiveWhisper, RequestsRunOneAtATimeInOrder)
{
    // The first two replies are slow and the last two are not, so requests sent side by side would
    // finish out of order.
    makeServer("whisper-base.en.bin", {R"(reply {"text": "a1", "delay_ms": 300})",
                                       R"(reply {"text": "b1", "delay_ms": 50})",
                                       R"(reply {"text": "a2"})", R"(reply {"text": "b2"})"});
    server->start();
    ASSERT_EQ(readiness(), true) << whyNotReady();

    // Two callers, each asking twice, all before any answer came back.
    auto a1 = client->transcribe(someChunk, "a1", "en", false, server->ready());
    auto b1 = client->transcribe(someChunk, "b1", "en", false, server->ready());
    auto a2 = client->transcribe(someChunk, "a2", "en", false, server->ready());
    auto b2 = client->transcribe(someChunk, "b2", "en", false, server->ready());
    // The last one is awaited first: by then the other three are done, and their tasks hold the
    // results until asked.
    EXPECT_EQ(test::await(std::move(b2)).text, "b2");
    EXPECT_EQ(test::await(std::move(a1)).text, "a1");
    EXPECT_EQ(test::await(std::move(b1)).text, "b1");
    EXPECT_EQ(test::await(std::move(a2)).text, "a2");

    const auto requests = test::standinLog(log, "inference");
    ASSERT_EQ(requests.size(), 4);
    QStringList prompts;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        prompts << requests[i].value("fields").toObject().value("prompt").toString();
        if (i > 0) {
            // No request arrives before the one ahead of it has finished, which the order of the
            // prompts alone would not prove.
            EXPECT_GE(requests[i].value("arrived").toInteger(),
                      requests[i - 1].value("finished").toInteger());
        }
    }
    EXPECT_EQ(prompts, (QStringList{"a1", "b1", "a2", "b2"}));
}

TEST(LiveWhisperClientLife, AClientEndedWhileItsRequestWaitsSendsNothing)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] { ++connections; });

    // Started but without a result, so the request stays suspended on the readiness.
    QPromise<bool> ready;
    ready.start();
    auto client = std::make_unique<LiveWhisperClient>(listener.serverPort());
    std::optional<Result> result;
    // The returned task is dropped on purpose: a QCoro coroutine goes on without it and writes to
    // `result` when it ends.
    keepResult(client->transcribe(someChunk, "", "en", false, ready.future()), result);
    client.reset();
    // The server becomes ready after the client has gone.
    ready.addResult(true);
    ready.finish();
    // The request must still end after its client has gone, or whoever awaits it would hang.
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->text, "");
    // Waits for the unwanted connection and stops early if it comes; the count below decides.
    test::waitUntil([&] { return connections > 0; }, 300);
    EXPECT_EQ(connections, 0);
}

TEST(LiveWhisperClientBody, ExactMultipartRequest)
{
    // A raw listener shows the bytes exactly as they went out.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QList<QByteArray> requests;
    QByteArray pending;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = listener.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            // A request can arrive in several pieces, so bytes are gathered until the headers and
            // then the whole body are there.
            pending += socket->readAll();
            const qsizetype headerEnd = pending.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const QByteArray lengthKey = "content-length: ";
            // Header names may come in either case. Lowering the case keeps the length, so the
            // position also fits `pending`.
            const qsizetype at = pending.toLower().indexOf(lengthKey);
            const qsizetype length =
                pending
                    .mid(at + lengthKey.size(), pending.indexOf("\r\n", at) - at - lengthKey.size())
                    .toLongLong();
            // The 4 is the blank line "\r\n\r\n" between headers and body.
            if (pending.size() < headerEnd + 4 + length)
                return;
            requests.append(pending.left(headerEnd + 4 + length));
            // Bytes beyond this request stay for the next one.
            pending.remove(0, headerEnd + 4 + length);
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 35\r\n\r\n"
                "[BLANK_AUDIO] hello (laughs) world ");
        });
    });

    // A readiness that is already true, so requests go out without a server process.
    QPromise<bool> promise;
    promise.start();
    promise.addResult(true);
    promise.finish();
    LiveWhisperClient client(listener.serverPort());
    const QByteArray wav = LiveTranscriber::wav({1, -2, 3});
    // The listener sends the same plain text both times. Asked for languages, the client expects a
    // JSON object and gives no text; asked without, it cleans the text to "hello world".
    EXPECT_EQ(test::await(client.transcribe(wav, "", "sv", true, promise.future())).text, "");
    EXPECT_EQ(
        test::await(client.transcribe(wav, "earlier words", "en", false, promise.future())).text,
        "hello world");
    ASSERT_EQ(requests.size(), 2);

    // The header is matched without regard to case, which lets lower-case digits through as well;
    // the comparison with toUpper() below is what demands capitals.
    const QRegularExpression boundaryHeader(
        "\r\ncontent-type: multipart/form-data; boundary=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
        "[0-9A-F]{4}-[0-9A-F]{12})\r\n",
        QRegularExpression::CaseInsensitiveOption);
    // B stands for the boundary, which differs from request to request. The first request has an
    // empty prompt and so no prompt part at all.
    const struct
    {
        QByteArray fields;
    } expected[] = {
        {"Content-Disposition: form-data; name=\"response_format\"\r\n\r\nverbose_json\r\n--B\r\n"
         "Content-Disposition: form-data; name=\"language\"\r\n\r\nsv\r\n"},
        {"Content-Disposition: form-data; name=\"response_format\"\r\n\r\ntext\r\n--B\r\n"
         "Content-Disposition: form-data; name=\"language\"\r\n\r\nen\r\n--B\r\n"
         "Content-Disposition: form-data; name=\"prompt\"\r\n\r\nearlier words\r\n"},
    };
    for (int i = 0; i < 2; ++i) {
        const QByteArray& request = requests[i];
        EXPECT_TRUE(request.startsWith("POST /inference HTTP/1.1\r\n"));
        // Latin-1 maps each byte to one character, so the binary audio in the body cannot upset
        // the match.
        const auto match = boundaryHeader.match(QString::fromLatin1(request));
        ASSERT_TRUE(match.hasMatch()) << request.left(400).constData();
        const QByteArray boundary = match.captured(1).toLatin1();
        EXPECT_EQ(boundary, boundary.toUpper());
        QByteArray body = "--B\r\nContent-Disposition: form-data; name=\"file\"; "
                          "filename=\"chunk.wav\"\r\nContent-Type: audio/wav\r\n\r\n" +
                          wav + "\r\n--B\r\n" + expected[i].fields + "--B--\r\n";
        // Also turns the closing "--B--" into the boundary with its two final dashes.
        body.replace("--B", "--" + boundary);
        EXPECT_EQ(request.mid(request.indexOf("\r\n\r\n") + 4), body);
    }
}
