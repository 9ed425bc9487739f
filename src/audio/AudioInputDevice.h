#pragma once

#include <QList>
#include <QString>

namespace quillmere {

// A microphone the capture can open: `uid` is the sound server's source name.
struct AudioInputDevice
{
    QString name;
    QString uid;

    const QString& id() const { return uid; }
    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;

    // The microphones in the server's order, one per name; empty when the server cannot be
    // asked. Blocking; callable from any thread but not from inside a sound-server callback.
    static QList<AudioInputDevice> availableDevices();
};

} // namespace quillmere
