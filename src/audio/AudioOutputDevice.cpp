/*
 * Answers questions about the sound outputs, each over a short-lived connection of its own that
 * gets the same limit for connecting and for replies and ends with the call. A PulseError at any
 * step becomes an empty answer, so a caller cannot tell an unreachable server from one without
 * outputs.
 */
#include "audio/AudioOutputDevice.h"

#include "platform/PulseLoop.h"

#include <QSet>

namespace quillmere {

namespace {

// A combined output plays through other outputs that are listed themselves.
bool isAggregate(const PulseSinkInfo& sink)
{
    return sink.driver == QLatin1String("module-combine-sink.c");
}

} // namespace

QList<AudioOutputDevice> AudioOutputDevice::availableDevices(std::chrono::milliseconds limit)
{
    QList<AudioOutputDevice> devices;
    try {
        PulseLoop loop("Quillmere devices");
        loop.connect(limit);
        loop.setReplyLimit(limit);
        QSet<QString> names;
        for (const PulseSinkInfo& sink : loop.sinks()) {
            if (sink.channels == 0 || isAggregate(sink) || sink.name.isEmpty())
                continue;
            // Outputs that share a description would look alike in a list, so the first one the
            // server names is kept.
            if (names.contains(sink.description))
                continue;
            names.insert(sink.description);
            devices.append({sink.description, sink.name});
        }
    } catch (const PulseError&) {
        // Outputs gathered before the error are dropped too: a partial list is never returned.
        return {};
    }
    return devices;
}

std::optional<QString> AudioOutputDevice::currentDefaultDeviceUID(std::chrono::milliseconds limit)
{
    try {
        PulseLoop loop("Quillmere devices");
        loop.connect(limit);
        loop.setReplyLimit(limit);
        QString name = loop.serverInfo().defaultSinkName;
        // The name alone does not prove that the sink exists, so it must also have an index.
        if (name.isEmpty() || !loop.sinkIndex(name))
            return std::nullopt;
        return name;
    } catch (const PulseError&) {
        return std::nullopt;
    }
}

std::optional<uint32_t> AudioOutputDevice::resolveDeviceID(const QString& uid,
                                                           std::chrono::milliseconds limit)
{
    try {
        PulseLoop loop("Quillmere devices");
        loop.connect(limit);
        loop.setReplyLimit(limit);
        return loop.sinkIndex(uid);
    } catch (const PulseError&) {
        return std::nullopt;
    }
}

} // namespace quillmere
