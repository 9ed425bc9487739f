// How long the main thread is held when the sound server stops answering while the microphone
// capture starts or switches: a start against a listener that never answers, and a switch of
// microphone mid-call with the server stopped (SIGSTOP). The figure is the longest gap between
// ticks of a timer on the main thread, from the call until the capture has settled (failed,
// fallen back, or told a loss). Also the device lists and the output switch asked of a server
// that never answers. Run by hand; builds against either form of the capture's start and the
// device questions (waiting in the caller, or awaited), so the same program measures before and
// after.
#include "app/AppServices.h"
#include "app/AudioDevices.h"
#include "audio/AudioCapture.h"

#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchSoundServer.h"
#include "MainThreadStalls.h"

#include "support/Await.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace quillmere;
using namespace quillmere::bench;
using namespace std::chrono_literals;

namespace {

template <typename Capture>
void startCapture(Capture& capture, const QString& path, const std::optional<QString>& uid)
{
    if constexpr (requires { capture.setServerLimit(1000ms); })
        test::await(capture.start(path, uid));
    else
        capture.start(path, uid);
}

// Runs the event loop until `done` or `limitMs`, and returns the longest stall seen from the
// call of `act` on, in milliseconds.
double longestStallMs(const std::function<void()>& act, const std::function<bool()>& done,
                      int limitMs)
{
    MainThreadStalls stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    act();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A tick after the end: a call that held the thread until it was done shows in its gap.
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    stalls.stop();
    return double(stalls.longestGapNs()) / 1e6;
}

template <typename Devices> void askDevices(Devices& devices)
{
    if constexpr (requires { devices.setServerLimit(1000ms); }) {
        test::await(devices.refreshInputDevices());
        test::await(devices.refreshOutputDevices());
        test::await(devices.switchOutputDevice(QStringLiteral("speakers")));
    } else {
        devices.refreshInputDevices();
        devices.refreshOutputDevices();
        devices.switchOutputDevice(QStringLiteral("speakers"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.quillmere.app.AudioCaptureDebug=false"));
    bool met = true;

    {
        const auto server = startSoundServer(deskDevices());
        if (!server)
            return 1;
        server->makeCurrent();
        server->hang();
        AudioCapture capture;
        bool settled = false;
        const double ms = longestStallMs(
            [&] {
                try {
                    startCapture(capture, QDir::tempPath() + QStringLiteral("/hung.wav"),
                                 std::nullopt);
                } catch (const std::exception&) {
                }
                settled = true;
            },
            [&] { return settled; }, 60000);
        std::printf("start against a listener that never answers: longest stall %.1f ms\n", ms);
        met &= result("start_never_answers_stall", ms, Goal::below, 100, "ms");
    }

    {
        const auto server = startSoundServer(deskDevices());
        if (!server)
            return 1;
        server->makeCurrent();
        server->hang();
        const AppServices services;
        AudioDevices devices(services, [](const QString&) {});
        bool settled = false;
        const double ms = longestStallMs(
            [&] {
                askDevices(devices);
                settled = true;
            },
            [&] { return settled; }, 60000);
        std::printf("device lists and output switch on a listener that never answers: longest "
                    "stall %.1f ms\n",
                    ms);
        met &= result("devices_never_answers_stall", ms, Goal::below, 100, "ms");
    }

    {
        const auto server =
            startSoundServer({test::nullSink("speakers"), test::pipeSource("mic1"),
                              test::pipeSource("mic2"), QStringLiteral("set-default-source mic1")});
        if (!server)
            return 1;
        server->makeCurrent();
        AudioCapture capture;
        capture.setReconnectTiming(50ms, 1500ms);
        bool settled = false;
        for (auto signal : {&AudioCapture::serverLost, &AudioCapture::switchFailed,
                            &AudioCapture::microphoneLost})
            QObject::connect(&capture, signal, [&] { settled = true; });
        startCapture(capture, QDir::tempPath() + QStringLiteral("/switch.wav"),
                     QStringLiteral("mic1"));
        server->freeze();
        const double ms = longestStallMs([&] { capture.switchInputDevice(QStringLiteral("mic2")); },
                                         [&] { return settled; }, 180000);
        server->thaw();
        capture.stop();
        std::printf("switch with the server stopped: longest stall %.1f ms\n", ms);
        met &= result("switch_server_stopped_stall", ms, Goal::below, 100, "ms");
    }
    return met ? 0 : 1;
}
