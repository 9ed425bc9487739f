#include "platform/FreeSpace.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace quillmere {

std::optional<qint64> volumeFreeSpace(const QString& folder)
{
    // The folder may not exist yet: ask for the nearest one that does.
    QString existing = folder;
    while (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            break;
        existing = parent;
    }
    QStorageInfo storage(existing);
    if (!storage.isValid() || storage.bytesAvailable() < 0)
        return std::nullopt;
    return storage.bytesAvailable();
}

} // namespace quillmere
