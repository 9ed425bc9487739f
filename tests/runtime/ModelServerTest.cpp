#include "runtime/ModelServer.h"

#include "platform/HttpClient.h"
#include "platform/ProcessInfo.h"
#include "runtime/ProcessLaunchError.h"
#include "support/Await.h"
#include "support/LoopbackHttpServer.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace quillmere;
using Kind = ModelServer::RuntimeError::Kind;
using namespace std::chrono_literals;

namespace {

class ModelServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::installStandins({QStringLiteral("llama-server")});
        modelPath = test::testRoot() + QStringLiteral("/model.gguf");
        QFile model(modelPath);
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        // The static counter outlives the fixture object, which is rebuilt for each test. It gives
        // each test its own log, so counts of "start" and "request" entries don't include those of
        // another test.
        logPath = test::testRoot() + QStringLiteral("/llama-%1.log").arg(++counter);
        qputenv("LLAMA_STANDIN_LOG", QFile::encodeName(logPath));
        port = test::freePort();
    }
    void TearDown() override
    {
        for (const char* name :
             {"LLAMA_STANDIN_READY_AFTER_MS", "LLAMA_STANDIN_NEVER_READY",
              "LLAMA_STANDIN_EXIT_AT_ONCE", "LLAMA_STANDIN_HEALTH_HANGS", "LLAMA_STANDIN_LOG"})
            qunsetenv(name);
    }

    // Reads the file afresh on each call, so it can be polled while the server runs, as the clocks
    // of the timeout tests do. A line that isn't a JSON object has no event name and is passed
    // over.
    QList<QJsonObject> log(const char* event) const
    {
        QList<QJsonObject> lines;
        for (const QString& line : test::readLogLines(logPath)) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (object.value("event").toString() == QLatin1String(event))
                lines << object;
        }
        return lines;
    }

    Kind startFailure(ModelServer& server, double timeout)
    {
        try {
            test::await(server.start(timeout));
        } catch (const ModelServer::RuntimeError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "start succeeded";
        // Reached only after the failure has been recorded, so the test fails even if the caller
        // expects this very kind.
        return Kind::serverNeverBecameReady;
    }

    static int counter;
    QString modelPath;
    QString logPath;
    int port = 0;
};

int ModelServerTest::counter = 0;

bool gone(qint64 pid)
{
    // Allows up to five seconds, because a process that was told to stop may stay alive for a
    // moment.
    return test::waitUntil([pid] { return !ProcessInfo::isAlive(pid); }, 5000);
}

} // namespace

TEST_F(ModelServerTest, PollsThroughLoadingUntilReadyWithTheRealCommandLine)
{
    // The 800 ms of loading make the early checks answer 503, which start() has to take as "not
    // yet" rather than as a failure.
    qputenv("LLAMA_STANDIN_READY_AFTER_MS", "800");
    ModelServer server(port, modelPath, ModelServer::rerankArgs());
    test::await(server.start(20));
    ASSERT_TRUE(server.isRunning());
    // Noted while the server runs, because process() is null after terminate().
    const qint64 pid = server.process()->processId();

    const auto starts = log("start");
    ASSERT_EQ(starts.size(), 1);
    QStringList argv;
    for (const auto& arg : starts[0].value("argv").toArray())
        argv << arg.toString();
    // The whole list is compared, so the order counts and the caller's extra arguments have to
    // come last.
    EXPECT_EQ(argv, QStringList({"-m", modelPath, "--port", QString::number(port), "-ngl", "99"}) +
                        ModelServer::rerankArgs());

    const auto checks = log("request");
    ASSERT_GE(checks.size(), 2);
    EXPECT_EQ(checks.first().value("status").toInt(), 503);
    EXPECT_EQ(checks.last().value("status").toInt(), 200);
    for (const auto& check : checks)
        EXPECT_EQ(check.value("path").toString(), "/health");

    // Running: a second start launches nothing.
    test::await(server.start(20));
    EXPECT_EQ(log("start").size(), 1);

    server.terminate();
    EXPECT_EQ(server.process(), nullptr);
    EXPECT_TRUE(gone(pid));
}

TEST_F(ModelServerTest, StartFailuresCarryTheirSentences)
{
    const struct
    {
        Kind kind;
        const char* text;
    } cases[] = {
        {Kind::serverNeverBecameReady,
         "Quillmere's AI model didn't start in time. Try again in a moment; if it keeps "
         "happening, quit and reopen Quillmere."},
        {Kind::modelMissing, "Quillmere's AI models are still downloading. This works as soon as "
                             "the download is done."},
        {Kind::portInUse, "Quillmere couldn't start its AI model because another program is using "
                          "its connection. Quit and reopen Quillmere."},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ModelServer::RuntimeError(c.kind).what(), c.text);

    // The crashed flag decides whether the number is worded as an exit code or a signal. An empty
    // line drops the colon with it: 9 with a crash gives "(signal 9)." and nothing more.
    const struct
    {
        int exitCode;
        bool crashed;
        const char* line;
        const char* text;
    } stopped[] = {
        {1, false, "error: cannot bind 127.0.0.1:8191",
         "llama-server stopped at start (exit code 1): error: cannot bind 127.0.0.1:8191."},
        {2, false, "invalid argument: --rerank.", // its own full stop is not doubled
         "llama-server stopped at start (exit code 2): invalid argument: --rerank."},
        {9, true, "", "llama-server stopped at start (signal 9)."},
    };
    for (const auto& c : stopped) {
        const auto error = ModelServer::RuntimeError::stoppedAtStart("llama-server", c.exitCode,
                                                                     c.crashed, c.line);
        EXPECT_EQ(error.kind(), Kind::stoppedAtStart);
        EXPECT_STREQ(error.what(), c.text);
    }
}

TEST(ModelServerErrorOutput, TheLastLineIsTheOneThatSaysWhy)
{
    // The last line that isn't blank wins, after colour sequences are removed and runs of spaces
    // become one. Output with no such line gives an empty string.
    const struct
    {
        QByteArray output;
        QString line;
    } cases[] = {
        {"loading model\nerror: failed to load model\n\n  \n", "error: failed to load model"},
        {"\x1b[31merror:\x1b[0m   out of   memory\r\n", "error: out of memory"},
        {"no line feed at the end", "no line feed at the end"},
        {"\n \n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelServer::lastErrorLine(c.output), c.line) << c.output.constData();

    // The limit of 300 characters includes the ellipsis, so at most 299 of the 1000 remain.
    const QString line = ModelServer::lastErrorLine(QByteArray(1000, 'x'));
    EXPECT_EQ(line.size(), 300);
    EXPECT_TRUE(line.endsWith(QChar(0x2026)));
}

TEST_F(ModelServerTest, ProgramThatExitsAtStartSaysWhyInItsOwnWords)
{
    qputenv("LLAMA_STANDIN_EXIT_AT_ONCE", "3");
    ModelServer server(port, modelPath, {});
    // A generous deadline: only the exit check can end the start. Nothing holds the port, so it
    // is not blamed on another program.
    try {
        test::await(server.start(60));
        ADD_FAILURE() << "start succeeded";
    } catch (const ModelServer::RuntimeError& error) {
        EXPECT_EQ(error.kind(), Kind::stoppedAtStart);
        EXPECT_STREQ(error.what(),
                     "llama-server stopped at start (exit code 3): error: told to exit at start.");
    }
    EXPECT_EQ(server.process(), nullptr);
    EXPECT_EQ(log("start").size(), 1);
}

TEST_F(ModelServerTest, NeverReadyIsTerminatedAfterTheTimeout)
{
    qputenv("LLAMA_STANDIN_NEVER_READY", "1");
    ModelServer server(port, modelPath, {});
    // The deadline passes once the server has answered two checks, however slow the machine.
    const auto begin = ModelServer::Clock::now();
    // Time stands still until the log holds two checks and then jumps an hour, past the one-second
    // limit. A slow machine therefore can't reach the deadline early.
    server.setClock([&] { return log("request").size() >= 2 ? begin + 1h : begin; });
    EXPECT_EQ(startFailure(server, 1), Kind::serverNeverBecameReady);
    EXPECT_EQ(server.process(), nullptr);
    const auto starts = log("start");
    ASSERT_EQ(starts.size(), 1);
    // The process object is gone by now, so the id comes from the entry that the child wrote at
    // its start.
    EXPECT_TRUE(gone(starts[0].value("pid").toInteger()));
    EXPECT_GE(log("request").size(), 2);
}

TEST_F(ModelServerTest, HealthCheckThatNeverAnswersEndsAtTheDeadline)
{
    qputenv("LLAMA_STANDIN_HEALTH_HANGS", "1");
    ModelServer server(port, modelPath, {});
    // The deadline passes once a check hangs: that check must give up by itself.
    const auto begin = ModelServer::Clock::now();
    server.setClock([&] { return log("health-hang").isEmpty() ? begin : begin + 1h; });
    // Measures real time, because the injected clock jumps and can't show how long the start took.
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(startFailure(server, 2), Kind::serverNeverBecameReady);
    // Without a limit of its own the hung check would last the HTTP client's 60 seconds.
    EXPECT_LT(elapsed.elapsed(), HttpClient::transferTimeoutMs / 2);
    EXPECT_EQ(server.process(), nullptr);
    const auto starts = log("start");
    ASSERT_EQ(starts.size(), 1);
    EXPECT_TRUE(gone(starts[0].value("pid").toInteger()));
}

TEST_F(ModelServerTest, MissingModelLaunchesNothing)
{
    ModelServer server(port, modelPath + ".absent", {});
    // The model is looked for before the launch, which is why the log must hold no start entry.
    EXPECT_EQ(startFailure(server, 5), Kind::modelMissing);
    EXPECT_EQ(server.process(), nullptr);
    EXPECT_TRUE(log("start").isEmpty());
}

TEST_F(ModelServerTest, AProgramThatCannotBeLaunchedIsNamedWithItsFolder)
{
    const QString absent = test::testRoot() + "/no-runtime";
    const QString unusable = test::testRoot() + "/unusable-runtime";
    QDir().mkpath(unusable + "/bin");
    QFile program(unusable + "/bin/llama-server");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    // Leaves the file without execute permission: it exists but can't be run, which has to be told
    // apart from a missing program.
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const struct
    {
        QString runtime;
        QString text;
    } cases[] = {
        {absent, "The program llama-server was not found in " + absent + "/bin."},
        {unusable, "The program llama-server in " + unusable + "/bin is not executable."},
    };
    const auto restore =
        qScopeGuard([] { test::installStandins({QStringLiteral("llama-server")}); });
    for (const auto& c : cases) {
        qputenv("QUILLMERE_RESOURCES_DIR", QFile::encodeName(c.runtime));
        ModelServer server(port, modelPath, {});
        try {
            test::await(server.start(5));
            ADD_FAILURE() << "start succeeded";
        } catch (const ProcessLaunchError& error) {
            EXPECT_EQ(error.message(), c.text);
        }
        EXPECT_EQ(server.process(), nullptr);
    }
}

TEST_F(ModelServerTest, AnotherProgramOnThePortIsLeftAloneAndTheStartFails)
{
    // A foreign server that even answers the health check: it must not count as ready.
    test::LoopbackHttpServer foreign;
    foreign.server().Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    foreign.start();
    // The foreign server runs inside this test process, so stopping the process that holds its
    // port would end the test run itself.
    test::await(ModelServer::killAnyProcessListening(foreign.port()));
    ModelServer server(foreign.port(), modelPath, {});
    EXPECT_EQ(startFailure(server, 20), Kind::portInUse);

    httplib::Client client("127.0.0.1", foreign.port());
    // Asks the foreign server directly, to show that neither the clean-up call nor the failed
    // start brought it down.
    const auto answer = client.Get("/health");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

TEST_F(ModelServerTest, OurOwnStaleServerIsStoppedBeforeTheNextStart)
{
    qint64 stalePid = 0;
    {
        ModelServer stale(port, modelPath, {});
        test::await(stale.start(20));
        stalePid = stale.process()->processId();
    } // released, not stopped
    ASSERT_TRUE(ProcessInfo::isAlive(stalePid));

    // The same program started from outside our auxiliary-program directory is not ours.
    QProcess outsider;
    const int outsiderPort = test::freePort();
    outsider.start(test::standinPath("llama-server"),
                   {"-m", modelPath, "--port", QString::number(outsiderPort)});
    ASSERT_TRUE(outsider.waitForStarted());
    // Without this wait the call below might find nobody on the port, and the outsider's survival
    // would prove nothing.
    ASSERT_TRUE(test::waitUntil(
        [&] { return ProcessInfo::listensOn(outsider.processId(), outsiderPort); }));
    test::await(ModelServer::killAnyProcessListening(outsiderPort));
    EXPECT_EQ(outsider.state(), QProcess::Running);
    outsider.terminate();
    outsider.waitForFinished();

    test::await(ModelServer::killAnyProcessListening(port));
    // It waited for the old server to go, so a fresh start binds the port itself.
    EXPECT_TRUE(test::waitUntil([&] { return !ProcessInfo::isAlive(stalePid); }, 100));
    ModelServer fresh(port, modelPath, {});
    test::await(fresh.start(20));
    EXPECT_TRUE(fresh.isRunning());
    // A different id shows that a new process was launched and the old one not taken over.
    EXPECT_NE(fresh.process()->processId(), stalePid);
    fresh.terminate();
}

TEST(ModelServerPorts, PerUserBlocks)
{
    // From 501 on, each user id moves the port up by 20, and the pattern repeats after 40 ids;
    // lower ids get the base port. For 1000: 499 modulo 40 is 19, times 20 is 380, so 8190 becomes
    // 8570.
    const struct
    {
        quint32 uid;
        int port;
    } cases[] = {{0, 8190},   {500, 8190}, {501, 8190}, {502, 8210},
                 {540, 8970}, {541, 8190}, {1000, 8570}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(ModelServer::portFor(ModelServer::answerBasePort, c.uid), c.port);
    }
    // The same offset applies to the other base port, so one user's two servers stay three ports
    // apart.
    EXPECT_EQ(ModelServer::portFor(ModelServer::rerankBasePort, 1000), 8573);
}

TEST(ModelServerLsof, ParsesOneProcessIdPerLine)
{
    // Blank lines, surrounding spaces and text are tolerated, and ids that aren't positive are
    // dropped. 4294967297 is 2 to the power of 32 plus 1: cut to 32 bits it would pass for process
    // 1, so it has to be rejected.
    const struct
    {
        const char* output;
        std::vector<qint64> pids;
    } cases[] = {
        {"123\n\n  456 \n", {123, 456}},
        {"", {}},
        {"lsof: no such port\n", {}},
        {"0\n-5\n4294967297\n77\n", {77}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(ModelServer::parseProcessIds(c.output), c.pids);
    }
}
