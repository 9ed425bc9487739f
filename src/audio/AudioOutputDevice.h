#pragma once

#include <QList>
#include <QString>

#include <chrono>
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
    // Nothing fails: a server that cannot be reached, or does not answer within `limit`, gives
    // an empty list or nothing.
    static constexpr std::chrono::milliseconds deviceLimit{5000};
    static QList<AudioOutputDevice> availableDevices(std::chrono::milliseconds limit = deviceLimit);
    static std::optional<QString>
    currentDefaultDeviceUID(std::chrono::milliseconds limit = deviceLimit);
    // The server's index of the output with this uid.
    static std::optional<uint32_t> resolveDeviceID(const QString& uid,
                                                   std::chrono::milliseconds limit = deviceLimit);
};

} // namespace quillmere
