#include "platform/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace quillmere::AppPaths {

QString applicationSupport()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        throw AppPathsError(QStringLiteral("Quillmere could not find or create its data folder (%1).")
                                .arg(dir.isEmpty() ? QStringLiteral("unknown location") : dir));
    return QDir::cleanPath(dir);
}

QString root()
{
    const QString dir = applicationSupport() + QStringLiteral("/Quillmere");
    if (!QDir().mkpath(dir))
        throw AppPathsError(
            QStringLiteral("Quillmere could not create its data folder (%1).").arg(dir));
    return dir;
}

QString path(const QString& relative)
{
    return root() + QLatin1Char('/') + relative;
}

} // namespace quillmere::AppPaths
