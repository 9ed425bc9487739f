#include "runtime/OnDemandModelServer.h"

#include "platform/ProcessInfo.h"
#include "support/Await.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

class OnDemandModelServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::installStandins({QStringLiteral("llama-server")});
        for (const char* name : {"a.gguf", "b.gguf"}) {
            QFile model(test::testRoot() + "/" + name);
            ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        }
        logPath = test::testRoot() + QStringLiteral("/llama-%1.log").arg(++counter);
        qputenv("LLAMA_STANDIN_LOG", QFile::encodeName(logPath));
        port = test::freePort();
    }
    void TearDown() override
    {
        qunsetenv("LLAMA_STANDIN_READY_AFTER_MS");
        qunsetenv("LLAMA_STANDIN_NEVER_READY");
        qunsetenv("LLAMA_STANDIN_LOG");
    }

    std::shared_ptr<ModelServer> model(const char* name) const
    {
        return std::make_shared<ModelServer>(port, test::testRoot() + "/" + name, QStringList{});
    }
    std::unique_ptr<OnDemandModelServer> onDemand(const char* name, bool hold = false,
                                                  bool verdictFirst = false) const
    {
        auto server = std::make_unique<OnDemandModelServer>(model(name), verdictFirst, hold);
        server->setIdleDelay(400ms);
        server->setStartTimeout(20);
        return server;
    }
    // The model files of the llama-servers launched so far, in order.
    QStringList launchedModels() const
    {
        QStringList models;
        for (const QString& line : test::readLogLines(logPath)) {
            const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (object.value("event") == QLatin1String("start"))
                models << object.value("argv").toArray().at(1).toString().section('/', -1);
        }
        return models;
    }
    static qint64 pidOf(const OnDemandModelServer& server)
    {
        return server.server()->process() ? server.server()->process()->processId() : 0;
    }
    static bool stops(const OnDemandModelServer& server, int withinMs = 5000)
    {
        return test::waitUntil([&] { return !server.server()->isRunning(); }, withinMs);
    }
    static void idle(int ms)
    {
        test::waitUntil([] { return false; }, ms);
    }

    static int counter;
    QString logPath;
    int port = 0;
};

int OnDemandModelServerTest::counter = 0;

template <typename Error> bool throwsDuring(QCoro::Task<ModelServerLease>&& task)
{
    try {
        test::await(std::move(task));
    } catch (const Error&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

} // namespace

TEST_F(OnDemandModelServerTest, ConcurrentAcquiresShareOneStart)
{
    qputenv("LLAMA_STANDIN_READY_AFTER_MS", "500");
    auto server = onDemand("a.gguf");
    auto first = server->acquire();
    auto second = server->acquire();
    EXPECT_TRUE(server->isStarting());
    ModelServerLease firstUse = test::await(std::move(first));
    ModelServerLease secondUse = test::await(std::move(second));
    EXPECT_EQ(server->activeUses(), 2);
    EXPECT_FALSE(server->isStarting());
    EXPECT_TRUE(server->server()->isRunning());
    EXPECT_EQ(launchedModels(), QStringList{"a.gguf"});
    EXPECT_EQ(firstUse.port(), port);

    // Running: a third user joins without a launch.
    ModelServerLease thirdUse = test::await(server->acquire());
    EXPECT_EQ(launchedModels().size(), 1);
    EXPECT_EQ(server->activeUses(), 3);
    // A moved lease gives its use back once, from wherever it ends up. The lease promises what
    // a moved-from one holds (nothing), so it is looked at here.
    ModelServerLease moved = std::move(thirdUse);
    EXPECT_TRUE(moved);
    EXPECT_EQ(moved.port(), port);
    // NOLINTBEGIN(bugprone-use-after-move)
    EXPECT_FALSE(thirdUse);
    EXPECT_EQ(thirdUse.port(), 0);
    thirdUse.reset();
    // NOLINTEND(bugprone-use-after-move)
    EXPECT_EQ(server->activeUses(), 3);
    moved.reset();
    moved.reset();
    EXPECT_EQ(server->activeUses(), 2);
    firstUse = std::move(secondUse); // the use it held is given back
    EXPECT_EQ(server->activeUses(), 1);
    firstUse.reset();
    EXPECT_EQ(server->activeUses(), 0);
    server->stop();
}

TEST_F(OnDemandModelServerTest, StopsWhenIdleUnlessAcquiredAgainBeforeTheDelay)
{
    auto server = onDemand("a.gguf");
    server->setIdleDelay(1500ms);
    test::await(server->acquire()); // the lease ends at once
    const qint64 pid = pidOf(*server);
    idle(800);
    test::await(server->acquire()); // cancels the pending stop
    idle(800);
    // 1.6 s after the first release, yet only 0.8 s after the last one.
    EXPECT_TRUE(server->server()->isRunning());
    EXPECT_TRUE(stops(*server));
    EXPECT_TRUE(test::waitUntil([pid] { return !ProcessInfo::isAlive(pid); }));
    EXPECT_EQ(launchedModels().size(), 1);

    // The next use starts it again.
    test::await(server->acquire());
    EXPECT_EQ(launchedModels().size(), 2);
    server->stop();
}

TEST_F(OnDemandModelServerTest, HeldThroughAMeetingThenStopsAfterTheDelay)
{
    auto server = onDemand("a.gguf", /*hold*/ true);
    server->setMeetingActive(true);
    server->preload();
    ASSERT_TRUE(
        test::waitUntil([&] { return server->server()->isRunning() && !server->isStarting(); }));
    EXPECT_EQ(server->activeUses(), 0);
    test::await(server->acquire());
    idle(900);
    EXPECT_TRUE(server->server()->isRunning());

    server->setIdleDelay(1000ms);
    server->setMeetingActive(false);
    server->scheduleIdleStop();
    idle(300);
    EXPECT_TRUE(server->server()->isRunning());
    EXPECT_TRUE(stops(*server));
}

TEST_F(OnDemandModelServerTest, SwitchIsImmediateWhenIdleAndDeferredWhileInUse)
{
    auto server = onDemand("a.gguf", false, /*verdictFirst*/ false);
    test::await(server->acquire());
    ASSERT_TRUE(server->server()->isRunning());
    const qint64 oldPid = pidOf(*server);

    // Idle and running: terminated at once, the replacement swapped in.
    server->switchModel(model("b.gguf"), true);
    EXPECT_TRUE(server->verdictFirst());
    EXPECT_EQ(server->server()->modelPath().section('/', -1), "b.gguf");
    EXPECT_TRUE(test::waitUntil([oldPid] { return !ProcessInfo::isAlive(oldPid); }));
    ModelServerLease firstUse = test::await(server->acquire());
    EXPECT_EQ(launchedModels(), QStringList({"a.gguf", "b.gguf"}));

    // In use: the switch waits; the current flag holds while the server runs.
    server->switchModel(model("a.gguf"), false);
    EXPECT_TRUE(server->verdictFirst());
    EXPECT_EQ(server->server()->modelPath().section('/', -1), "b.gguf");
    // Once the server is down and the switch still pending, the pending flag shows.
    const qint64 pid = pidOf(*server);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(stops(*server));
    EXPECT_FALSE(server->verdictFirst());
    // The next start swaps it in.
    ModelServerLease secondUse = test::await(server->acquire());
    EXPECT_EQ(launchedModels(), QStringList({"a.gguf", "b.gguf", "a.gguf"}));
    EXPECT_EQ(server->activeUses(), 2);
    server->stop();
}

TEST_F(OnDemandModelServerTest, FailedStartReachesEveryWaiterAndRestoresUses)
{
    auto server = std::make_unique<OnDemandModelServer>(model("absent.gguf"), false, false);
    server->setIdleDelay(400ms);
    auto first = server->acquire();
    auto second = server->acquire();
    EXPECT_TRUE(throwsDuring<ModelServer::RuntimeError>(std::move(first)));
    EXPECT_TRUE(throwsDuring<ModelServer::RuntimeError>(std::move(second)));
    EXPECT_EQ(server->activeUses(), 0);
    EXPECT_FALSE(server->isStarting());

    qputenv("LLAMA_STANDIN_NEVER_READY", "1");
    auto slow = onDemand("a.gguf");
    slow->setStartTimeout(1);
    // Time moves on (an hour a look) only once the program has logged the launch awaited, so a
    // loaded machine that is slow to start it still sees each launch before its deadline ends it.
    qsizetype launchesAwaited = 1;
    ModelServer::Clock::time_point now = ModelServer::Clock::now();
    slow->server()->setClock([&] {
        if (launchedModels().size() >= launchesAwaited)
            now += 1h;
        return now;
    });
    EXPECT_TRUE(throwsDuring<ModelServer::RuntimeError>(slow->acquire()));
    EXPECT_EQ(slow->activeUses(), 0);
    launchesAwaited = 2;
    auto again = slow->acquire();
    auto joined = slow->acquire();
    EXPECT_TRUE(throwsDuring<ModelServer::RuntimeError>(std::move(again)));
    EXPECT_TRUE(throwsDuring<ModelServer::RuntimeError>(std::move(joined)));
    EXPECT_EQ(slow->activeUses(), 0);
    EXPECT_EQ(launchedModels().size(), 2);
    EXPECT_FALSE(slow->server()->isRunning());
}

TEST_F(OnDemandModelServerTest, StopDuringAStartFailsItsWaiters)
{
    qputenv("LLAMA_STANDIN_NEVER_READY", "1");
    auto server = onDemand("a.gguf");
    auto first = server->acquire();
    auto second = server->acquire();
    ASSERT_TRUE(test::waitUntil([&] { return pidOf(*server) != 0; }));
    const qint64 pid = pidOf(*server);
    server->stop();
    // Ended by the stop itself, not by a later turn of an event loop that may never come.
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    EXPECT_TRUE(throwsDuring<ModelServer::Cancelled>(std::move(first)));
    EXPECT_TRUE(throwsDuring<ModelServer::Cancelled>(std::move(second)));
    EXPECT_EQ(server->activeUses(), 0);
    EXPECT_FALSE(server->isStarting());
    EXPECT_TRUE(test::waitUntil([pid] { return !ProcessInfo::isAlive(pid); }));
}

TEST_F(OnDemandModelServerTest, GoingDuringAStartEndsItsWaitersAndItsServer)
{
    qputenv("LLAMA_STANDIN_NEVER_READY", "1");
    for (const bool launched : {false, true}) {
        SCOPED_TRACE(launched ? "while its health is checked" : "while its port is freed");
        auto server = onDemand("a.gguf");
        auto waiting = server->acquire();
        if (launched) {
            ASSERT_TRUE(test::waitUntil([&] { return pidOf(*server) != 0; }));
        }
        const qint64 pid = pidOf(*server);
        server.reset();
        EXPECT_TRUE(waiting.isReady());
        EXPECT_TRUE(throwsDuring<ModelServer::Cancelled>(std::move(waiting)));
        // The start ends too, and what it launched with it, long before its 20 s deadline.
        if (launched) {
            EXPECT_TRUE(test::waitUntil([pid] { return !ProcessInfo::isAlive(pid); }));
        } else {
            idle(300);
            EXPECT_TRUE(launchedModels().isEmpty()) << "nothing is left to launch later";
        }
    }
}

TEST_F(OnDemandModelServerTest, LeaseEndsOnTheServersThreadAndMayOutliveTheServer)
{
    auto server = onDemand("a.gguf");
    ModelServerLease elsewhere = test::await(server->acquire());
    ModelServerLease late = test::await(server->acquire());
    EXPECT_EQ(server->activeUses(), 2);

    // Ended on a worker thread: the count drops on the server's own thread.
    std::thread([lease = std::move(elsewhere)]() mutable { lease.reset(); }).join();
    EXPECT_EQ(server->activeUses(), 2);
    EXPECT_TRUE(test::waitUntil([&] { return server->activeUses() == 1; }));

    // A lease that ends after its server is gone gives back nothing.
    server->stop();
    server.reset();
    EXPECT_FALSE(late);
    late.reset();
}
