/*
 * Drives PostCallProcessor through its public calls and checks the order, outcome and cleanup of
 * its meetings. The fixture swaps in a fake pipeline and an activity token that counts its own
 * end, and records each sessionUpdated signal together with whether the recording folder still
 * existed at that moment. A test creates meetings with real folders on disk, enqueues them, lets
 * the event loop run through test::waitUntil and then compares the recorded lists. The halt on
 * background programs is shared by the whole process, so the fixture clears it after each test.
 */
#include "postcall/PostCallProcessor.h"

#include "platform/AppPaths.h"
#include "platform/StoppableSleep.h"
#include "runtime/BackgroundSubprocesses.h"
#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"
#include "support/TestEnvironment.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace quillmere;
using namespace std::chrono_literals;
using Kind = CallSession::Status::Kind;

namespace {

// Stands in for the pipeline: finishes each meeting as told, or holds it until released or
// stopped.
struct FakePipeline
{
    // Gets one entry per run, so a meeting that is stopped and run again appears twice.
    QList<QUuid> started;
    QStringList models;
    std::map<QUuid, QString> failures; // meetings that end failed, with their message
    // Null by default, which matches no meeting here because each gets a freshly created id.
    QUuid throwing;                    // a meeting whose run throws
    // With `hold` set, a run waits until `released` or a stop. `released` stays set, so later runs
    // pass straight through.
    bool hold = false;
    bool released = false;

    // A coroutine: the session, model and stop token are taken by value so that they live in its
    // frame across each suspension. The server is ignored.
    QCoro::Task<std::optional<CallSession>> run(CallSession session, QString model, QString,
                                                OnDemandModelServer&, std::stop_token stop)
    {
        started.append(session.id);
        models.append(model);
        // Polls every 5 ms, so a stop or a release is noticed within about one tick of the event
        // loop's timer.
        while (hold && !released && !stop.stop_requested()) {
            auto waiting = QCoro::sleepFor(5ms);
            co_await std::move(waiting);
        }
        // Checked after the loop, so a stop wins even when the run was released too. The empty
        // result means "not finished", as opposed to a failed status.
        if (stop.stop_requested())
            co_return std::nullopt;
        if (session.id == throwing)
            throw std::runtime_error("Out of memory.");
        const auto failure = failures.find(session.id);
        session.status = failure == failures.end() ? CallSession::Status::done()
                                                   : CallSession::Status::failed(failure->second);
        session.title = "processed";
        co_return session;
    }
};

// The destructor is what ends an activity, so the count shows how many tokens the processor has
// let go.
struct CountingToken final : ActivityToken
{
    explicit CountingToken(int& ended) : ended(ended) {}
    ~CountingToken() override { ++ended; }
    int& ended;
};

struct Event
{
    QUuid id;
    Kind kind;
    // Lets a test compare the whole recorded list at once, order included.
    friend bool operator==(const Event&, const Event&) = default;
};

// Used by GoogleTest when a comparison fails. The five characters are the opening brace and the
// first four hex digits of the id.
std::ostream& operator<<(std::ostream& out, const Event& event)
{
    return out << event.id.toString().left(5).toStdString() << ':' << int(event.kind);
}

class PostCallProcessorTest : public ::testing::Test
{
protected:
    // The server is only there to satisfy the constructor: the fake pipeline ignores it, so the
    // model path need not exist.
    PostCallProcessorTest()
        : gen(std::make_shared<ModelServer>(test::freePort(), "/nowhere.gguf", QStringList{}),
              false, false),
          processor("primary.bin", "fallback.bin", gen)
    {
        // Passes everything on by value, so the task that is returned owns its arguments and does
        // not depend on this lambda's parameters.
        processor.setPipeline([this](CallSession s, QString m, QString f, OnDemandModelServer& g,
                                     std::stop_token stop) {
            return pipeline.run(std::move(s), std::move(m), std::move(f), g, std::move(stop));
        });
        processor.setActivityStarter([this](const QString& reason) {
            reasons.append(reason);
            return std::make_unique<CountingToken>(activitiesEnded);
        });
        QObject::connect(
            &processor, &PostCallProcessor::sessionUpdated, [this](const CallSession& session) {
                // Runs directly inside the signal, so the folder check below sees the disk as it
                // is at the moment of the report, before any later cleanup.
                events.append({session.id, session.status.kind()});
                if (session.status.kind() == Kind::done || session.status.kind() == Kind::failed)
                    folderExistedWhenReported.append(
                        QDir(session.sessionDirectory.toLocalFile()).exists());
            });
    }
    // A test that leaves a call live would otherwise keep the halt in place for the tests after
    // it.
    ~PostCallProcessorTest() override { BackgroundSubprocesses::clearHalt(); }

    // A meeting with a recording folder in the session-recordings folder.
    static CallSession meeting()
    {
        CallSession session;
        session.id = QUuid::createUuid();
        session.status = CallSession::Status::recording();
        // The folder is named after the id in upper case without braces.
        const QString folder = AppPaths::path("session-recordings/") +
                               session.id.toString(QUuid::WithoutBraces).toUpper();
        QDir().mkpath(folder);
        // Opening for writing creates an empty file, so deleting the folder has to deal with
        // content. The temporary closes it at once.
        QFile(folder + "/you.wav").open(QIODevice::WriteOnly);
        session.sessionDirectory = QUrl::fromLocalFile(folder);
        return session;
    }
    static bool folderExists(const CallSession& session)
    {
        return QDir(session.sessionDirectory.toLocalFile()).exists();
    }
    // True only says that no job is running. Meetings may still be queued, held back by a call or
    // by missing models.
    bool idle(int timeoutMs = 5000)
    {
        return test::waitUntil([&] { return !processor.isProcessing(); }, timeoutMs);
    }
    // Whether the process registry lets a program start.
    static bool launchesAllowed()
    {
        // Tries a real launch, since the halt shows itself as an exception from launch().
        QProcess process;
        process.setProgram("/bin/true");
        try {
            BackgroundSubprocesses::launch(&process);
        } catch (const BackgroundSubprocesses::HaltedError&) {
            return false;
        }
        // The process is a local, so it must have exited and been reported as finished before it
        // goes out of scope.
        process.waitForFinished();
        BackgroundSubprocesses::finished(&process);
        return true;
    }

    // Declared before `processor` and so destroyed after it: the processor is given this server,
    // and its pipeline callback reaches into `pipeline`.
    OnDemandModelServer gen;
    FakePipeline pipeline;
    PostCallProcessor processor;
    QList<Event> events;
    QList<bool> folderExistedWhenReported;
    QStringList reasons;
    int activitiesEnded = 0;
};

} // namespace

TEST_F(PostCallProcessorTest, ProcessesMeetingsInOrderAndReportsEachChange)
{
    // Two meetings are enough to tell the running one from a queued one.
    const CallSession a = meeting(), b = meeting();
    processor.enqueue(a);
    processor.enqueue(b);
    // The running meeting and a queued one are not taken twice.
    processor.enqueue(a);
    processor.enqueue(b);
    EXPECT_EQ(processor.currentSessionID(), a.id);
    // Only b is counted, as the running meeting is not part of the queue.
    EXPECT_EQ(processor.queue().size(), 1);
    ASSERT_TRUE(idle());

    // Meeting a is already processing before b is queued, so an enqueue on an idle processor takes
    // the job up within the call. The two repeated enqueues leave no event.
    EXPECT_EQ(events, (QList<Event>{{a.id, Kind::queued},
                                    {a.id, Kind::processing},
                                    {b.id, Kind::queued},
                                    {a.id, Kind::done},
                                    {b.id, Kind::processing},
                                    {b.id, Kind::done}}));
    EXPECT_EQ(pipeline.started, (QList<QUuid>{a.id, b.id}));
    // Reported first, then the recordings go.
    EXPECT_EQ(folderExistedWhenReported, (QList<bool>{true, true}));
    EXPECT_FALSE(folderExists(a));
    EXPECT_FALSE(folderExists(b));
    // Each job begins its own activity; one is not shared across the queue.
    EXPECT_EQ(reasons, QStringList(2, "Transcribing and processing a call recording"));
    EXPECT_EQ(activitiesEnded, 2);
    EXPECT_FALSE(processor.currentSessionID());
}

TEST_F(PostCallProcessorTest, PublishesProcessingAndCallLiveAsProperties)
{
    QSignalSpy processing(&processor, &PostCallProcessor::processingChanged);
    QSignalSpy callLive(&processor, &PostCallProcessor::callLiveChanged);
    processor.enqueue(meeting());
    ASSERT_TRUE(idle());
    // One job gives two changes, to true and back to false.
    ASSERT_EQ(processing.size(), 2);
    EXPECT_TRUE(processing[0][0].toBool());
    EXPECT_FALSE(processing[1][0].toBool());
    EXPECT_FALSE(processor.property("processing").toBool());

    // The application sets the call flag through the property; only a change is announced.
    EXPECT_TRUE(processor.setProperty("callLive", true));
    processor.setCallLive(true);
    EXPECT_EQ(callLive.size(), 1);
    EXPECT_TRUE(processor.property("callLive").toBool());
    // Enqueued during the call, so it has to wait for the flag to drop.
    const CallSession waiting = meeting();
    processor.enqueue(waiting);
    EXPECT_EQ(processing.size(), 2) << "a job started during a call";
    processor.setProperty("callLive", false);
    EXPECT_EQ(callLive.size(), 2);
    // Two changes from the first job and two from this one. Waiting for the fourth, rather than
    // for idle, cannot succeed before the job has begun.
    ASSERT_TRUE(test::waitUntil([&] { return processing.size() == 4; }));
    EXPECT_EQ(events.last(), (Event{waiting.id, Kind::done}));
}

TEST_F(PostCallProcessorTest, AFailedMeetingLosesItsRecordingsAndTheQueueMovesOn)
{
    // One meeting for each way to end: a returns a failed status, b throws and c succeeds after
    // both.
    const CallSession a = meeting(), b = meeting(), c = meeting();
    pipeline.failures[a.id] = "Recording never started cleanly.";
    pipeline.throwing = b.id;
    QList<CallSession> finished;
    // Keeps only final reports, so the list has one entry per meeting in the order they ended.
    QObject::connect(
        &processor, &PostCallProcessor::sessionUpdated, [&](const CallSession& session) {
            if (session.status.kind() == Kind::done || session.status.kind() == Kind::failed)
                finished.append(session);
        });
    for (const CallSession& session : {a, b, c})
        processor.enqueue(session);
    ASSERT_TRUE(idle());
    ASSERT_EQ(finished.size(), 3);
    EXPECT_EQ(finished[0].status, CallSession::Status::failed("Recording never started cleanly."));
    // A run that breaks down unexpectedly still ends its meeting.
    EXPECT_EQ(finished[1].status, CallSession::Status::failed("Out of memory."));
    EXPECT_EQ(finished[2].status, CallSession::Status::done());
    for (const CallSession& session : {a, b, c})
        EXPECT_FALSE(folderExists(session));
}

TEST_F(PostCallProcessorTest, ACallStartPutsTheJobBackAtTheHead)
{
    // Keeps the first run waiting, so that the call arrives in the middle of a job.
    pipeline.hold = true;
    const CallSession a = meeting(), b = meeting();
    processor.enqueue(a);
    processor.enqueue(b);
    // The run must have entered the pipeline; otherwise the stop would not be tested on work in
    // progress.
    ASSERT_TRUE(test::waitUntil([&] { return pipeline.started.size() == 1; }));
    EXPECT_TRUE(launchesAllowed());

    processor.setCallLive(true);
    EXPECT_FALSE(launchesAllowed()) << "the auxiliary programs were not halted";
    ASSERT_TRUE(idle(1000));
    // The stopped run returned no session, so the meeting is reported as queued again instead of
    // failed, and it keeps its recordings for the second attempt.
    EXPECT_EQ(events.last(), (Event{a.id, Kind::queued}));
    ASSERT_EQ(processor.queue().size(), 2);
    // Back at the head, ahead of b, so the original order holds.
    EXPECT_EQ(processor.queue()[0].id, a.id);
    EXPECT_EQ(processor.queue()[1].id, b.id);
    EXPECT_TRUE(folderExists(a));
    // The stopped job has let go of its activity although its meeting is not finished.
    EXPECT_EQ(activitiesEnded, 1);
    // Nothing starts while the call lasts.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(pipeline.started.size(), 1);

    processor.setCallLive(true); // no change: nothing happens
    // Set before the call ends, so that the second run of a does not wait again.
    pipeline.released = true;
    processor.setCallLive(false);
    EXPECT_TRUE(launchesAllowed()) << "the next job clears the halt";
    // Both conditions are needed: an empty queue alone would also be true while b is still
    // running.
    ASSERT_TRUE(
        test::waitUntil([&] { return processor.queue().isEmpty() && !processor.isProcessing(); }));
    // Meeting a starts from the beginning a second time, then b follows.
    EXPECT_EQ(pipeline.started, (QList<QUuid>{a.id, a.id, b.id}));
    // One for the stopped run of a, one for its second run and one for b.
    EXPECT_EQ(activitiesEnded, 3);
    EXPECT_FALSE(folderExists(a));
}

TEST_F(PostCallProcessorTest, ACallWhileIdleOnlyHoldsTheQueue)
{
    processor.setCallLive(true);
    // With no job to stop, a call start leaves other programs free to launch.
    EXPECT_TRUE(launchesAllowed());
    const CallSession a = meeting();
    processor.enqueue(a);
    EXPECT_EQ(events, (QList<Event>{{a.id, Kind::queued}}));
    test::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(pipeline.started.isEmpty());
    processor.setCallLive(false);
    // Queued, processing and done make three.
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events.last(), (Event{a.id, Kind::done}));
}

namespace {

// A pipeline that waits until its stop; `running` counts the runs whose frame is still there.
QCoro::Task<std::optional<CallSession>> heldUntilStopped(int& running, std::stop_token stop)
{
    // Lives in the coroutine's frame, so its destructor runs when the frame goes, even if the
    // coroutine is still suspended at the wait below.
    struct Running
    {
        int& count;
        // The parameter hides the member of the same name: the caller's int is raised first, then
        // the reference is bound to it.
        explicit Running(int& count) : count(++count) {}
        ~Running() { --count; }
    } run(running);
    // An hour outlasts the test, so only the stop or the destruction of the frame can end the
    // wait.
    StoppableSleep pause(1h, std::move(stop));
    co_await pause;
    co_return std::nullopt;
}

} // namespace

// A processor that goes ends its job there and then, begun or not: nothing of it is left waiting
// for an event loop that may never run again (at exit), and it reports nothing more.
TEST_F(PostCallProcessorTest, AJobEndsWithItsProcessor)
{
    for (const bool begun : {false, true}) {
        SCOPED_TRACE(begun ? "while the pipeline runs" : "before the job begins");
        int running = 0;
        int ended = 0;
        int updates = 0;
        // A processor of its own, since the fixture's cannot be destroyed in the middle of a test.
        auto owned = std::make_unique<PostCallProcessor>("primary.bin", "fallback.bin", gen);
        owned->setPipeline(
            [&running](CallSession, QString, QString, OnDemandModelServer&, std::stop_token stop) {
                return heldUntilStopped(running, std::move(stop));
            });
        owned->setActivityStarter(
            [&ended](const QString&) { return std::make_unique<CountingToken>(ended); });
        owned->enqueue(meeting());
        // Without this wait the event loop has not run since the enqueue, and the pipeline has not
        // been entered.
        if (begun) {
            ASSERT_TRUE(test::waitUntil([&] { return running == 1; }));
        }
        // Connected after the enqueue, so the reports of the normal start are not counted.
        QObject::connect(owned.get(), &PostCallProcessor::sessionUpdated,
                         [&updates] { ++updates; });

        // The event loop does not run between here and the checks, so everything must have ended
        // inside the destructor.
        owned.reset();
        EXPECT_EQ(running, 0) << "the pipeline still waits";
        // Exactly one in both cases: the activity is already held before the pipeline is entered.
        EXPECT_EQ(ended, 1) << "the job still holds its activity";
        EXPECT_EQ(updates, 0);
    }
}

TEST_F(PostCallProcessorTest, WaitsForMissingModels)
{
    bool available = false;
    processor.setModelsAvailable([&] { return available; });
    // Longer than the waits in this test, so only modelsDidChange() can get the queue moving.
    processor.setModelWaitInterval(60s);
    const CallSession a = meeting(), b = meeting(), c = meeting();
    for (const CallSession& session : {a, b, c})
        processor.enqueue(session);
    EXPECT_TRUE(processor.isWaitingForModels());
    EXPECT_EQ(processor.queue().size(), 3);
    EXPECT_FALSE(processor.isProcessing());
    // One queued report for each meeting and nothing further.
    EXPECT_EQ(events.size(), 3);

    available = true;
    // Set after the meetings were queued, yet all three runs below get it: the path is read when a
    // job starts, not when it is enqueued.
    processor.setWhisperModelPath("better.bin");
    processor.modelsDidChange();
    EXPECT_FALSE(processor.isWaitingForModels());
    EXPECT_EQ(processor.currentSessionID(), a.id);
    ASSERT_TRUE(idle());
    EXPECT_EQ(pipeline.started, (QList<QUuid>{a.id, b.id, c.id}));
    EXPECT_EQ(pipeline.models, QStringList(3, "better.bin"));
}

TEST_F(PostCallProcessorTest, LooksForModelsAgainAfterTheWait)
{
    bool available = false;
    processor.setModelsAvailable([&] { return available; });
    processor.setModelWaitInterval(50ms);
    const CallSession a = meeting();
    processor.enqueue(a);
    // Spans several wait intervals while the models are still missing, so looking again in vain
    // must neither start a job nor end the waiting.
    test::waitUntil([] { return false; }, 150);
    EXPECT_TRUE(pipeline.started.isEmpty());
    EXPECT_TRUE(processor.isWaitingForModels());
    available = true;
    // modelsDidChange() is not called here; the repeated look alone has to find the models.
    ASSERT_TRUE(test::waitUntil([&] { return pipeline.started.size() == 1; }));
}

TEST_F(PostCallProcessorTest, DeletesOnlyFoldersInsideTheRecordingsFolder)
{
    // The file inside is the witness: if any of the deletions below went too far, it would be
    // gone.
    const QString outside = test::testRoot() + "/precious";
    QDir().mkpath(outside);
    QFile(outside + "/keep.txt").open(QIODevice::WriteOnly);
    const QString root = AppPaths::path("session-recordings");
    QDir().mkpath(root);
    QFile::link(outside, root + "/LINK");

    // The folder outside, the recordings folder itself, a climb above it, a link that leads out,
    // and a path that passes through the recordings folder but climbs out again with dot-dot
    // parts.
    for (const QString& path : {outside, root, root + "/../..", root + "/LINK",
                                root + "/../session-recordings/../../precious"}) {
        PostCallProcessor::deleteRecordingFolder(QUrl::fromLocalFile(path));
        EXPECT_TRUE(QFile::exists(outside + "/keep.txt")) << qPrintable(path);
    }
    EXPECT_TRUE(QDir(root).exists());
    // The counterpart: a proper meeting folder does go, so the refusals above are not simply a
    // deletion that does nothing.
    const CallSession inside = meeting();
    PostCallProcessor::deleteRecordingFolder(inside.sessionDirectory);
    EXPECT_FALSE(folderExists(inside));

    // Through the queue: a meeting whose folder lies elsewhere keeps it.
    CallSession edited = meeting();
    edited.sessionDirectory = QUrl::fromLocalFile(outside);
    processor.enqueue(edited);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
}

TEST_F(PostCallProcessorTest, NeverFollowsASymlinkToAnotherMeetingsFolder)
{
    const CallSession other = meeting();
    const QString otherFolder = other.sessionDirectory.toLocalFile();
    const QString root = AppPaths::path("session-recordings");
    // Both links resolve to places inside the recordings folder, so checking only where the
    // resolved path lies would let another meeting's recordings be deleted.
    ASSERT_TRUE(QFile::link(otherFolder, root + "/LINK"));
    ASSERT_TRUE(QFile::link(root, root + "/LOOP"));

    const QString otherName = QFileInfo(otherFolder).fileName();
    // The first path is itself a link; the second has the link in the middle and ends in a real
    // folder name.
    for (const QString& path : {root + "/LINK", root + "/LOOP/" + otherName}) {
        PostCallProcessor::deleteRecordingFolder(QUrl::fromLocalFile(path));
        EXPECT_TRUE(QFile::exists(otherFolder + "/you.wav")) << qPrintable(path);
    }
    // The link itself was the meeting's "folder": it goes, its target stays.
    EXPECT_FALSE(QFileInfo(root + "/LINK").isSymLink());

    // Through the queue, as a hand-edited meeting file would have it.
    CallSession edited = meeting();
    edited.sessionDirectory = QUrl::fromLocalFile(root + "/LOOP/" + otherName);
    processor.enqueue(edited);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(QFile::exists(otherFolder + "/you.wav"));
}

TEST(IdleSleepInhibitor, IsSilentlyAbsentWithoutASystemBus)
{
    // Names a socket that does not exist, so connecting to the system bus fails.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS",
            QFile::encodeName("unix:path=" + test::testRoot() + "/no-system-bus"));
    QElapsedTimer clock;
    clock.start();
    const auto token = IdleSleepInhibitor::begin("Transcribing and processing a call recording");
    // The caller still gets a token to hold, so it needs no special case when sleep cannot be
    // inhibited.
    EXPECT_NE(token, nullptr);
    // The failure must also come quickly, as a long bus timeout would delay the job.
    EXPECT_LT(clock.elapsed(), 2500);
}
