#include "ui/setup/LegalLinksLogic.h"

#include <QFileInfo>

namespace quillmere::LegalLinksLogic {

bool isInsideFolder(const QString& path, const QDir& folder)
{
    const QString canonicalFolder = QFileInfo(folder.path()).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalPath.isEmpty())
        return false;
    return canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

NavDecision navigationPolicy(const QUrl& url, const QDir& allowedFolder)
{
    if (url.isEmpty())
        return NavDecision::cancel;
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (info.suffix() == QLatin1String("html") && info.isFile() &&
            isInsideFolder(path, allowedFolder))
            return NavDecision::allow;
        return NavDecision::cancel;
    }
    if (url.scheme() == QLatin1String("about"))
        return NavDecision::allow;
    return NavDecision::openExternally;
}

QString fallbackLinkTitle(const QUrl& base)
{
    return QStringLiteral("Open it on ") + base.host();
}

} // namespace quillmere::LegalLinksLogic
