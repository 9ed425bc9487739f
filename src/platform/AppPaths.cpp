#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillmere::AppPaths {

QString applicationSupport()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        throw AppPathsError(
            QStringLiteral("Quillmere could not find or create its data folder (%1).")
                .arg(dir.isEmpty() ? QStringLiteral("unknown location") : dir));
    return QDir::cleanPath(dir);
}

QString root()
{
    const QString dir = applicationSupport() + QStringLiteral("/Quillmere");
    if (!makePrivateFolder(dir))
        throw AppPathsError(
            QStringLiteral("Quillmere could not create its data folder (%1).").arg(dir));
    return dir;
}

bool makePrivateFolder(const QString& path)
{
    constexpr auto ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileInfo info(path);
    if (!info.exists()) {
        const QString parent = info.absolutePath();
        if (!QDir().mkpath(parent))
            return false;
        // Created owner-only from the start, so no other user ever sees it open; a folder made
        // meanwhile by another process counts as made.
        if (!QDir().mkdir(path, ownerOnly) && !QFileInfo(path).isDir())
            return false;
    } else if (!info.isDir()) {
        return false;
    }
    // A folder left wider by an older version is narrowed.
    QFile folder(path);
    if ((folder.permissions() &
         ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) != 0)
        folder.setPermissions(ownerOnly);
    return true;
}

QString path(const QString& relative)
{
    return root() + QLatin1Char('/') + relative;
}

} // namespace quillmere::AppPaths
