// The audio devices of a running call in the live panel: the disclosure, the microphone's
// confirmation, switching microphones and outputs, the silence warning; and every model
// property the panel reads, each followed by the one widget that shows it.

#include "ui/live/LiveAudioDevices.h"

#include "LiveTestSupport.h"
#include "app/AppModelParts.h"
#include "app/AudioDevices.h"
#include "records/AccountStore.h"
#include "ui/design/QMCompactMicMeter.h"
#include "ui/design/QMDegradedNotice.h"
#include "ui/design/QMDisclosureButton.h"
#include "ui/design/QMLiveMicMeter.h"
#include "ui/design/QMTalkRatioBar.h"
#include "ui/design/QMText.h"
#include "ui/live/DevicePicker.h"
#include "ui/live/LiveMicStatus.h"
#include "ui/live/StartRecordingSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace quillmere;
using quillmere::test::settle;
using test::waitUntil;

class LiveAudioDevicesTest : public test::LivePanelFixture
{
protected:
    LiveAudioDevices* devices() const { return audioDevices(); }
    DevicePicker* micPicker() const
    {
        return test::child<DevicePicker>(devices(), "devices.micPicker.live");
    }
    DevicePicker* outputPicker() const
    {
        return test::child<DevicePicker>(devices(), "devices.outputPicker");
    }
    // The microphone status moves with the list; it is looked up in the whole panel.
    LiveMicStatus* micStatus() const
    {
        return test::child<LiveMicStatus>(panel, "devices.micStatus");
    }
    QMLiveMicMeter* liveMeter() const
    {
        return test::child<QMLiveMicMeter>(panel, "micStatus.liveMeter");
    }
    QMCompactMicMeter* compactMeter() const
    {
        return test::child<QMCompactMicMeter>(panel, "micStatus.compactMeter");
    }
    QMText* silenceWarning() const
    {
        return test::child<QMText>(panel, "micStatus.silenceWarning");
    }
    static QComboBox* menuOf(DevicePicker* picker)
    {
        return test::child<QComboBox>(picker, "devicePicker.menu");
    }
    int switchMarkers() const { return int(current()->deviceSwitchMarkers.size()); }
    void choose(DevicePicker* picker, const QString& name)
    {
        QComboBox* menu = menuOf(picker);
        const int index = menu->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        menu->setCurrentIndex(index);
        Q_EMIT menu->activated(index);
        settle();
    }
};

TEST_F(LiveAudioDevicesTest, TheMicrophoneIsConfirmedAfterTwentyLevelsAboveATenth)
{
    showPanel();
    startFromPanel();
    ASSERT_TRUE(devices()->isVisible());
    EXPECT_FALSE(devices()->isOpen());
    EXPECT_TRUE(micStatus()->isVisible()) << "closed, the status shows alone";
    EXPECT_TRUE(liveMeter()->isVisible());
    EXPECT_FALSE(compactMeter()->isVisible());

    // Levels count only above 0.1 (the meter smooths the reports, so loud ones are sent).
    for (int i = 0; i < 5; ++i) {
        micLevel(0.0f);
        micLevel(0.029f); // 0.029 / 0.3 is under 0.1
    }
    EXPECT_EQ(devices()->counter().heardUpdates, 0);
    const int widgets = int(panel->findChildren<QWidget*>().size());
    for (int i = 0; i < 19; ++i)
        micLevel(i % 2 ? 0.3f : 0.25f);
    EXPECT_EQ(devices()->counter().heardUpdates, 19);
    EXPECT_TRUE(liveMeter()->isVisible());
    micLevel(0.3f);
    micLevel(0.25f);
    EXPECT_TRUE(devices()->counter().confirmed);
    EXPECT_FALSE(liveMeter()->isVisible());
    EXPECT_TRUE(compactMeter()->isVisible());
    EXPECT_GT(compactMeter()->level(), 0.5f);

    // A hundred more levels make no widget.
    for (int i = 0; i < 100; ++i)
        micLevel(float(i % 10) / 20.0f);
    EXPECT_EQ(int(panel->findChildren<QWidget*>().size()), widgets);

    // Pausing and opening the disclosure keep the count; a microphone change starts it again.
    click("livePanel.pause");
    click("livePanel.resume");
    click("devices.header");
    EXPECT_TRUE(devices()->isOpen());
    EXPECT_TRUE(devices()->counter().confirmed);
    EXPECT_TRUE(compactMeter()->isVisible());
    screenshot("live-panel-devices-open-light");
    const int before = switchMarkers();
    choose(micPicker(), "Headset");
    EXPECT_EQ(model->audioDevices().selectedInputDeviceUID(), QStringLiteral("mic2"));
    EXPECT_EQ(switchMarkers(), before + 1) << "the call switched microphones";
    EXPECT_FALSE(devices()->counter().confirmed);
    EXPECT_EQ(devices()->counter().heardUpdates, 0);
    EXPECT_TRUE(liveMeter()->isVisible());
}

TEST_F(LiveAudioDevicesTest, AChangeMadeByTheModelSwitchesToo)
{
    showPanel();
    startFromPanel();
    click("devices.header");
    choose(micPicker(), "Headset");
    ASSERT_EQ(model->audioDevices().selectedInputDeviceUID(), QStringLiteral("mic2"));
    const int before = switchMarkers();
    for (int i = 0; i < 3; ++i)
        micLevel(i % 2 ? 0.25f : 0.3f);
    ASSERT_EQ(devices()->counter().heardUpdates, 3);

    // The capture fell back to the system default: handled like a choice of "System default".
    Q_EMIT AppModelParts::audioCapture(*model).deviceFallback();
    ASSERT_TRUE(waitUntil([&] { return !model->audioDevices().selectedInputDeviceUID(); }));
    settle();
    EXPECT_EQ(switchMarkers(), before + 1);
    EXPECT_EQ(devices()->counter().heardUpdates, 0);
    EXPECT_EQ(menuOf(micPicker())->currentText(), "System default");
    EXPECT_TRUE(panel->findChild<QMText*>("livePanel.captureError")->isVisible());

    // With the disclosure closed the live menu is not shown: a change does not switch.
    click("devices.header");
    ASSERT_FALSE(devices()->isOpen());
    model->audioDevices().setSelectedInputDeviceUID(QStringLiteral("mic1"));
    settle();
    EXPECT_EQ(switchMarkers(), before + 1);
}

TEST_F(LiveAudioDevicesTest, OutputsSwitchDuringTheCall)
{
    showPanel();
    startFromPanel();
    click("devices.header");
    clearSwitches();
    choose(outputPicker(), "Headphones");
    EXPECT_SOON_EQ(switches(), QStringList{"headphones"});
    choose(outputPicker(), "System default");
    settle();
    EXPECT_EQ(switches(), QStringList{"headphones"});
    EXPECT_FALSE(model->audioDevices().selectedOutputDeviceUID());
    // Adopts the default again: a change like any other.
    test::await(model->audioDevices().refreshOutputDevices());
    EXPECT_SOON_EQ(switches(), (QStringList{"headphones", "speakers"}));
    test::await(model->audioDevices().refreshInputDevices());
    test::await(model->audioDevices().refreshOutputDevices()); // nothing changed: nothing switches
    settle();
    EXPECT_EQ(switches().size(), 2);
}

TEST_F(LiveAudioDevicesTest, SilenceOpensTheDevicesWithTheWarning)
{
    showPanel();
    startFromPanel();
    for (int i = 0; i < 10; ++i)
        micLevel(0.0001f, 1.5);
    ASSERT_TRUE(model->micSendingSilence());
    settle();
    auto* header = test::child<QMDisclosureButton>(devices(), "devices.header");
    EXPECT_TRUE(devices()->isOpen());
    EXPECT_EQ(header->property("qmSymbol").toString(), "chevron.down");
    EXPECT_EQ(header->accessibleName(), "Hide audio devices");
    auto* warning = silenceWarning();
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().contains("in your sound settings, or choose another microphone"));
    EXPECT_TRUE(micPicker()->isAncestorOf(micStatus()))
        << "the warning stands under the microphone menu";
    screenshot("live-panel-silence-light");
    QMTheme::instance().setForcedAppearance(Appearance::dark);
    screenshot("live-panel-silence-dark");
    QMTheme::instance().setForcedAppearance(Appearance::light);

    // The header still toggles the flag; it shows once the silence ends.
    click("devices.header");
    EXPECT_TRUE(devices()->isOpen());
    micLevel(0.5f);
    ASSERT_FALSE(model->micSendingSilence());
    settle();
    EXPECT_TRUE(devices()->isOpen()) << "opened by the click during the silence";
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(LiveAudioDevicesTest, WithoutDevicesTheOpenDisclosureHasNoMeter)
{
    showPanel();
    startFromPanel();
    // The device lists come from a sound server that is not there; the call goes on.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(test::testRoot()) + "/no-such-server");
    test::await(model->audioDevices().refreshInputDevices());
    test::await(model->audioDevices().refreshOutputDevices());
    server->makeCurrent();
    settle();
    ASSERT_TRUE(model->audioDevices().availableInputDevices().isEmpty());
    click("devices.header");
    EXPECT_FALSE(micPicker()->isVisible());
    EXPECT_FALSE(outputPicker()->isVisible());
    EXPECT_FALSE(micStatus()->isVisible());
    for (int i = 0; i < 10; ++i)
        micLevel(0.0001f, 1.5);
    ASSERT_TRUE(model->micSendingSilence());
    EXPECT_FALSE(silenceWarning()->isVisible());
    micLevel(0.5f);
    click("devices.header");
    EXPECT_TRUE(micStatus()->isVisible()) << "closed, the status shows alone";
}

// Each property the panel reads, changed on its own, moves the one widget that shows it.
TEST_F(LiveAudioDevicesTest, EveryPropertyThePanelReadsIsFollowed)
{
    makePanelModel();
    const Account acme = model->accountStore().createAccount("Acme");
    showPanel();
    const auto visible = [&](const char* name) { return shown(name); };
    const auto textOf = [&](const char* name) {
        if (auto* t = find<QMText>(name))
            return t->text();
        if (auto* b = find<QAbstractButton>(name))
            return b->text();
        if (auto* l = find<QLineEdit>(name))
            return l->text();
        if (auto* e = find<QPlainTextEdit>(name))
            return e->toPlainText();
        return QString();
    };

    // Idle.
    const struct
    {
        const char* property;
        std::function<void()> change;
        std::function<bool()> followed;
    } idle[] = {
        {"liveTitle", [&] { model->setLiveTitle("Renewal"); },
         [&] { return textOf("livePanel.titleField") == "Renewal"; }},
        {"liveNotes", [&] { model->setLiveNotes("Seats"); },
         [&] { return textOf("livePanel.notesEditor") == "Seats"; }},
        {"pendingAccountID", [&] { model->setPendingAccountID(acme.id); },
         [&] { return textOf("livePanel.tagButton") == "Acme"; }},
        {"accountStore", [&] { model->accountStore().renameAccount(acme.id, "Acme Ltd"); },
         [&] { return textOf("livePanel.tagButton") == "Acme Ltd"; }},
        {"pendingContactID",
         [&] {
             model->setPendingContactID(
                 model->accountStore().createContact("Bo", std::nullopt, std::nullopt).id);
         },
         [&] { return textOf("livePanel.tagButton") == "Acme Ltd \u00b7 Bo"; }},
        {"micSeemsQuiet",
         [&] {
             std::thread([&] {
                 AppModelParts::audioCapture(*model).onGainCalibrated(5.0f, 0.1f);
             }).join();
         },
         [&] { return visible("livePanel.quietMicNotice"); }},
        {"captureError",
         [&] { model->audioDevices().switchOutputDevice(QStringLiteral("no-such-sink")); },
         [&] { return textOf("livePanel.captureError") == "Couldn't switch audio output."; }},
        {"consentGiven", [&] { model->setConsentGiven(true); },
         [&] { return find<QCheckBox>("startSection.consentCheck")->isChecked(); }},
        {"summaryOnlyMode", [&] { model->setSummaryOnlyMode(true); },
         [&] { return textOf("startSection.modeDescription").contains("erased"); }},
        {"callAudioConfirmed", [&] { model->setCallAudioConfirmed(true); },
         [&] { return !visible("startSection.systemAudioNote"); }},
        {"updateRequiredBlock", [&] { model->setUpdateRequiredBlock(true); },
         [&] { return visible("startSection.blockText"); }},
        {"updatedTermsPending", [&] { model->setUpdatedTermsPending(true); },
         [&] { return textOf("startSection.blockText").startsWith("Agree"); }},
        {"selectedInputDeviceUID",
         [&] { model->audioDevices().setSelectedInputDeviceUID(QString("mic2")); },
         [&] {
             return menuOf(test::child<DevicePicker>(startSection(), "devices.micPicker.preCall"))
                        ->currentText() == "Headset";
         }},
        {"selectedOutputDeviceUID",
         [&] { model->audioDevices().setSelectedOutputDeviceUID(std::nullopt); },
         [&] {
             return menuOf(test::child<DevicePicker>(startSection(), "devices.outputPicker"))
                        ->currentText() == "System default";
         }},
    };
    for (const auto& c : idle) {
        SCOPED_TRACE(c.property);
        EXPECT_FALSE(c.followed()) << "already so before the change";
        c.change();
        EXPECT_TRUE(waitUntil(c.followed, 2000));
    }
    model->setUpdateRequiredBlock(false);
    model->setUpdatedTermsPending(false);

    // Recording.
    startFromPanel();
    model->setSalesPackEnabled(true);
    settle();
    const struct
    {
        const char* property;
        std::function<void()> change;
        std::function<bool()> followed;
    } recording[] = {
        {"talkRatioReady",
         [&] { Q_EMIT AppModelParts::talkRatioTracker(*model).isWarmedUpChanged(true); },
         [&] { return visible("livePanel.talkRatio"); }},
        {"micTalkFraction", [&] { AppModelParts::talkRatioTracker(*model).recordMic(1.0, true); },
         [&] { return find<QMTalkRatioBar>("livePanel.talkRatio")->micFraction() > 0.5; }},
        {"salesPackEnabled", [&] { model->setSalesPackEnabled(false); },
         [&] { return !visible("livePanel.talkRatio"); }},
        {"currentMicLevel", [&] { micLevel(0.3f); }, [&] { return liveMeter()->level() > 0.9f; }},
        {"micSendingSilence",
         [&] {
             for (int i = 0; i < 10; ++i)
                 micLevel(0.0001f, 1.5);
         },
         [&] { return silenceWarning()->isVisible(); }},
        {"callSessions", [&] { model->pauseRecording(); },
         [&] { return textOf("livePanel.stateText") == "Paused at"; }},
    };
    for (const auto& c : recording) {
        SCOPED_TRACE(c.property);
        EXPECT_FALSE(c.followed()) << "already so before the change";
        c.change();
        EXPECT_TRUE(waitUntil(c.followed, 2000));
    }
}
