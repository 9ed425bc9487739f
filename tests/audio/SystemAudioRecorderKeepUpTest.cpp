#include "audio/StreamResampler.h"
#include "audio/SystemAudioRecorder.h"

#include "support/ProcessMemory.h"
#include "support/RandomStallSequences.h"
#include "support/StallingCallAudio.h"
#include "support/WavFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <vector>

using namespace quillmere;
using namespace std::chrono_literals;

// The capture keeps the recorder up with the clock as time passes: every stall sequence keeps
// its invariant, and while a noticed stall goes on the file is already as long as the call, so
// that a crash then loses none of the call's time.
TEST(SystemAudioRecorderKeepUp, EveryStallSequenceKeepsItsInvariantAndTheFileKeepsUp)
{
    for (const auto& sequence : test::stallSequences()) {
        SCOPED_TRACE(sequence.why);
        std::cout << sequence.why << '\n';
        int checked = 0;
        // As the capture's stall check would, with a limit of 1.5 s: every 250 ms.
        test::StallingCallAudio call(
            QDir::tempPath() + QStringLiteral("/kept-up.wav"),
            [&](test::StallingCallAudio& c, int64_t ms) {
                if (ms % 250 != 0)
                    return;
                c.recorder().keepUp();
                if (!c.inNoticedStall())
                    return;
                ++checked;
                EXPECT_NEAR(test::wavSecondsInHeader(c.path()), c.callSecondsAt(ms), 0.3)
                    << "at " << ms << " ms";
            });
        call.run(sequence.events);
        call.expectInvariant();
        EXPECT_GT(checked, 0) << "a stall was under way at some tick";
    }
}

// Random stall sequences (see randomStallSequence()), with the recorder kept up as the capture
// keeps it: none breaks the invariant. QUILLMERE_STALL_SEQUENCES and QUILLMERE_STALL_FIRST_SEED
// play others by hand.
TEST(SystemAudioRecorderKeepUp, RandomStallSequencesKeepTheirInvariant)
{
    const auto run = test::randomStallRun(60);
    const int broken = test::countBrokenSequences(run, [&](const test::StallSequence& sequence) {
        test::StallingCallAudio call(QDir::tempPath() + QStringLiteral("/random-stalls.wav"),
                                     [](test::StallingCallAudio& c, int64_t ms) {
                                         if (ms % 250 == 0)
                                             c.recorder().keepUp();
                                     });
        // One played by hand tells where its markers lie.
        call.setPrinting(run.count == 1);
        call.run(sequence.events);
        return call.invariantFaults();
    });
    EXPECT_EQ(broken, 0);
}

// The other side's server went for good an hour before the stop, whether or not it may still
// hand over what it held: the time away is written as it passes, so the stop returns at once,
// memory does not grow with the time away, and the file is as long as the call.
TEST(SystemAudioRecorderKeepUp, AStopAnHourAfterTheServerWentReturnsAtOnce)
{
    for (const bool heldBack : {false, true}) {
        SCOPED_TRACE(heldBack ? "held back" : "gone");
        const QString path = QDir::tempPath() + QStringLiteral("/an-hour-away.wav");
        std::chrono::steady_clock::time_point now{};
        SystemAudioCallbacks callbacks;
        SystemAudioRecorder recorder(callbacks, [&] { return now; });
        StreamResampler same(16000, 16000);
        recorder.prepare(path);
        const std::vector<float> piece(320, 0.25f);
        for (int i = 0; i < 50; ++i) {
            now += 20ms;
            recorder.handle(piece.data(), piece.size(), same);
        }
        const qint64 before = test::processStatusBytes("VmRSS:");
        test::resetPeakMemory();
        recorder.markGap(now, heldBack);
        for (int minute = 0; minute < 60; ++minute) {
            for (int tick = 0; tick < 4; ++tick) {
                now += 15s;
                recorder.keepUp();
            }
        }
        QElapsedTimer stop;
        stop.start();
        recorder.finish();
        const qint64 stopMs = stop.elapsed();
        const double grownMb = double(test::processStatusBytes("VmHWM:") - before) / 1e6;
        const double seconds = test::wavSecondsInHeader(path);
        std::cout << "stopped in " << stopMs << " ms, memory grew " << grownMb << " MB, " << seconds
                  << " s recorded\n";
        EXPECT_LT(stopMs, 100);
        EXPECT_LT(grownMb, 100.0);
        EXPECT_NEAR(seconds, 3601.0, 0.3);
        QFile::remove(path);
    }
}
