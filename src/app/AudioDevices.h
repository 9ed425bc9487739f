#pragma once

#include "app/AppServices.h"
#include "audio/AudioInputDevice.h"
#include "audio/AudioOutputDevice.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quillmere {

// The microphones and outputs the user can pick, and the picks: the microphone a recording or
// test starts with, and the output the sound server plays to. The application model owns it.
// Lives on the main thread; a setter emits its NOTIFY signal on a real change.
class AudioDevices final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<quillmere::AudioInputDevice> availableInputDevices READ availableInputDevices
                   NOTIFY availableInputDevicesChanged)
    Q_PROPERTY(QList<quillmere::AudioOutputDevice> availableOutputDevices READ
                   availableOutputDevices NOTIFY availableOutputDevicesChanged)

public:
    // `switchFailed` shows a message when the sound server refuses an output.
    AudioDevices(const AppServices& services, std::function<void(const QString&)> switchFailed);

    // Re-read the devices; a pick that vanished is forgotten, and with no output picked the
    // default output is adopted. The sound server is asked off the main thread, within a time
    // limit; the lists change when the answer is back (the newest refresh wins).
    QCoro::Task<void> refreshInputDevices();
    QCoro::Task<void> refreshOutputDevices();
    // Makes the output the sound server's default, then picks it; none picks the default. The
    // server is asked off the main thread; the pick, or the message, comes with its answer.
    QCoro::Task<void> switchOutputDevice(std::optional<QString> uid);

    const QList<AudioInputDevice>& availableInputDevices() const { return availableInputDevices_; }
    const std::optional<QString>& selectedInputDeviceUID() const { return selectedInputDeviceUID_; }
    void setSelectedInputDeviceUID(const std::optional<QString>& uid);
    const QList<AudioOutputDevice>& availableOutputDevices() const
    {
        return availableOutputDevices_;
    }
    const std::optional<QString>& selectedOutputDeviceUID() const
    {
        return selectedOutputDeviceUID_;
    }
    void setSelectedOutputDeviceUID(const std::optional<QString>& uid);
    // How long a question may wait on the sound server; 5 s unless a test shortens it.
    void setServerLimit(std::chrono::milliseconds limit) { serverLimit_ = limit; }

Q_SIGNALS:
    void availableInputDevicesChanged();
    void selectedInputDeviceUIDChanged();
    void availableOutputDevicesChanged();
    void selectedOutputDeviceUIDChanged();

private:
    const AppServices& services_;
    std::function<void(const QString&)> switchFailed_;
    QList<AudioInputDevice> availableInputDevices_;
    std::optional<QString> selectedInputDeviceUID_;
    QList<AudioOutputDevice> availableOutputDevices_;
    std::optional<QString> selectedOutputDeviceUID_;
    // Each refresh and output switch is numbered: an answer older than the latest one asked is
    // dropped. A pick made while a refresh was out is the user's: the refresh's answer leaves
    // it alone.
    std::chrono::milliseconds serverLimit_ = AudioInputDevice::deviceLimit;
    quint64 inputRefresh_ = 0;
    quint64 outputRefresh_ = 0;
    quint64 outputSwitch_ = 0;
    quint64 inputPicks_ = 0;
    quint64 outputPicks_ = 0;
};

} // namespace quillmere
