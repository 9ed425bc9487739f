#pragma once

#include <QByteArray>
#include <QFile>

namespace quillmere::bench {

// A size figure of this process from /proc/self/status ("VmRSS:", "VmHWM:"), in bytes; -1 when
// it cannot be read.
inline qint64 processStatusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// The kernel's peak figure ("VmHWM:") restarts from the current one.
inline void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The machine's load averages as /proc/loadavg has them, with its line break.
inline QByteArray loadAverage()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    return loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll() : QByteArray();
}

} // namespace quillmere::bench
