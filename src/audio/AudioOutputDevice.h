#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillmere {

// A sound output: `uid` is the sound server's sink name.
struct AudioOutputDevice
{
    QString name;
    QString uid;

    const QString& id() const { return uid; }
    friend bool operator==(const AudioOutputDevice&, const AudioOutputDevice&) = default;

    // All blocking; callable from any thread but not from inside a sound-server callback.
    // Nothing fails: an unreachable server gives an empty list or nothing.
    static QList<AudioOutputDevice> availableDevices();
    static std::optional<QString> currentDefaultDeviceUID();
    // The server's index of the output with this uid.
    static std::optional<uint32_t> resolveDeviceID(const QString& uid);
};

} // namespace quillmere
