// The test sound's player against a private sound server. Replacing the chime, starting a call
// over the call-audio test or quitting lets go of a player wherever its connection stands: before
// the server answers, as it answers, after it, or as the connection limit gives up on a server
// that never answers.

#include "app/TestTonePlayer.h"

#include "support/PulseTestServer.h"
#include "support/WavFile.h"

#include <QDir>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

QString chimeFile()
{
    std::vector<float> samples(4800);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2 * std::numbers::pi * 880.0 * double(i) / 48000));
    const QString path = QDir::temp().filePath(QStringLiteral("chime.wav"));
    return test::writeWavFile(path, samples, 48000) ? path : QString();
}

// Opens and plays a player, then lets go of it after a random wait of up to `longest`, as many
// times as `rounds` (the same waits in every run); the longest the caller was held letting go.
std::chrono::steady_clock::duration playAndLetGo(const QString& chime, int rounds,
                                                 std::chrono::microseconds longest,
                                                 std::chrono::milliseconds connectLimit)
{
    std::mt19937 random(7); // NOLINT(bugprone-random-generator-seed): the same waits every run
    std::uniform_int_distribution<std::int64_t> wait(0, longest.count());
    std::chrono::steady_clock::duration held{};
    for (int round = 0; round < rounds; ++round) {
        auto player = TestTonePlayer::open(chime, connectLimit);
        if (!player) {
            ADD_FAILURE() << "the chime could not be opened";
            break;
        }
        player->play();
        std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
        const auto start = std::chrono::steady_clock::now();
        player.reset();
        held = std::max(held, std::chrono::steady_clock::now() - start);
    }
    return held;
}

} // namespace

TEST(TestTonePlayer, GoesAtAnyPointOfItsConnection)
{
    const QString chime = chimeFile();
    ASSERT_FALSE(chime.isEmpty());
    auto server = test::startSoundServer({.rate = 48000});
    server->makeCurrent();
    // The server answers within a few milliseconds.
    EXPECT_LT(playAndLetGo(chime, 600, 20ms, TestTonePlayer::defaultConnectLimit), 1s);
    // A server that never answers, given up on after 10 ms; nor does it hold the caller.
    ASSERT_TRUE(server->hang());
    EXPECT_LT(playAndLetGo(chime, 600, 20ms, 10ms), 1s);
}
