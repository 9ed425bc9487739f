#pragma once

#include "support/PulseTestServer.h"

#include <QStringList>

#include <cstdio>
#include <memory>

namespace quillmere::bench {

// A desk's devices, both the defaults: a microphone "mic1" fed through "mic1.fifo" (48 kHz) and
// an output "speakers" (16 kHz) that plays to nobody; keep the output busy (startSoundServer)
// so that its monitor delivers in small blocks.
inline QStringList deskDevices()
{
    return {
        test::nullSink("speakers"),
        test::pipeSource("mic1"),
        QStringLiteral("set-default-source mic1"),
        QStringLiteral("set-default-sink speakers"),
    };
}

// Devices that run a call faster than real time, both the defaults: a microphone "mic" read
// from "mic.fifo" (48 kHz) and an output "speakers" written to "speakers.fifo" at
// `speakersRate`. The server runs them only as fast as a helper feeds and drains the FIFOs.
inline QStringList pacedDevices(int speakersRate)
{
    return {
        test::pipeSource("mic"),
        QStringLiteral("load-module module-pipe-sink sink_name=speakers file=%DIR%/speakers.fifo "
                       "format=float32le rate=%1 channels=1")
            .arg(speakersRate),
        QStringLiteral("set-default-sink speakers"),
        QStringLiteral("set-default-source mic"),
    };
}

// A private sound server with `script` (see test::PulseTestServer), this process's clients
// pointed at it. With `busySink`, that sink plays silence at `busyRate` for the server's life.
// Null, said on stderr, when it did not start.
inline std::unique_ptr<test::PulseTestServer>
startSoundServer(const QStringList& script, const QString& busySink = {}, int busyRate = 0)
{
    auto server = std::make_unique<test::PulseTestServer>(script);
    if (!server->isRunning() || (!busySink.isEmpty() && !server->keepBusy(busySink, busyRate))) {
        std::fprintf(stderr, "no sound server\n");
        return nullptr;
    }
    server->makeCurrent();
    return server;
}

} // namespace quillmere::bench
