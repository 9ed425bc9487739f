#include "app/AudioDevices.h"

#include "app/Published.h"

#include <algorithm>
#include <utility>

namespace quillmere {

namespace {

constexpr char outputSwitchFailedMessage[] = "Couldn't switch audio output.";

} // namespace

AudioDevices::AudioDevices(const AppServices& services,
                           std::function<void(const QString&)> switchFailed)
    : services_(services), switchFailed_(std::move(switchFailed))
{}

void AudioDevices::refreshInputDevices()
{
    assignPublished(*this, availableInputDevices_, AudioInputDevice::availableDevices(),
                    &AudioDevices::availableInputDevicesChanged);
    if (selectedInputDeviceUID_ &&
        std::none_of(
            availableInputDevices_.begin(), availableInputDevices_.end(),
            [&](const AudioInputDevice& device) { return device.uid == *selectedInputDeviceUID_; }))
        setSelectedInputDeviceUID(std::nullopt);
}

void AudioDevices::refreshOutputDevices()
{
    assignPublished(*this, availableOutputDevices_, AudioOutputDevice::availableDevices(),
                    &AudioDevices::availableOutputDevicesChanged);
    const std::optional<QString> defaultUID = AudioOutputDevice::currentDefaultDeviceUID();
    const auto listed = [&](const QString& uid) {
        return std::any_of(availableOutputDevices_.begin(), availableOutputDevices_.end(),
                           [&](const AudioOutputDevice& device) { return device.uid == uid; });
    };
    if (selectedOutputDeviceUID_) {
        // A vanished output is forgotten now; the default is adopted at the next refresh.
        if (!listed(*selectedOutputDeviceUID_))
            setSelectedOutputDeviceUID(std::nullopt);
        return;
    }
    if (defaultUID && listed(*defaultUID))
        setSelectedOutputDeviceUID(defaultUID);
}

void AudioDevices::switchOutputDevice(const std::optional<QString>& uid)
{
    if (!uid) {
        setSelectedOutputDeviceUID(std::nullopt);
        return;
    }
    const bool switched = AudioOutputDevice::resolveDeviceID(*uid).has_value() &&
                          services_.setDefaultOutput && services_.setDefaultOutput(*uid);
    if (!switched) {
        switchFailed_(QString::fromUtf8(outputSwitchFailedMessage));
        return;
    }
    setSelectedOutputDeviceUID(uid);
}

void AudioDevices::setSelectedInputDeviceUID(const std::optional<QString>& uid)
{
    assignPublished(*this, selectedInputDeviceUID_, uid,
                    &AudioDevices::selectedInputDeviceUIDChanged);
}

void AudioDevices::setSelectedOutputDeviceUID(const std::optional<QString>& uid)
{
    assignPublished(*this, selectedOutputDeviceUID_, uid,
                    &AudioDevices::selectedOutputDeviceUIDChanged);
}

} // namespace quillmere
