#include "audio/AudioInputDevice.h"

#include "platform/PulseLoop.h"

#include <QSet>

namespace quillmere {

QList<AudioInputDevice> AudioInputDevice::availableDevices(std::chrono::milliseconds limit)
{
    QList<AudioInputDevice> devices;
    try {
        PulseLoop loop("Quillmere devices");
        loop.connect(limit);
        loop.setReplyLimit(limit);
        QSet<QString> names;
        for (const PulseSourceInfo& source : loop.sources()) {
            // A monitor is what an output plays, not a microphone.
            if (source.isMonitor || source.channels == 0)
                continue;
            if (source.name.contains(QLatin1String("Aggregate")) ||
                source.description.contains(QLatin1String("Aggregate")))
                continue;
            // Identical devices share a name; the picker can only show one of them.
            if (names.contains(source.description))
                continue;
            names.insert(source.description);
            devices.append({source.description, source.name});
        }
    } catch (const PulseError&) {
        return {};
    }
    return devices;
}

} // namespace quillmere
