#include "audio/RecordingGap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

RecordingGap::TimePoint secondsAfter(RecordingGap::TimePoint from, double seconds)
{
    return from + std::chrono::duration_cast<RecordingGap::TimePoint::duration>(
                      std::chrono::duration<double>(seconds));
}

// Deliveries after a gap, and the fill the last of them leaves (none: no fill).
struct Delivery
{
    double at; // seconds after the moment the case counts from
    double seconds;
    int times = 1;
};
struct FillCase
{
    const char* why;
    bool heldBack;
    std::vector<Delivery> deliveries;
    bool pausedBeforeTheLast;
    std::optional<RecordingGap::Fill> fill;
};

// Plays a case's deliveries from `from` on, each `times` times at once, with a pause and a resume
// just before the last where it asks, and checks the fill the last one leaves.
void expectFill(RecordingGap& gap, RecordingGap::TimePoint from, const FillCase& c)
{
    std::optional<RecordingGap::Fill> fill;
    for (size_t i = 0; i < c.deliveries.size(); ++i) {
        const Delivery& d = c.deliveries[i];
        const auto at = secondsAfter(from, d.at);
        if (c.pausedBeforeTheLast && i + 1 == c.deliveries.size()) {
            gap.pause(at);
            gap.resume(at);
        }
        for (int n = 0; n < d.times; ++n)
            fill = gap.arrive(d.seconds, at);
    }
    ASSERT_EQ(fill.has_value(), c.fill.has_value());
    if (!fill)
        return;
    EXPECT_NEAR(fill->late, c.fill->late, 1e-9);
    EXPECT_NEAR(fill->ahead, c.fill->ahead, 1e-9);
    EXPECT_NEAR(fill->end, c.fill->end, 1e-9);
    EXPECT_EQ(fill->over, c.fill->over);
    EXPECT_NEAR(fill->drop, c.fill->drop, 1e-9);
}

} // namespace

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

// After a gap whose server goes on, what it hands over late lies over the gap's silence from its
// start, as much as the audio runs ahead of the clock since the gap ended, but for what one
// delivery holds; the silence left keeps the audio after it in step with the clock. A server
// that came back anew holds nothing back, a capture thread that runs late is no backlog, a quiet
// between pieces of a handover ends nothing, and a fill is over once it makes up what is owed, or
// at a pause.
TEST(RecordingGap, PlacesWhatComesLateOverTheGapFromItsStart)
{
    // Deliveries come from the gap's end on.
    const FillCase cases[] = {
        {"all of the gap handed over late: the fill is over",
         true,
         {{0, 0.1, 20}},
         false,
         RecordingGap::Fill{1.9, 2.0, 0.0, true}},
        {"more than the gap", true, {{0, 2.5}}, false, RecordingGap::Fill{2.4, 2.5, 0.5, true}},
        {"a part of it",
         true,
         {{0, 0.1, 10}, {0.5, 0.5}},
         false,
         RecordingGap::Fill{0.9, 1.0, 0.5, false}},
        {"live audio only",
         true,
         {{0, 0.05}, {0.5, 0.5}},
         false,
         RecordingGap::Fill{0.0, 0.05, 0.5, false}},
        {"live audio that a late thread takes in at once",
         true,
         {{0, 0.05}, {0.5, 0.05, 10}},
         false,
         RecordingGap::Fill{0.0, 0.05, 0.5, false}},
        {"a server that came back anew", false, {{0, 0.1, 20}, {0.5, 0.5}}, false, std::nullopt},
        {"a piece, a quiet of almost the stall limit, then the rest",
         true,
         {{0, 0.1, 5}, {1.45, 0.05, 59}},
         false,
         RecordingGap::Fill{1.9, 2.0, 1.45, true}},
        {"small pieces slower than the clock, then the rest",
         true,
         {{0, 0.2}, {0.4, 0.1}, {0.9, 0.3}, {1.4, 0.1}, {1.9, 0.2}, {1.9, 0.1, 30}},
         false,
         RecordingGap::Fill{1.9, 2.0, 1.9, true}},
        {"over before", true, {{0, 0.1, 20}, {0.1, 0.1}}, false, std::nullopt},
        {"a pause", true, {{0, 0.1, 20}, {0.5, 0.5}}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingGap gap;
        const RecordingGap::TimePoint start{};
        gap.begin(start, false, c.heldBack);
        const auto end = start + 2s;
        EXPECT_DOUBLE_EQ(gap.end(end), 2.0);
        expectFill(gap, end, c);
    }
}

// A fill is watched while audio is still owed to its gap: a handover at half again the clock's
// pace, or a tenth again, is watched until it has made up the gap; one that never makes it up is
// over after half a minute and ten times as long as the gap, and moves the audio after the gap
// only now and then, not at every delivery. Audio at the clock's pace (a device clock a little
// fast, the live audio after a part handed over and the rest lost) ends it a moment after it
// begins: what the gap did not get is lost.
TEST(RecordingGap, AFillLastsWhileAudioIsOwedAndAtTheLatest)
{
    const struct
    {
        const char* why;
        double gap;       // seconds
        double rate;      // seconds of audio a second of the clock, while handing over
        double handOver;  // seconds of the clock it hands over for
        double overAfter; // when the fill is over, in seconds after the gap ended
    } cases[] = {
        {"a twenty second stall made up at half again the clock's pace", 20.0, 1.5, 60.0, 40.0},
        {"a four second stall made up at a tenth again the clock's pace", 4.0, 1.1, 60.0, 40.0},
        {"a minute's stall and a device clock 50 ppm fast", 60.0, 1.00005, 1000.0, 0.25},
        {"a minute's stall handed over too slowly to make it up", 60.0, 1.05, 1000.0, 630.0},
        {"a twenty second stall, a part handed over, the rest lost", 20.0, 1.5, 10.0, 10.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingGap gap;
        const RecordingGap::TimePoint start{};
        gap.begin(start, false, true);
        const auto end = secondsAfter(start, c.gap);
        EXPECT_NEAR(gap.end(end), c.gap, 1e-9);
        double overAt = -1.0;
        double ahead = -1.0;
        int moves = 0;
        for (int tick = 1; tick <= 100000 && overAt < 0; ++tick) {
            const double at = tick * 0.01;
            const auto fill =
                gap.arrive(0.01 * (at <= c.handOver ? c.rate : 1.0), secondsAfter(end, at));
            ASSERT_TRUE(fill.has_value()) << "at " << at;
            moves += fill->ahead != ahead;
            ahead = fill->ahead;
            if (fill->over)
                overAt = at;
        }
        EXPECT_NEAR(overAt, c.overAfter, 0.06);
        if (c.rate < 1.001) {
            EXPECT_LE(moves, 8) << "the audio after the gap moves only now and then";
        }
        EXPECT_FALSE(gap.arrive(0.01, end + 2000s)) << "audio after the fill goes on in order";
    }
}

// A stall's gap begins where the audio heard ends, not when its last delivery came: a capture
// thread kept waiting takes its last delivery in late, and a gap counted from then would leave
// too little silence. Only the deliveries of the last two seconds bound the end (a sound card's
// clock drifts from the system's). A gap whose server holds nothing back begins as asked.
TEST(RecordingGap, AStallBeginsWhereTheAudioHeardEnds)
{
    const struct
    {
        const char* why;
        double lastLate; // how late the last delivery came in
        bool heldBack;
        double silence;
    } cases[] = {
        {"the last delivery as late as the others", 0.02, true, 2.0},
        {"the last delivery taken in late", 0.25, true, 2.23},
        {"a loss that holds nothing back", 0.25, false, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingGap gap;
        const RecordingGap::TimePoint start{};
        const auto at = [&](double seconds) { return secondsAfter(start, seconds); };
        EXPECT_FALSE(gap.audioEnd());
        // Three seconds of 50 ms deliveries: the first second's in time, the rest 20 ms late.
        for (int i = 1; i <= 60; ++i)
            gap.arrive(0.05, at(i * 0.05 + (i <= 20 ? 0.0 : 0.02)));
        gap.arrive(0.05, at(3.05 + c.lastLate));
        ASSERT_TRUE(gap.audioEnd());
        EXPECT_NEAR(std::chrono::duration<double>(*gap.audioEnd() - start).count(), 3.07, 1e-6);
        gap.begin(at(3.05 + c.lastLate), false, c.heldBack);
        EXPECT_NEAR(gap.end(at(5.05 + c.lastLate)), c.silence, 1e-6);
    }
}

// A gap that a new stream ends (a rebuild, a reconnect) ends where its server says that stream's
// first audio began, not when its first delivery came, and none of it is late audio for the gap:
// where the gap's server went on, as far back as the gap began, and what began further back,
// beyond what one delivery holds, is dropped, however the deliveries bring it; where it went
// away, as far back as the stream was made. However much the first delivery holds, untold it is
// of the time it came (an idle output's monitor sends its first second at once). A new stall's
// late audio never goes before where the stream began.
TEST(RecordingGap, ANewStreamEndsTheGapWhereItsServerSaysItsFirstAudioBegan)
{
    // Lost at 0 s, the stream made anew at 1.3 s, its first delivery at 2.5 s; deliveries from
    // then on.
    const struct
    {
        const char* why;
        bool heldBack;
        std::optional<double> began; // seconds before the first delivery, as the server says
        FillCase deliveries;
    } cases[] = {
        {"began 1.2 s before its first delivery, on a server that went away",
         false,
         1.2,
         {"", false, {{0, 1.2}}, false, RecordingGap::Fill{0.0, 1.2, 0.0, true}}},
        {"began 1.2 s before, after a gap whose server held audio back",
         true,
         1.2,
         {"", true, {{0, 1.2}}, false, RecordingGap::Fill{0.0, 1.2, 0.0, true}}},
        {"the audio after it goes on in order",
         true,
         1.2,
         {"", true, {{0, 1.2}, {0.5, 0.5}}, false, std::nullopt}},
        {"a burst of a second of the time it came",
         true,
         0.0,
         {"", true, {{0, 1.0}}, false, RecordingGap::Fill{0.0, 0.0, 1.0, true}}},
        {"untold",
         true,
         std::nullopt,
         {"", true, {{0, 1.0}}, false, RecordingGap::Fill{0.0, 0.0, 1.0, true}}},
        {"began before the gap: all but what one delivery holds is dropped",
         true,
         3.0,
         {"", true, {{0, 3.0}}, false, RecordingGap::Fill{0.0, 2.5, 0.1, true, 0.4}}},
        {"dropped across the deliveries that bring it",
         true,
         3.0,
         {"", true, {{0, 0.1, 3}}, false, RecordingGap::Fill{0.0, 2.5, -2.5, false, 0.1}}},
        {"the last of it dropped",
         true,
         3.0,
         {"", true, {{0, 0.1, 4}}, false, RecordingGap::Fill{0.0, 2.5, -2.5, true, 0.1}}},
        {"began before the stream was made, on a server that went away: no drop",
         false,
         3.0,
         {"", false, {{0, 3.0}}, false, RecordingGap::Fill{0.0, 1.2, 1.8, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingGap gap;
        const RecordingGap::TimePoint start{};
        const auto at = [&](double seconds) { return secondsAfter(start, seconds); };
        gap.arrive(0.05, start);
        gap.begin(start, false, c.heldBack);
        gap.newStream(at(1.3));
        EXPECT_FALSE(gap.isHeldBack()) << "what the stream that went held back never comes";
        if (c.began)
            gap.streamBegan(at(2.5 - *c.began));
        EXPECT_DOUBLE_EQ(gap.end(at(2.5)), 2.5);
        EXPECT_TRUE(gap.isWatching());
        expectFill(gap, at(2.5), c.deliveries);
    }

    // A new stall right after the new stream's first audio: what its server hands over late
    // fills that stall's silence, not the silence before the stream was made.
    RecordingGap gap;
    const RecordingGap::TimePoint start{};
    gap.arrive(0.05, start);
    gap.begin(start, false, true);
    gap.newStream(start + 1s);
    gap.end(start + 2s);
    gap.arrive(0.05, start + 2s);
    gap.begin(start + 2s, false, true);
    EXPECT_DOUBLE_EQ(gap.end(start + 3s), 1.0);
    const auto fill = gap.arrive(1.0, start + 3s);
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->late, 0.9, 1e-9);
    EXPECT_NEAR(fill->ahead, 1.0, 1e-9);
    EXPECT_NEAR(fill->end, 0.0, 1e-9);
    EXPECT_TRUE(fill->over) << "it is owed its own second only";
}
