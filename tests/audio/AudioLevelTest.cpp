/*
 * Compares AudioLevel::rms with values worked out by hand, including an empty buffer, which must
 * give 0 although it has no samples to average over.
 */
#include "audio/AudioLevel.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(AudioLevel, RmsOfChannelSamples)
{
    // In the last case 0.8 squared is 0.64, a quarter of that is 0.16, and its root is 0.4.
    const struct
    {
        const char* why;
        QList<float> samples;
        float rms;
    } cases[] = {
        {"empty buffer", {}, 0.0f},
        {"full-scale square", {1.0f, -1.0f, 1.0f, -1.0f}, 1.0f},
        {"silence", QList<float>(4800, 0.0f), 0.0f},
        {"constant half", QList<float>(4800, 0.5f), 0.5f},
        {"one loud sample in four", {0.0f, 0.0f, 0.0f, 0.8f}, 0.4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FLOAT_EQ(AudioLevel::rms(PcmBuffer{c.samples, 48000.0}), c.rms);
    }
}
