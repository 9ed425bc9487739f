/*
 * Checks how BundledRuntime picks model files, server arguments and resource paths. The answer
 * model depends on memory and on whether the large file exists, the live model on the call
 * languages and on whether the multilingual file exists. Environment variables can override these
 * choices. Each test works in its own models folder, where writeFile() makes a model count as
 * present.
 */
#include "runtime/BundledRuntime.h"

#include "records/CallLanguages.h"
#include "support/Files.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace quillmere;
using quillmere::test::writeFile;

namespace {

// The unsigned 64-bit type keeps products such as 64 * GiB from overflowing.
constexpr quint64 GiB = 1ULL << 30;

class BundledRuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The running test's name goes into the folder name, so a model file written by one test
        // cannot sway the choice in another.
        models =
            test::testRoot() + QStringLiteral("/models-") +
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(models);
    }
    void TearDown() override
    {
        // Environment variables belong to the whole process and would otherwise carry over into
        // later tests.
        qunsetenv("QUILLMERE_TEST_LOW_MEMORY");
        qunsetenv("QUILLMERE_LIVE_MODEL");
        qunsetenv("QUILLMERE_RESOURCES_DIR");
    }
    QString at(const char* name) const { return QDir(models).filePath(QLatin1String(name)); }

    QString models;
};

} // namespace

TEST_F(BundledRuntimeTest, AnswerModelFollowsMemoryThresholdAndLargeFile)
{
    writeFile(at(BundledRuntime::largeAnswerModelFile));
    // The threshold is inclusive: 15 GiB, or 16106127360 bytes, gets the large model and one byte
    // less gets the small one. A memory size of 0 counts as low.
    const struct
    {
        quint64 memory;
        bool large;
    } cases[] = {
        {15 * GiB, true}, {15 * GiB - 1, false}, {64 * GiB, true}, {8 * GiB, false}, {0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memory);
        const auto choice = BundledRuntime::answerModelChoice(models, c.memory);
        EXPECT_EQ(choice.path, c.large ? at(BundledRuntime::largeAnswerModelFile)
                                       : at(BundledRuntime::smallAnswerModelFile));
        // verdictFirst goes together with the small model.
        EXPECT_EQ(choice.verdictFirst, !c.large);
        EXPECT_EQ(BundledRuntime::isLowMemoryMac(c.memory), !c.large);
    }
}

TEST_F(BundledRuntimeTest, SmallModelPathEvenWhenNeitherFileExists)
{
    // Memory is ample here, so the missing large file alone decides. The small path comes back
    // although that file is missing too, so a caller cannot take its existence for granted.
    const auto choice = BundledRuntime::answerModelChoice(models, 64 * GiB);
    EXPECT_EQ(choice, (BundledRuntime::AnswerModelChoice{at("gemma4-e2b-q4.gguf"), true}));
}

TEST_F(BundledRuntimeTest, LowMemorySwitchOnlyForExactlyOne)
{
    writeFile(at(BundledRuntime::largeAnswerModelFile));
    // These values act as if the switch were not set, so 64 GiB and the large file still decide.
    for (const char* value : {"true", "01", "", "2"}) {
        SCOPED_TRACE(value);
        qputenv("QUILLMERE_TEST_LOW_MEMORY", value);
        EXPECT_FALSE(BundledRuntime::answerModelChoice(models, 64 * GiB).verdictFirst);
        EXPECT_FALSE(BundledRuntime::isLowMemoryMac(64 * GiB));
    }
    qputenv("QUILLMERE_TEST_LOW_MEMORY", "1");
    const auto choice = BundledRuntime::answerModelChoice(models, 64 * GiB);
    EXPECT_EQ(choice.path, at(BundledRuntime::smallAnswerModelFile));
    EXPECT_TRUE(choice.verdictFirst);
    EXPECT_TRUE(BundledRuntime::isLowMemoryMac(64 * GiB));
    // With no size passed in, the switch gives the same answer whatever memory the machine has.
    EXPECT_TRUE(BundledRuntime::isLowMemoryMac());
}

TEST_F(BundledRuntimeTest, AnswerArgsAddReasoningBudgetOnlyForLargeModel)
{
    const QStringList common{"--jinja",
                             "--chat-template-kwargs",
                             R"({"enable_thinking":false})",
                             "-c",
                             "98304",
                             "-np",
                             "2",
                             "-ctk",
                             "q8_0",
                             "-ctv",
                             "q8_0"};
    // No model files are written in this test: the arguments follow from the path alone.
    EXPECT_EQ(BundledRuntime::answerModelArgs(at("gemma4-e2b-q4.gguf")), common);
    const QStringList budget{"--reasoning-budget", "0"};
    EXPECT_EQ(BundledRuntime::answerModelArgs(at("gemma4-e4b-q4.gguf")), common + budget);
    // The name must match to its end. With the extra suffix only the 11 common arguments come
    // back, not 13.
    EXPECT_EQ(BundledRuntime::answerModelArgs("/x/gemma4-e4b-q4.gguf.old").size(), 11);
}

TEST_F(BundledRuntimeTest, LiveModelByLanguagesAndOverride)
{
    const QString base = at("whisper-base.en.bin");
    const QString small = at("whisper-small-q5_1.bin");
    // The base path is returned though its file is never written; only the multilingual file is
    // looked for, and it is used once a language other than English is selected.
    EXPECT_EQ(BundledRuntime::liveModelPath(models, {"en"}), base);
    EXPECT_EQ(BundledRuntime::liveModelPath(models, {"en", "sv"}), base); // small file missing
    writeFile(at(BundledRuntime::multilingualLiveModelFile));
    EXPECT_EQ(BundledRuntime::liveModelPath(models, {"en"}), base);
    EXPECT_EQ(BundledRuntime::liveModelPath(models, {"en", "sv"}), small);
    EXPECT_EQ(BundledRuntime::liveModelPath(models, {"sv"}), small);
    // The stored call languages steer the choice made at each start.
    CallLanguages::setSelected({"en"});
    // Without a language list, the stored selection is used, so the same call changes its answer
    // after setSelected().
    EXPECT_EQ(BundledRuntime::liveModelPath(models), base);
    CallLanguages::setSelected({"en", "sv"});
    EXPECT_EQ(BundledRuntime::liveModelPath(models), small);
    // The override wins over both language lists and is returned as given, outside the models
    // folder.
    qputenv("QUILLMERE_LIVE_MODEL", "/elsewhere/model.bin");
    EXPECT_EQ(BundledRuntime::liveModelPath(models, {"en"}), "/elsewhere/model.bin");
    EXPECT_EQ(BundledRuntime::liveModelPath(models, {"en", "sv"}), "/elsewhere/model.bin");
}

TEST_F(BundledRuntimeTest, ResourcesDirFromEnvironmentEvenWhenEmpty)
{
    qputenv("QUILLMERE_RESOURCES_DIR", "/opt/q");
    EXPECT_EQ(BundledRuntime::programPath("llama-server"), "/opt/q/bin/llama-server");
    EXPECT_EQ(BundledRuntime::vadModelPath(), "/opt/q/vad/silero_vad.onnx");
    qputenv("QUILLMERE_RESOURCES_DIR", "");
    EXPECT_EQ(BundledRuntime::resourcesDir(), "");
    // The fallback below applies only once the variable is removed altogether.
    qunsetenv("QUILLMERE_RESOURCES_DIR");
    EXPECT_TRUE(BundledRuntime::resourcesDir().endsWith("/share/quillmere/runtime"));
}
