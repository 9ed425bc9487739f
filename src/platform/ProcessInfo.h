#pragma once

#include <QList>
#include <QString>

namespace quillmere {

// What Linux tells about processes through /proc.
namespace ProcessInfo {

// True when `pid` is a child of this process that has not exited (a zombie counts as exited).
bool isRunningChild(qint64 pid);

// True when `pid` exists and has not finished exiting (any of its threads still runs).
bool isAlive(qint64 pid);

// The parent of `pid`; 0 when it cannot be read.
qint64 parentOf(qint64 pid);

// This user's processes whose command name is `name` (the kernel keeps its first 15 bytes), as
// `pgrep -x` finds them.
QList<qint64> ownProcessesNamed(const QString& name);

// The resolved path of the process's executable; empty when it cannot be read or the file was
// deleted.
QString executablePath(qint64 pid);

// True when any process listens on TCP `port` (IPv4 or IPv6).
bool portHasListener(int port);

// True when the process holds a TCP socket listening on `port` (IPv4 or IPv6).
bool listensOn(qint64 pid, int port);

// True when every socket listening on TCP `port` belongs to the process, so that a connection
// to the port can only reach it.
bool listensAloneOn(qint64 pid, int port);

} // namespace ProcessInfo
} // namespace quillmere
