#include "platform/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::RegularFile {

namespace {

// Closes the descriptor on every way out.
struct Descriptor
{
    int fd;
    ~Descriptor() { ::close(fd); }
};

} // namespace

QByteArray read(const QString& path, qint64 maximumBytes)
{
    QByteArray bytes;
    read(path, maximumBytes, bytes);
    return bytes;
}

void read(const QString& path, qint64 maximumBytes, QByteArray& bytes)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    const Descriptor file{
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        throw ReadError(std::strerror(errno));
    struct stat info
    {
    };
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw ReadError("not a regular file");
    if (info.st_size > maximumBytes)
        throw ReadError("the file is too large");
    // Room for the size just seen and one byte more, which shows a file that grew after the
    // check; only then is the buffer grown, up to one byte over the limit. Sized by the limit
    // alone, every read would reserve (and map) the largest file allowed.
    bytes.resize(qsizetype(info.st_size) + 1);
    qsizetype filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (bytes.size() > maximumBytes)
                throw ReadError("the file is too large");
            bytes.resize(qsizetype(std::min<qint64>(maximumBytes + 1, qint64(bytes.size()) * 2)));
        }
        const ssize_t count = ::read(file.fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw ReadError(std::strerror(errno));
        }
        if (count == 0)
            break;
        filled += count;
    }
    bytes.truncate(filled);
}

} // namespace quillmere::RegularFile
