#include "platform/ProcessInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::ProcessInfo {

namespace {

struct Status
{
    char state = 0;
    qint64 parent = 0;
};

// Reads state and parent from /proc/<pid>/stat. The command name in parentheses may itself
// hold spaces or parentheses, so parsing starts after the last ')'.
bool readStatus(qint64 pid, Status& status)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = text.mid(close + 1).trimmed().split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return false;
    status.state = fields[0][0];
    status.parent = fields[1].toLongLong();
    return true;
}

// Inodes of the sockets listening on `port`, from the kernel's TCP tables.
QSet<QByteArray> listeningInodes(int port)
{
    QSet<QByteArray> inodes;
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // header
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            if (fields.size() < 10)
                continue;
            const QByteArray local = fields[1];
            const bool listening = fields[3] == "0A";
            if (listening && local.endsWith(":" + portHex))
                inodes.insert(fields[9]);
        }
    }
    return inodes;
}

QString readLink(const QString& path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    if (n <= 0 || std::cmp_equal(n, sizeof buffer))
        return {};
    return QFile::decodeName(QByteArray(buffer, int(n)));
}

} // namespace

bool isRunningChild(qint64 pid)
{
    Status status;
    return readStatus(pid, status) && status.parent == ::getpid() && status.state != 'Z' &&
           status.state != 'X';
}

bool isAlive(qint64 pid)
{
    Status status;
    if (!readStatus(pid, status))
        return false;
    if (status.state != 'Z' && status.state != 'X')
        return true;
    // A thread-group leader shows as a zombie while its other threads are still exiting, and
    // the process's files (its sockets) are released only when the last of them is gone.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(tid) + QStringLiteral("/stat"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.readAll();
        const int close = text.lastIndexOf(')');
        if (close >= 0 && close + 2 < text.size()) {
            const char state = text.at(close + 2);
            if (state != 'Z' && state != 'X')
                return true;
        }
    }
    return false;
}

qint64 parentOf(qint64 pid)
{
    Status status;
    return readStatus(pid, status) ? status.parent : 0;
}

QList<qint64> ownProcessesNamed(const QString& name)
{
    // The kernel truncates command names to 15 bytes.
    const QByteArray wanted = name.toUtf8().left(15);
    QList<qint64> pids;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        struct stat info;
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &info) != 0 ||
            info.st_uid != ::getuid())
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        QByteArray command = comm.readAll();
        if (command.endsWith('\n'))
            command.chop(1);
        if (command == wanted)
            pids << pid;
    }
    return pids;
}

QString executablePath(qint64 pid)
{
    if (pid <= 0)
        return {};
    const QString target = readLink(QStringLiteral("/proc/%1/exe").arg(pid));
    if (target.isEmpty() || target.endsWith(QStringLiteral(" (deleted)")))
        return {};
    return QFileInfo(target).canonicalFilePath();
}

bool portHasListener(int port)
{
    return !listeningInodes(port).isEmpty();
}

namespace {

// Inodes of the sockets the process holds.
QSet<QByteArray> socketInodes(qint64 pid)
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = readLink(fds.filePath(fd));
        if (target.startsWith(QStringLiteral("socket:[")))
            inodes.insert(target.mid(8).chopped(1).toLatin1());
    }
    return inodes;
}

} // namespace

bool listensOn(qint64 pid, int port)
{
    const QSet<QByteArray> inodes = listeningInodes(port);
    return !inodes.isEmpty() && socketInodes(pid).intersects(inodes);
}

bool listensAloneOn(qint64 pid, int port)
{
    const QSet<QByteArray> inodes = listeningInodes(port);
    if (inodes.isEmpty())
        return false;
    const QSet<QByteArray> own = socketInodes(pid);
    return std::all_of(inodes.begin(), inodes.end(),
                       [&](const QByteArray& inode) { return own.contains(inode); });
}

} // namespace quillmere::ProcessInfo
