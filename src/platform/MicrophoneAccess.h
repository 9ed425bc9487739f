#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace quillmere {

// Whether the application may use the microphone.
enum class MicAuthorization { notDetermined, restricted, denied, authorized };

// The microphone permission. Linux desktops ask no per-application question: the sound server
// either takes the application's connection or does not, so that is what is reported.
class MicrophoneAccess
{
public:
    virtual ~MicrophoneAccess() = default;

    virtual MicAuthorization status() = 0;
    // Asks again; `done` runs later on the main thread, and only while `context` lives.
    virtual void request(QObject* context, std::function<void()> done) = 0;

    // The sound server's answer: a connection it accepts is authorized, one it refuses (or no
    // server) denied, none in `timeout` not determined. A status is reused for `reuseFor`, so a
    // burst of redraws costs one probe.
    static std::shared_ptr<MicrophoneAccess>
    soundServer(std::chrono::milliseconds timeout = std::chrono::milliseconds(250),
                std::chrono::milliseconds reuseFor = std::chrono::milliseconds(1000));
};

} // namespace quillmere
