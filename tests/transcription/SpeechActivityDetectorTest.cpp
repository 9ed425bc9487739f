// Speech-activity detection: the program's report, and runs of the sherpa-onnx-vad stand-in.

#include "transcription/SpeechActivityDetector.h"

#include <gtest/gtest.h>

using namespace quillmere;
using SpeechActivityDetector::Interval;

TEST(SpeechActivityParse, ReadsOnlyWellFormedIntervalLines)
{
    const struct
    {
        const char* why;
        const char* text;
        QList<Interval> expected;
    } cases[] = {
        {"one line", "1.25 -- 3.5\n", {{1.25, 3.5}}},
        {"extra spaces", "  1.25   --  3.5  ", {{1.25, 3.5}}},
        {"equal bounds", "2.0 -- 2.0", {}},
        {"end before start", "3.0 -- 2.0", {}},
        {"wrong middle", "1.0 - 2.0\n1.0 to 2.0", {}},
        {"four fields", "1.0 -- 2.0 s", {}},
        {"two fields", "1.0 --", {}},
        {"not numbers", "abc -- 2.0\n1.0 -- 2.0s\n1,5 -- 2.0", {}},
        {"carriage return spoils the end", "1.0 -- 2.0\r\n", {}},
        {"tab is not a separator", "1.0\t--\t2.0", {}},
        {"log lines around",
         "Started\n0.500 -- 0.900\nSaved to out.wav\n\n\n1.000 -- 1.500\n",
         {{0.5, 0.9}, {1.0, 1.5}}},
        {"sorted by start, stably",
         "5.0 -- 6.0\n1.0 -- 4.0\n1.0 -- 2.0\n0.5 -- 0.75",
         {{0.5, 0.75}, {1.0, 4.0}, {1.0, 2.0}, {5.0, 6.0}}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SpeechActivityDetector::parse(QString::fromUtf8(c.text)), c.expected);
    }
}
