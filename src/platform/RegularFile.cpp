#include "platform/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::RegularFile {

QByteArray read(const QString& path, qint64 maximumBytes)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw ReadError(std::strerror(errno));
    QFile file;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw ReadError("not a regular file");
    }
    if (info.st_size > maximumBytes) {
        ::close(fd);
        throw ReadError("the file is too large");
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw ReadError(file.errorString().toStdString());
    }
    // One byte more than allowed shows a file that grew after the check.
    const QByteArray bytes = file.read(maximumBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw ReadError(file.errorString().toStdString());
    if (bytes.size() > maximumBytes)
        throw ReadError("the file is too large");
    return bytes;
}

} // namespace quillmere::RegularFile
