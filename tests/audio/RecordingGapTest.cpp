#include "audio/RecordingGap.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillmere;
using namespace std::chrono_literals;

// Steps at whole seconds: 'l' loss (a second one before the audio is back continues the gap), 'p'
// pause, 'r' resume, 's' a switch of microphone, 'b' the audio comes back; each step comes one
// second after the one before.
TEST(RecordingGap, OwesTheUnpausedTimeOfTheGapInAnyOrder)
{
    const struct
    {
        std::string steps;
        bool pausedAtLoss;
        double silence;
    } cases[] = {
        {"lb", false, 1.0},    {"lpb", false, 1.0},   {"lprb", false, 2.0}, {"lpbr", false, 1.0},
        {"lb", true, 0.0},     {"lrb", true, 1.0},    {"lrpb", true, 1.0},  {"lprprb", false, 3.0},
        {"lsb", false, 3.0},   {"lpsb", false, 2.0},  {"llb", false, 2.0},  {"lslb", false, 4.0},
        {"lplrb", false, 2.0}, {"lprlb", false, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps + (c.pausedAtLoss ? " paused at the loss" : ""));
        RecordingGap gap;
        RecordingGap::TimePoint now{};
        double owed = -1.0;
        for (const char step : c.steps) {
            switch (step) {
            case 'l':
                gap.begin(now, c.pausedAtLoss);
                break;
            case 'p':
                gap.pause(now);
                break;
            case 'r':
                gap.resume(now);
                break;
            case 's':
                gap.addSilence(1.0);
                break;
            case 'b':
                EXPECT_TRUE(gap.isOpen());
                owed = gap.end(now);
                break;
            default:
                ADD_FAILURE() << "no such step: " << step;
            }
            now += 1s;
        }
        EXPECT_DOUBLE_EQ(owed, c.silence);
        EXPECT_FALSE(gap.isOpen());
        EXPECT_EQ(gap.end(now), 0.0) << "an ended gap owes nothing more";
    }
}

// A stall is noticed only a while after the last audio, and the recording may have been paused
// in between: the stretch from that audio to the pause is owed as well; audio that came during
// the pause owes nothing before it.
TEST(RecordingGap, OwesTheStretchFromTheLastAudioToAPauseUnderWay)
{
    const struct
    {
        const char* why;
        std::chrono::seconds lastAudio;
        double silence;
    } cases[] = {
        {"audio stopped before the pause", 0s, 3.0 + 2.0},
        {"audio came during the pause", 4s, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingGap gap;
        const RecordingGap::TimePoint start{};
        gap.pause(start + 3s);
        gap.begin(start + c.lastAudio, true); // noticed at 5 s, still paused
        gap.resume(start + 10s);
        EXPECT_DOUBLE_EQ(gap.end(start + 12s), c.silence);
    }
}

// After a gap whose server goes on, what it hands over late for the stretch already written as
// silence would run the recording ahead of the clock since the gap ended, and goes; a server
// that came back anew holds nothing back, and a watch ends in time.
TEST(RecordingGap, DropsWhatWouldRunAheadOfTheClockAfterAHeldBackGap)
{
    const struct
    {
        const char* why;
        bool heldBack;
        // Seconds of audio that come at once as the gap ends, then half a second later.
        double atOnce;
        double later;
        double laterAfter; // seconds after the gap's end
        double kept;
    } cases[] = {
        {"a stretch handed over late", true, 2.0, 0.5, 0.5, 0.1 + 0.5},
        {"live audio only", true, 0.05, 0.5, 0.5, 0.55},
        {"a server that came back anew", false, 2.0, 0.5, 0.5, 2.5},
        {"the watch is over", true, 0.05, 2.0, 2.5, 2.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingGap gap;
        const RecordingGap::TimePoint start{};
        gap.begin(start, false, c.heldBack);
        const auto end = start + 2s;
        EXPECT_DOUBLE_EQ(gap.end(end), 2.0);
        double kept = 0.0;
        for (int i = 0; i < 20; ++i)
            kept += gap.keep(c.atOnce / 20, end);
        const auto later = end + std::chrono::duration_cast<RecordingGap::TimePoint::duration>(
                                     std::chrono::duration<double>(c.laterAfter));
        kept += gap.keep(c.later, later);
        EXPECT_NEAR(kept, c.kept, 1e-9);
    }
}
