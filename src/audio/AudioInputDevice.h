#pragma once

#include <QList>
#include <QString>

#include <chrono>

namespace quillmere {

// A microphone the capture can open: `uid` is the sound server's source name.
struct AudioInputDevice
{
    QString name;
    QString uid;

    const QString& id() const { return uid; }
    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;

    // The microphones in the server's order, one per name; empty when the server cannot be
    // asked, or did not answer within `limit`. Blocking; callable from any thread but not from
    // inside a sound-server callback.
    static QList<AudioInputDevice> availableDevices(std::chrono::milliseconds limit = deviceLimit);
    // How long a device question may wait on the sound server, unless told otherwise.
    static constexpr std::chrono::milliseconds deviceLimit{5000};
};

} // namespace quillmere
