#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace quillmere::RegularFile {

// Why a file could not be read; what() is the reason as a person reads it.
class ReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The whole content of the regular file at `path` (a link to one counts), of at most
// `maximumBytes`. Anything else (a FIFO, a device, a folder) and a larger file throw ReadError
// without waiting or reading on, also when the file grows while it is read.
QByteArray read(const QString& path, qint64 maximumBytes);
// The same into `bytes`, whose memory serves again when it is large enough: files read one after
// another into one buffer take no new memory each.
void read(const QString& path, qint64 maximumBytes, QByteArray& bytes);

} // namespace quillmere::RegularFile
