#pragma once

// Shared by the live panel's widget tests: a private sound server with two microphones and a
// speaker, the stand-in programs a call needs, an application model on them, and the panel in
// the tokens' palette on the offscreen platform.

#include "app/AppModel.h"
#include "app/AppModelParts.h"
#include "app/AppModelTestSupport.h"
#include "app/AudioDevices.h"
#include "audio/AudioCapture.h"
#include "audio/SystemAudioCapture.h"
#include "audio/TalkRatioTracker.h"
#include "postcall/PostCallProcessor.h"
#include "records/CallLanguages.h"
#include "runtime/OnDemandModelServer.h"
#include "ui/design/QMConfirmDialog.h"
#include "ui/design/QMTheme.h"
#include "ui/live/LiveAudioDevices.h"
#include "ui/live/LivePanelView.h"
#include "ui/live/LiveRegion.h"
#include "ui/live/StartRecordingSection.h"

#include "support/Await.h"
#include "support/Children.h"
#include "support/PulseTestServer.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/Soon.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTimer>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace quillmere::test {

class LivePanelFixture : public AppModelFixture
{
protected:
    static void SetUpTestSuite() { server = startSoundServer(twoOfEachDesk()); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        AppModelFixture::SetUp();
        server->makeCurrent();
        installStandins({"whisper-server"});
        for (const char* file : {"gemma4-e2b-q4.gguf", "whisper-base.en.bin", "ggml-large-v3.bin"})
            writeFile(AppPaths::path(QStringLiteral("models/") + file), "model\n");
        CallLanguages::setSelected({"en"});
        ScreenFixture::fixSuiteSettings();
    }
    void TearDown() override
    {
        if (panel)
            delete panel.data();
        if (model && (model->isCapturing() || model->isCaptureStarting())) {
            waitUntil([&] { return !model->isCaptureStarting(); });
            model->discardRecording();
        }
        model.reset();
        AppModelFixture::TearDown();
    }

    // The model with its default output switch recorded rather than made.
    AppModel& makePanelModel() { return makePanelModel(services()); }
    AppModel& makePanelModel(AppServices services)
    {
        // Called off the main thread, as the sound server is.
        services.setDefaultOutput = [this](const QString& uid) {
            std::lock_guard lock(outputSwitchesMutex);
            outputSwitches << uid;
            return true;
        };
        model = makeModel(std::move(services));
        AppModelParts::answerModel(*model).setStartTimeout(20);
        // What happens to a meeting after the hand-over is not the panel's concern: the
        // processing step only marks it done.
        AppModelParts::postCallProcessor(*model).setPipeline(
            [](CallSession session, QString, QString, OnDemandModelServer&,
               std::stop_token) -> QCoro::Task<std::optional<CallSession>> {
                session.status = CallSession::Status::done();
                co_return session;
            });
        return *model;
    }

    LivePanelView& showPanel(LivePanelSeams seams = {})
    {
        if (!model)
            makePanelModel();
        if (!seams.openWindow)
            seams.openWindow = [this](const QString& id) { openedWindows << id; };
        panel = new LivePanelView(*model, std::move(seams));
        panel->show();
        // Appearing asks the sound server for the devices; the answer comes off the main thread.
        const AudioDevices& devices = model->audioDevices();
        waitUntil(
            [&] {
                return !devices.availableInputDevices().isEmpty() &&
                       !devices.availableOutputDevices().isEmpty() &&
                       devices.selectedOutputDeviceUID().has_value();
            },
            3000);
        settle();
        return *panel;
    }

    // The panel's parts, by their object names.
    LiveRegion* liveRegion() const { return child<LiveRegion>(panel, "livePanel.region"); }
    LiveAudioDevices* audioDevices() const
    {
        return child<LiveAudioDevices>(panel, "livePanel.devices");
    }
    StartRecordingSection* startSection() const
    {
        return child<StartRecordingSection>(panel, "livePanel.startSection");
    }
    QWidget* askSection() const { return child<QWidget>(panel, "livePanel.askSection"); }

    template <typename T = QWidget> T* find(const char* name) const
    {
        return panel ? panel->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    bool shown(const char* name) const
    {
        const QWidget* widget = find(name);
        return widget && widget->isVisible();
    }
    void click(const char* name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        button->click();
        settle();
    }

    // Starts a call with the panel's own button and waits for both captures.
    void startFromPanel()
    {
        model->setConsentGiven(true);
        settle();
        click("startSection.startButton");
        ASSERT_TRUE(model->currentSessionID()) << model->captureError().value_or("").toStdString();
        ASSERT_TRUE(waitUntil([&] { return model->isCapturing() && !model->isCaptureStarting(); }))
            << model->captureError().value_or("").toStdString();
        settle();
    }

    const CallSession* current() const
    {
        for (const CallSession& session : model->callSessions()) {
            if (model->currentSessionID() && session.id == *model->currentSessionID())
                return &session;
        }
        return nullptr;
    }

    // A microphone level report, sent from another thread as the capture sends it.
    void micLevel(float rms, double duration = 0.1)
    {
        std::thread([&] {
            AppModelParts::audioCapture(*model).onLevel(rms, duration, false);
        }).join();
        settle();
    }

    void screenshot(const QString& name)
    {
        QTest::qWait(200); // lets a fold end
        settle();
        saveScreenshot(panel, name);
    }

    static inline std::unique_ptr<PulseTestServer> server;
    std::unique_ptr<AppModel> model;
    QPointer<LivePanelView> panel;
    QStringList openedWindows;
    // The outputs made the default, in order.
    QStringList switches() const
    {
        std::lock_guard lock(outputSwitchesMutex);
        return outputSwitches;
    }
    void clearSwitches()
    {
        std::lock_guard lock(outputSwitchesMutex);
        outputSwitches.clear();
    }
    mutable std::mutex outputSwitchesMutex;
    QStringList outputSwitches;
};

} // namespace quillmere::test
