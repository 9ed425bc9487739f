#include "support/Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace quillmere::test {

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString folder = QStringLiteral(QUILLMERE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

} // namespace quillmere::test
