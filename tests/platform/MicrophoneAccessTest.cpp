// The microphone permission as the sound server answers it, on a private server.

#include "platform/MicrophoneAccess.h"
#include "platform/SoundSettings.h"

#include "support/PulseTestServer.h"
#include "support/TestEnvironment.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::test;
using namespace std::chrono_literals;

TEST(MicrophoneAccess, TheSoundServerDecides)
{
    PulseTestServer server;
    ASSERT_TRUE(server.isRunning());
    server.makeCurrent();
    auto access = MicrophoneAccess::soundServer(250ms, 0ms);
    EXPECT_EQ(access->status(), MicAuthorization::authorized);

    // Asking again answers on the main thread, and only while the asker lives.
    int answers = 0;
    auto asker = std::make_unique<QObject>();
    access->request(asker.get(), [&] { ++answers; });
    EXPECT_TRUE(waitUntil([&] { return answers == 1; }));
    access->request(asker.get(), [&] { ++answers; });
    asker.reset();

    // No server: turned off, never started by asking.
    server.kill();
    EXPECT_EQ(access->status(), MicAuthorization::denied);
    QTest::qWait(300);
    EXPECT_EQ(answers, 1) << "the second asker was gone";

    // A burst of reads costs one probe.
    auto cached = MicrophoneAccess::soundServer(250ms, 60s);
    EXPECT_EQ(cached->status(), MicAuthorization::denied);
    PulseTestServer again;
    again.makeCurrent();
    EXPECT_EQ(cached->status(), MicAuthorization::denied) << "reused";
    EXPECT_EQ(access->status(), MicAuthorization::authorized);
}

TEST(SoundSettings, TheFirstInstalledSettingsProgramOpensWhereTheAddressPoints)
{
    const auto only = [](QStringList present) {
        return [present](const QString& program) {
            return present.contains(program) ? "/usr/bin/" + program : QString();
        };
    };
    using Command = SoundSettings::Command;
    const QUrl mic("quillmere-settings:microphone");
    const QUrl system("quillmere-settings:system-audio");
    EXPECT_EQ(SoundSettings::command(mic, only({"pavucontrol", "gnome-control-center"})),
              (Command{"/usr/bin/pavucontrol", {"--tab=4"}}));
    EXPECT_EQ(SoundSettings::command(system, only({"pavucontrol"})),
              (Command{"/usr/bin/pavucontrol", {"--tab=2"}}));
    EXPECT_EQ(SoundSettings::command(system, only({"gnome-control-center", "systemsettings"})),
              (Command{"/usr/bin/gnome-control-center", {"sound"}}));
    EXPECT_EQ(SoundSettings::command(mic, only({"systemsettings"})),
              (Command{"/usr/bin/systemsettings", {"kcm_pulseaudio"}}));
    EXPECT_EQ(SoundSettings::command(mic, only({})), std::nullopt);
    EXPECT_EQ(SoundSettings::command(QUrl("quillmere-settings:camera"), only({"pavucontrol"})),
              std::nullopt);
    EXPECT_EQ(SoundSettings::command(QUrl("https://example.org/"), only({"pavucontrol"})),
              std::nullopt);
}
