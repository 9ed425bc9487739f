#include "transcription/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::TemporaryFiles {

PrivateFolder::PrivateFolder(const QString& prefix)
{
    // The sweep of a copy starting meanwhile may lock a new folder before this does, and then
    // removes it: another is made in its stead.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + u'/' + prefix) + "XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        const QString path = QFile::decodeName(pattern);
        lock_.emplace(path);
        // Where the file system cannot lock a folder, it is used unlocked, as no copy can lock
        // one there.
        if (lock_->state() != FolderLock::State::taken) {
            path_ = path;
            return;
        }
        lock_.reset();
    }
}

PrivateFolder::~PrivateFolder()
{
    if (path_.isEmpty())
        return;
    // remove_all removes links inside as links, never what they point to. The lock goes after
    // the folder.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(path_).toStdString(), ignored);
}

QString PrivateFolder::filePath(const QString& name) const
{
    return path_ + u'/' + name;
}

bool createPrivate(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<QByteArray> readOwnFile(const QString& path)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer before the type
    // could be checked.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info
    {
    };
    std::optional<QByteArray> content;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
        QByteArray bytes;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, n);
            } else if (n == 0) {
                content = std::move(bytes);
                break;
            } else if (errno != EINTR) {
                break;
            }
        }
    }
    ::close(fd);
    return content;
}

void makeChildFilesPrivate(QProcess& process)
{
    process.setChildProcessModifier([] { ::umask(S_IRWXG | S_IRWXO); });
}

} // namespace quillmere::TemporaryFiles
