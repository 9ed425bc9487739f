#include "platform/AtomicFile.h"

#include <QSaveFile>

namespace quillmere::AtomicFile {

namespace {

bool writeWith(const QString& path, const QByteArray& bytes, QString* error,
               std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (permissions)
        file.setPermissions(*permissions);
    // The file buffers small writes and commit() does not see a failed final flush (a full disk,
    // a file-size limit), so it would move a short file over the real one: flush first.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace

bool write(const QString& path, const QByteArray& bytes, QString* error)
{
    return writeWith(path, bytes, error, std::nullopt);
}

bool writePrivate(const QString& path, const QByteArray& bytes, QString* error)
{
    return writeWith(path, bytes, error, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace quillmere::AtomicFile
