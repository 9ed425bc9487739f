#include "platform/FolderLock.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {

FolderLock::FolderLock(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Close-on-exec: a program started in the folder must not keep it locked after this run.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        state_ = errno == ENOENT ? State::taken : State::failed;
        return;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        state_ = errno == EWOULDBLOCK ? State::taken : State::failed;
        ::close(fd);
        return;
    }
    // Whoever held it before may have removed the folder meanwhile, and a new one may stand under
    // its name: the lock counts only for the folder at the path now.
    struct stat locked
    {
    };
    struct stat named
    {
    };
    if (::fstat(fd, &locked) != 0 || ::lstat(name.constData(), &named) != 0 ||
        locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
        state_ = State::taken;
        ::close(fd);
        return;
    }
    fd_ = fd;
    state_ = State::held;
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace quillmere
