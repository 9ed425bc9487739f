#include "ui/setup/AppResources.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace quillmere::AppResources {

namespace {

struct Override
{
    bool active = false;
    std::optional<QString> path;
};

Override& testOverride()
{
    static Override value;
    return value;
}

std::optional<QDir> existing(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return std::nullopt;
    return QDir(info.canonicalFilePath());
}

} // namespace

std::optional<QDir> directory()
{
    const Override& o = testOverride();
    if (o.active)
        return o.path ? existing(*o.path) : std::nullopt;
    return existing(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quillmere"));
}

void setDirectoryForTesting(const std::optional<QString>& path)
{
    testOverride() = {true, path};
}

void resetForTesting()
{
    testOverride() = {};
}

} // namespace quillmere::AppResources
