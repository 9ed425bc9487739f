#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace quillmere::test {

// A size figure of this process from /proc/self/status ("VmRSS:" what it holds now, "VmHWM:" the
// most since resetPeakMemory()), in bytes; -1 when it cannot be read.
inline qint64 processStatusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The kernel's peak figure ("VmHWM:") starts again from the current one.
inline void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace quillmere::test
