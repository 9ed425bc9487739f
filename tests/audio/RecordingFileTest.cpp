#include "audio/RecordingFile.h"

#include "support/WavFile.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace quillmere;
using quillmere::test::readWav;

namespace {

// One step of a recording: audio written (numbered on from the last), or a change of layout.
struct Step
{
    enum Kind {
        write,
        silence,
        beginHeld,
        beginLost,
        grow,
        endWatched,
        endUnwatched,
        fill,
        over,
        endFill
    } kind;
    size_t a = 0; // frames written, the gap's silence in all, or the late frames
    size_t b = 0; // how far the audio runs ahead
};

// The file as a string: audio frames by their numbers, silence as runs of zeros ("0x5").
std::string contents(const QString& path)
{
    std::string out;
    size_t zeros = 0;
    const auto flush = [&] {
        if (zeros > 0)
            out += " 0x" + std::to_string(zeros);
        zeros = 0;
    };
    for (const float sample : readWav(path).samples) {
        if (sample == 0.0f) {
            ++zeros;
            continue;
        }
        flush();
        out += ' ' + std::to_string(int(sample));
    }
    flush();
    return out;
}

void run(RecordingFile& file, const std::vector<Step>& steps, int& next)
{
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::write: {
            std::vector<float> samples(step.a);
            for (float& sample : samples)
                sample = float(next++);
            ASSERT_TRUE(file.write(samples.data(), samples.size()));
            break;
        }
        case Step::silence:
            ASSERT_TRUE(file.writeSilence(step.a));
            break;
        case Step::beginHeld:
        case Step::beginLost:
            file.beginGap(step.kind == Step::beginHeld);
            break;
        case Step::grow:
            ASSERT_TRUE(file.growGap(step.a));
            break;
        case Step::endWatched:
        case Step::endUnwatched:
            ASSERT_TRUE(file.endGap(step.a, step.kind == Step::endWatched));
            break;
        case Step::fill:
        case Step::over:
            ASSERT_TRUE(file.fill(step.a, step.b, step.kind == Step::over));
            break;
        case Step::endFill:
            file.endFill();
            break;
        }
    }
}

} // namespace

// A gap's silence is written as it is owed; audio handed over late fills the oldest silence
// still owed, whatever gaps came since, and the audio after it stays in step. After every step
// the file holds exactly that, so that a stop or a crash at any point leaves the call's time in
// it, and no audio is lost or out of order.
TEST(RecordingFile, LateAudioFillsTheOldestSilenceStillOwed)
{
    using S = Step;
    const struct
    {
        const char* why;
        std::vector<Step> steps;
        std::string file;
    } cases[] = {
        {"a gap's silence as it is owed, and audio after it in order",
         {{S::write, 3}, {S::beginHeld}, {S::grow, 5}, {S::grow, 4}, {S::grow, 8}},
         " 1 2 3 0x8"},
        {"the rest of it when it ends, then the audio",
         {{S::write, 3}, {S::beginHeld}, {S::grow, 5}, {S::endWatched, 9}, {S::write, 2}},
         " 1 2 3 0x9 4 5"},
        {"what comes late fills it from its start, the rest in step after the silence left",
         {{S::write, 3},
          {S::beginHeld},
          {S::grow, 20},
          {S::endWatched, 20},
          {S::write, 10},
          {S::fill, 9, 10},
          {S::write, 1}},
         " 1 2 3 4 5 6 7 8 9 10 11 12 0x10 13 14"},
        {"a second stall before the first one's held audio is all in: what comes after it fills "
         "the first one's silence, then its own",
         {{S::write, 3},
          {S::beginHeld},
          {S::grow, 20},
          {S::endWatched, 20},
          {S::write, 10},
          {S::fill, 9, 10},
          {S::write, 1},
          {S::beginHeld},
          {S::grow, 20},
          {S::endWatched, 20},
          {S::write, 31},
          {S::fill, 30, 31}},
         " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 "
         "32 33 34 35 36 37 38 39 40 41 42 43 44 45"},
        {"the second one hands over less than both owe: the silence left follows what came",
         {{S::write, 3},
          {S::beginHeld},
          {S::grow, 20},
          {S::endWatched, 20},
          {S::write, 10},
          {S::fill, 9, 10},
          {S::write, 1},
          {S::beginHeld},
          {S::grow, 20},
          {S::endWatched, 20},
          {S::write, 11},
          {S::fill, 10, 11}},
         " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 0x19 25"},
        {"nothing came late after the first: its layout stays as the second fills",
         {{S::write, 3},
          {S::beginHeld},
          {S::grow, 10},
          {S::endWatched, 10},
          {S::write, 2},
          {S::beginHeld},
          {S::endWatched, 5},
          {S::write, 1}},
         " 1 2 3 0x10 4 5 0x5 6"},
        {"a gap its server went away in keeps what came before as it is",
         {{S::write, 3},
          {S::beginHeld},
          {S::endWatched, 10},
          {S::write, 2},
          {S::beginLost},
          {S::endUnwatched, 4},
          {S::write, 6},
          {S::fill, 5, 6}},
         " 1 2 3 0x10 4 5 0x4 6 7 8 9 10 11"},
        {"a fill that is over keeps what it placed, and a later gap fills only itself",
         {{S::write, 3},
          {S::beginHeld},
          {S::endWatched, 10},
          {S::write, 5},
          {S::over, 4, 5},
          {S::write, 1},
          {S::beginHeld},
          {S::endWatched, 3},
          {S::write, 6},
          {S::fill, 5, 6}},
         " 1 2 3 4 5 6 7 0x5 8 9 10 11 12 13 14 15"},
        {"more comes late than is owed: the audio runs on without silence",
         {{S::write, 1}, {S::beginHeld}, {S::endWatched, 5}, {S::write, 8}, {S::fill, 7, 8}},
         " 1 2 3 4 5 6 7 8 9"},
        {"a pause in a gap goes on the end, and the gap goes on after it",
         {{S::write, 3},
          {S::beginHeld},
          {S::grow, 5},
          {S::silence, 2},
          {S::grow, 8},
          {S::endWatched, 9},
          {S::write, 2}},
         " 1 2 3 0x11 4 5"},
        {"a pause ends a fill: what comes after it is in order",
         {{S::beginHeld},
          {S::endWatched, 4},
          {S::write, 2},
          {S::fill, 1, 2},
          {S::silence, 3},
          {S::fill, 2, 4},
          {S::write, 2}},
         " 1 0x2 2 0x3 3 4"},
        {"audio asked to lie late before it is written is placed once it is",
         {{S::beginHeld}, {S::endWatched, 6}, {S::write, 1}, {S::fill, 4, 5}, {S::write, 4}},
         " 1 2 3 4 0x1 5"},
        {"a fill ended by its owner keeps its layout",
         {{S::beginHeld},
          {S::endWatched, 6},
          {S::write, 3},
          {S::fill, 2, 3},
          {S::endFill},
          {S::write, 1}},
         " 1 2 0x3 3 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = QDir::tempPath() + QStringLiteral("/fill.wav");
        RecordingFile file;
        file.open(path, 1000);
        int next = 1;
        run(file, c.steps, next);
        EXPECT_EQ(contents(path), c.file);
        file.close();
        EXPECT_EQ(contents(path), c.file) << "closing changes nothing";
    }
}

// A fill holds its audio only for so long: after a gap of an hour, a handover that is not over
// once the audio that may move passes its bound ends the fill, all of it staying where it lies,
// so that what a fill costs does not grow with its gap.
TEST(RecordingFile, TheAudioThatMayMoveIsBounded)
{
    const QString path = QDir::tempPath() + QStringLiteral("/bounded.wav");
    RecordingFile file;
    const int rate = 100;
    file.open(path, rate);
    file.beginGap(true);
    ASSERT_TRUE(file.growGap(3600 * rate));
    ASSERT_TRUE(file.endGap(3600 * rate, true));
    int next = 1;
    for (int second = 0; second < 70; ++second) {
        std::vector<float> samples(rate);
        for (float& sample : samples)
            sample = float(next++);
        ASSERT_TRUE(file.write(samples.data(), samples.size()));
        ASSERT_TRUE(file.fill(0, 0, false));
    }
    ASSERT_TRUE(file.fill(10 * rate, 10 * rate, false)); // too late: the fill is over
    file.close();
    const auto samples = readWav(path).samples;
    ASSERT_EQ(samples.size(), size_t(3670 * rate));
    EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + 3600 * rate,
                            [](float s) { return s == 0.0f; }));
    for (int i = 0; i < 70 * rate; ++i)
        ASSERT_EQ(samples[size_t(3600 * rate + i)], float(i + 1)) << i;
}
