/*
 * Keeps the lists of microphones and outputs, and the chosen one of each, in step with the sound
 * server without blocking the calling thread. A refresh, or a switch to a named output, takes a
 * run number, hands its questions to a background job and, on resuming, checks that the object
 * still exists and that its number is still the newest before it changes anything. Picks change
 * through two setters that count real changes, which is how a refresh can tell whether a pick
 * moved while it waited.
 */
#include "app/AudioDevices.h"

#include "app/Published.h"
#include "platform/RunBlocking.h"

#include <QPointer>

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

QCoro::Task<void> AudioDevices::refreshInputDevices()
{
    QPointer<AudioDevices> self(this);
    const quint64 run = ++inputRefresh_;
    const quint64 picks = inputPicks_;
    // The job gets a copy of the limit and nothing of this object, which may be destroyed while
    // the job runs.
    auto listing =
        runBlocking([limit = serverLimit_] { return AudioInputDevice::availableDevices(limit); });
    const QList<AudioInputDevice> devices = co_await std::move(listing);
    if (!self || run != inputRefresh_)
        co_return;
    assignPublished(*this, availableInputDevices_, devices,
                    &AudioDevices::availableInputDevicesChanged);
    // The count taken before the wait must still match: if it was 4 and the user picked another
    // microphone meanwhile, it is 5, and the pick stays even when this older listing lacks it.
    if (picks == inputPicks_ && selectedInputDeviceUID_ &&
        std::none_of(
            availableInputDevices_.begin(), availableInputDevices_.end(),
            [&](const AudioInputDevice& device) { return device.uid == *selectedInputDeviceUID_; }))
        setSelectedInputDeviceUID(std::nullopt);
}

QCoro::Task<void> AudioDevices::refreshOutputDevices()
{
    QPointer<AudioDevices> self(this);
    const quint64 run = ++outputRefresh_;
    const quint64 picks = outputPicks_;
    auto listing = runBlocking([limit = serverLimit_] {
        return std::pair(AudioOutputDevice::availableDevices(limit),
                         AudioOutputDevice::currentDefaultDeviceUID(limit));
    });
    const auto [devices, defaultUID] = co_await std::move(listing);
    if (!self || run != outputRefresh_)
        co_return;
    assignPublished(*this, availableOutputDevices_, devices,
                    &AudioDevices::availableOutputDevicesChanged);
    if (picks != outputPicks_)
        co_return;
    const auto listed = [&](const QString& uid) {
        return std::any_of(availableOutputDevices_.begin(), availableOutputDevices_.end(),
                           [&](const AudioOutputDevice& device) { return device.uid == uid; });
    };
    if (selectedOutputDeviceUID_) {
        // A vanished output is forgotten now; the default is adopted at the next refresh.
        if (!listed(*selectedOutputDeviceUID_))
            setSelectedOutputDeviceUID(std::nullopt);
        co_return;
    }
    // A default that is missing from the list just published is not adopted, so the pick stays
    // empty.
    if (defaultUID && listed(*defaultUID))
        setSelectedOutputDeviceUID(defaultUID);
}

QCoro::Task<void> AudioDevices::switchOutputDevice(std::optional<QString> uid)
{
    const std::optional<QString> wanted = std::move(uid);
    // Counted before the early return below, so that choosing none also makes a switch still under
    // way drop its answer.
    const quint64 run = ++outputSwitch_;
    if (!wanted) {
        setSelectedOutputDeviceUID(std::nullopt);
        co_return;
    }
    QPointer<AudioDevices> self(this);
    auto switching = runBlocking(
        [name = *wanted, setDefault = services_.setDefaultOutput, limit = serverLimit_] {
            // The name must resolve to a present device before the default is touched; an unset
            // function counts as a refusal.
            return AudioOutputDevice::resolveDeviceID(name, limit).has_value() && setDefault &&
                   setDefault(name);
        });
    const bool switched = co_await std::move(switching);
    // After a switch to A and then to B, A's answer neither moves the pick nor shows a message.
    if (!self || run != outputSwitch_)
        co_return;
    if (!switched) {
        switchFailed_(QString::fromUtf8(outputSwitchFailedMessage));
        co_return;
    }
    setSelectedOutputDeviceUID(wanted);
}

void AudioDevices::setSelectedInputDeviceUID(const std::optional<QString>& uid)
{
    // Setting the same value again is not counted as a pick. The count rises before the change is
    // published, so code reacting to the signal finds it up to date.
    if (uid != selectedInputDeviceUID_)
        ++inputPicks_;
    assignPublished(*this, selectedInputDeviceUID_, uid,
                    &AudioDevices::selectedInputDeviceUIDChanged);
}

void AudioDevices::setSelectedOutputDeviceUID(const std::optional<QString>& uid)
{
    if (uid != selectedOutputDeviceUID_)
        ++outputPicks_;
    assignPublished(*this, selectedOutputDeviceUID_, uid,
                    &AudioDevices::selectedOutputDeviceUIDChanged);
}

} // namespace quillmere
