#include "audio/AudioCapture.h"
#include "audio/MicrophoneChunker.h"

#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/PulseTestServer.h"
#include "support/RandomStallSequences.h"
#include "support/StallingCallAudio.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

const QString stalledLine = QStringLiteral("input stalled: asking the sound server");

// A private server with a microphone fed from a FIFO, and a capture on a clock moved by hand,
// kept for every sequence a test plays. The capture asks the server after a stall, and the
// server answers: each stall stays a gap whose audio may still come.
class Desk : public QObject
{
public:
    Desk()
    {
        server.makeCurrent();
        capture.setStallLimit(std::chrono::milliseconds(test::ScriptedCallAudio::stallLimitMs));
        // The markers are loud enough to be taken for speech, which would calibrate the gain and
        // change them: the other side is louder, so none is.
        capture.systemLevelProvider = [] { return 10.0f; };
        log.setOnLine([this](const QString& line) {
            if (line == stalledLine) {
                ++stalls;
                ++unanswered;
            }
        });
        // The server's answer to the capture's question comes to it as a queued call; the
        // filter sees it just before the capture takes it, on the main thread.
        capture.installEventFilter(this);
    }
    ~Desk() override { capture.removeEventFilter(this); }

    bool isReady() const { return server.isRunning() && mic && mic->isDrained(); }

    test::PulseTestServer server{{test::pipeSource(QStringLiteral("mic"))}};
    std::atomic<int64_t> clockMs{0};
    test::LogCapture log{"com.quillmere.app.AudioCaptureDebug"};
    AudioCapture capture{nullptr, [this] {
                             return std::chrono::steady_clock::time_point(
                                 std::chrono::milliseconds(clockMs.load()));
                         }};
    std::unique_ptr<test::FifoWriter> mic =
        std::make_unique<test::FifoWriter>(server.path(QStringLiteral("mic.fifo")));
    // The stalls the capture noticed, and its questions to the server not answered yet.
    std::atomic<int> stalls{0};
    std::atomic<int> unanswered{0};

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall && unanswered > 0)
            --unanswered;
        return false;
    }
};

// Plays a stall sequence through the desk's capture: the device's audio goes into the FIFO in
// whole chunks, each delivery handled before the clock moves on; a freeze sends nothing while
// the clock moves on, and the capture notices the stall itself, at the moment the script does.
class StallingMicrophone : public test::ScriptedCallAudio
{
public:
    StallingMicrophone(Desk& desk, const QString& path, int64_t startMs)
        : ScriptedCallAudio(path, int(MicrophoneChunker::sampleRate),
                            int64_t(MicrophoneChunker::chunkFrames)),
          desk_(desk), startMs_(startMs)
    {}

protected:
    void moveClock(int64_t ms) override { desk_.clockMs = startMs_ + ms; }
    void begin() override
    {
        try {
            test::await(desk_.capture.start(path(), QStringLiteral("mic")));
        } catch (...) {
            fail("the capture did not start");
            return;
        }
        if (!desk_.capture.isRunning())
            fail("the capture did not start");
        expected_ = desk_.capture.deliveredFrames();
        stalls_ = desk_.stalls;
    }
    void handOver(const float* samples, size_t frames) override
    {
        if (!desk_.mic->write(samples, frames))
            fail("the microphone's FIFO took no audio");
        expected_ += frames;
    }
    void delivered() override
    {
        if (!test::waitUntil([&] { return desk_.capture.deliveredFrames() >= expected_; }))
            fail("the capture did not get its audio at " + std::to_string(nowMs()) + " ms");
        answered();
        // A question asked meanwhile follows a stall noticed before (the capture asks again while
        // nothing comes), never one the script has not noticed.
        if (desk_.stalls != stalls_ && !stallNoticed())
            fail("the capture noticed a stall the script did not, by " + std::to_string(nowMs()) +
                 " ms");
        stalls_ = desk_.stalls;
    }
    void noticeStall(int64_t) override
    {
        if (!test::waitUntil([&] { return desk_.stalls != stalls_; }, 5000))
            fail("the capture did not notice the stall at " + std::to_string(nowMs()) + " ms");
        stalls_ = desk_.stalls;
        answered();
    }
    void pause() override { desk_.capture.setPaused(true); }
    void resume() override { desk_.capture.setPaused(false); }
    void stop() override { desk_.capture.stop(); }
    // The microphone delivers as it records, every 0.1 s; a server handing over what it kept
    // at a pace does so a chunk at a time, as soon as the pace allows one.
    int64_t nextDeliveryAfter(int64_t ms) override
    {
        return catchingUp() ? ms + stepMs : (ms / 100 + 1) * 100;
    }

private:
    // The server's answer to each question sets the capture's stall count going again from the
    // clock's time: it must come before the clock moves on.
    void answered()
    {
        if (!test::waitUntil([&] { return desk_.unanswered == 0; }, 5000))
            fail("the server did not answer the capture at " + std::to_string(nowMs()) + " ms");
    }

    Desk& desk_;
    int64_t startMs_;
    quint64 expected_ = 0;
    int stalls_ = 0;
};

// Plays sequences one after another on the desk's clock, each a minute after the one before.
struct Player
{
    std::vector<std::string> play(const test::StallSequence& sequence, bool printing)
    {
        StallingMicrophone call(desk, QDir::tempPath() + QStringLiteral("/mic-stalls.wav"),
                                startMs);
        call.setPrinting(printing);
        call.run(sequence.events);
        if (desk.capture.isRunning())
            desk.capture.stop();
        startMs = desk.clockMs + 60000;
        return call.invariantFaults();
    }

    Desk desk;
    int64_t startMs = 0;
};

} // namespace

// The microphone's side of the stall sequences the other side's recorder keeps (see
// StallingCallAudio): a real capture on a private server, whose microphone stops sending while
// the server keeps what it says, and hands it over late: every marker stays where it was said,
// and the file as long as the call.
TEST(AudioCaptureStall, EveryStallSequenceKeepsEachMarkerWhereItWasSaid)
{
    Player player;
    ASSERT_TRUE(player.desk.isReady()) << player.desk.server.log().toStdString();
    QElapsedTimer took;
    took.start();
    for (const auto& sequence : test::stallSequences()) {
        SCOPED_TRACE(sequence.why);
        std::cout << sequence.why << '\n';
        const auto faults = player.play(sequence, true);
        EXPECT_TRUE(faults.empty())
            << faults.size()
            << " faults, the first: " << (faults.empty() ? std::string() : faults.front());
    }
    std::cout << "played in " << took.elapsed() << " ms\n";
}

// Random stall sequences (see randomStallSequence()) through the capture: none breaks the
// invariant. QUILLMERE_STALL_SEQUENCES and QUILLMERE_STALL_FIRST_SEED play others by hand.
TEST(AudioCaptureStall, RandomStallSequencesKeepTheirInvariant)
{
    Player player;
    ASSERT_TRUE(player.desk.isReady()) << player.desk.server.log().toStdString();
    QElapsedTimer took;
    took.start();
    const auto run = test::randomStallRun(30);
    // One played by hand tells where its markers lie.
    const int broken = test::countBrokenSequences(run, [&](const test::StallSequence& sequence) {
        return player.play(sequence, run.count == 1);
    });
    std::cout << "played in " << took.elapsed() << " ms\n";
    EXPECT_EQ(broken, 0);
}
