#include "support/Screenshot.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

namespace quillmere::test {

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString path =
        QStringLiteral(QUILLMERE_BINARY_DIR "/screenshots/") + name + QStringLiteral(".png");
    // The name may hold a folder of its own, e.g. "audit/...".
    QDir().mkpath(QFileInfo(path).absolutePath());
    widget->grab().save(path);
    return path;
}

} // namespace quillmere::test
