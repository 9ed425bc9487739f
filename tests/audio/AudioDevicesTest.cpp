/*
 * Checks device listing, default lookup and id lookup against a PulseAudio test server. The suite
 * loads its server once with devices that should be listed and others that should be filtered out,
 * then makes it current for the static device calls. The fixture's tests share that server, so a
 * default sink changed in one stays changed for those that run later. The last test stands apart
 * from the fixture and brings its own empty server.
 */
#include "audio/AudioInputDevice.h"
#include "audio/AudioOutputDevice.h"

#include "support/PulseTestServer.h"

#include <gtest/gtest.h>

using quillmere::test::nullSink;
using quillmere::test::pipeSource;
using quillmere::test::PulseTestServer;

namespace quillmere {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of the
// device type for failed list comparisons to show names and uids.
void PrintTo(const AudioInputDevice& d, std::ostream* os)
{
    *os << "{" << d.name.toStdString() << ", " << d.uid.toStdString() << "}";
}
void PrintTo(const AudioOutputDevice& d, std::ostream* os)
{
    *os << "{" << d.name.toStdString() << ", " << d.uid.toStdString() << "}";
}
} // namespace quillmere

using namespace quillmere;

class AudioDevices : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Order matters. Each twin is loaded after the device whose name it repeats, so the tests
        // can tell that the first is kept: speakers before twin_out, usb_mic before usb_mic_2. The
        // combined sink refers to its slaves by name, so they come before it. "Aggregate" appears
        // once in a source's id and once in a description, so a filter that looks at just one of
        // them fails.
        server = new PulseTestServer({
            nullSink("speakers", "Speakers"),
            nullSink("headset_out", "Headset"),
            nullSink("twin_out", "Speakers"),
            QStringLiteral("load-module module-combine-sink sink_name=combined "
                           "slaves=speakers,headset_out"),
            pipeSource("headset_in", {}, "Headset"),
            pipeSource("usb_mic", {}, "USB Microphone"),
            pipeSource("usb_mic_2", {}, "USB Microphone"),
            pipeSource("Aggregate_in", {}, "Plain name"),
            pipeSource("plain_id", {}, "My Aggregate Device"),
            QStringLiteral("set-default-sink speakers"),
        });
        ASSERT_TRUE(server->isRunning());
        server->makeCurrent();
        // The devices that must be left out are really there.
        const auto sinks = server->pactl({"list", "short", "sinks"});
        const auto sources = server->pactl({"list", "short", "sources"});
        // Both replies are dereferenced below, so a query without an answer has to stop here.
        ASSERT_TRUE(sinks && sources);
        ASSERT_TRUE(sinks->contains("combined") && sinks->contains("twin_out"));
        ASSERT_TRUE(sources->contains("Aggregate_in") && sources->contains("plain_id") &&
                    sources->contains("usb_mic_2") && sources->contains("speakers.monitor"));
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static inline PulseTestServer* server = nullptr;
};

TEST_F(AudioDevices, ListsMicrophonesWithoutMonitorsAggregatesOrDuplicateNames)
{
    const QList<AudioInputDevice> expected = {
        {QStringLiteral("Headset"), QStringLiteral("headset_in")},
        {QStringLiteral("USB Microphone"), QStringLiteral("usb_mic")},
    };
    EXPECT_EQ(AudioInputDevice::availableDevices(), expected);
}

TEST_F(AudioDevices, ListsOutputsWithoutCombinedOnesOrDuplicateNames)
{
    const QList<AudioOutputDevice> expected = {
        {QStringLiteral("Speakers"), QStringLiteral("speakers")},
        {QStringLiteral("Headset"), QStringLiteral("headset_out")},
    };
    EXPECT_EQ(AudioOutputDevice::availableDevices(), expected);
}

TEST_F(AudioDevices, FollowsTheDefaultOutputAndResolvesIds)
{
    EXPECT_EQ(AudioOutputDevice::currentDefaultDeviceUID(), QStringLiteral("speakers"));
    // The lookup has to ask the server again: an answer remembered from the check above would
    // still be speakers.
    ASSERT_TRUE(server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("headset_out")}));
    EXPECT_EQ(AudioOutputDevice::currentDefaultDeviceUID(), QStringLiteral("headset_out"));

    const auto id = AudioOutputDevice::resolveDeviceID(QStringLiteral("headset_out"));
    ASSERT_TRUE(id.has_value());
    const auto listed =
        server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    ASSERT_TRUE(listed);
    // The short list puts a sink's index and a tab before its name, which ties the id to this
    // sink.
    EXPECT_TRUE(listed->contains(QStringLiteral("%1\theadset_out").arg(*id)));
    EXPECT_FALSE(AudioOutputDevice::resolveDeviceID(QStringLiteral("no_such_sink")));
    EXPECT_FALSE(AudioOutputDevice::resolveDeviceID(QString()));
}

TEST(AudioDevicesWithoutServer, EmptyOrMissingServerGivesNothing)
{
    {
        PulseTestServer empty;
        ASSERT_TRUE(empty.isRunning());
        empty.makeCurrent();
        EXPECT_TRUE(AudioInputDevice::availableDevices().isEmpty());
        EXPECT_TRUE(AudioOutputDevice::availableDevices().isEmpty());
        EXPECT_FALSE(AudioOutputDevice::currentDefaultDeviceUID());
    }
    // The server is gone now: its socket leads nowhere.
    EXPECT_TRUE(AudioInputDevice::availableDevices().isEmpty());
    EXPECT_FALSE(AudioOutputDevice::currentDefaultDeviceUID());
    EXPECT_FALSE(AudioOutputDevice::resolveDeviceID(QStringLiteral("speakers")));
}
