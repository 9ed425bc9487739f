#include "audio/RecordingFile.h"

#include "support/WavFile.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace quillmere;
using quillmere::test::readWav;

namespace {

struct Step
{
    enum Kind { write, fill, endFill } kind;
    size_t a = 0; // frames written, or the held frames asked for
    size_t b = 0; // the silence asked for
};

} // namespace

// A gap's silence is written at once; the audio that comes after it lies as the fill says,
// whatever the order of writes and changes: over the silence from its start, then the silence
// left, then the rest. After every step the file holds exactly that, as long as it should be,
// so that a stop or a crash at any point leaves the call's time in it.
TEST(RecordingFile, PlacesTheAudioAfterAGapAsTheFillSaysAfterEveryStep)
{
    const struct
    {
        const char* why;
        size_t silence;
        std::vector<Step> steps;
    } cases[] = {
        {"audio that comes at once fills the gap from its start, the rest follows it",
         20,
         {{Step::write, 4},
          {Step::fill, 0, 16},
          {Step::write, 6},
          {Step::fill, 7, 10},
          {Step::fill, 12, 5},
          {Step::write, 5},
          {Step::fill, 12, 7},
          {Step::endFill},
          {Step::write, 3}}},
        {"more than the gap comes, and runs on without silence",
         5,
         {{Step::write, 8}, {Step::fill, 7, 0}, {Step::write, 2}}},
        {"only live audio: the silence shrinks by what came",
         10,
         {{Step::fill, 0, 9}, {Step::write, 1}, {Step::write, 4}, {Step::fill, 0, 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = QDir::tempPath() + QStringLiteral("/fill.wav");
        RecordingFile file;
        file.open(path, 1000);
        const std::vector<float> before{-1.0f, -2.0f, -3.0f};
        ASSERT_TRUE(file.write(before.data(), before.size()));
        file.beginFill(c.silence);
        // The audio since the gap, each frame its own value, and the layout asked for.
        std::vector<float> stream;
        size_t heldAsked = 0;
        size_t held = 0;
        size_t silence = c.silence;
        bool filling = true;
        std::vector<float> after; // written after the fill ended
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const Step& step = c.steps[i];
            switch (step.kind) {
            case Step::write: {
                std::vector<float> samples(step.a);
                for (float& s : samples)
                    s = float(stream.size() + after.size() + 1 + (&s - samples.data()));
                ASSERT_TRUE(file.write(samples.data(), samples.size()));
                (filling ? stream : after)
                    .insert((filling ? stream : after).end(), samples.begin(), samples.end());
                break;
            }
            case Step::fill:
                file.fill(step.a, step.b);
                heldAsked = step.a;
                silence = step.b;
                break;
            case Step::endFill:
                file.endFill();
                filling = false;
                break;
            }
            // What is asked for goes as far as the audio written, and never back.
            if (filling)
                held = std::max(held, std::min(heldAsked, stream.size()));
            std::vector<float> expected = before;
            expected.insert(expected.end(), stream.begin(), stream.begin() + qsizetype(held));
            expected.resize(expected.size() + silence, 0.0f);
            expected.insert(expected.end(), stream.begin() + qsizetype(held), stream.end());
            expected.insert(expected.end(), after.begin(), after.end());
            EXPECT_EQ(readWav(path).samples, expected);
        }
        file.close();
    }
}

// Silence written on the end ends a fill: what follows the pause or the next gap is in order.
TEST(RecordingFile, SilenceOnTheEndEndsAFill)
{
    const QString path = QDir::tempPath() + QStringLiteral("/fill-then-pause.wav");
    RecordingFile file;
    file.open(path, 1000);
    file.beginFill(4);
    const std::vector<float> late{1.0f, 2.0f};
    ASSERT_TRUE(file.write(late.data(), late.size()));
    file.fill(2, 2);
    ASSERT_TRUE(file.writeSilence(3));
    file.fill(0, 4); // too late: nothing moves
    ASSERT_TRUE(file.write(late.data(), late.size()));
    file.close();
    EXPECT_EQ(readWav(path).samples, (std::vector<float>{1.0f, 2.0f, 0, 0, 0, 0, 0, 1.0f, 2.0f}));
}
