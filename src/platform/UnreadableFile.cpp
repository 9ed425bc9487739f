#include "platform/UnreadableFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace quillmere::UnreadableFile {

bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool setAside(const QString& path)
{
    if (!present(path))
        return true;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; present(aside); ++n)
        aside = path + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    // QFile::rename would copy a dangling link's missing target; the link itself is what moves.
    return std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) ==
           0;
}

} // namespace quillmere::UnreadableFile
