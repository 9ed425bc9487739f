#include "ui/shell/WindowPlacement.h"

#include "platform/Preferences.h"

#include <QWidget>

namespace quillmere::WindowPlacement {

namespace {

QString keyOf(const QString& name)
{
    return QStringLiteral("windowPlacement.") + name;
}

} // namespace

bool restore(QWidget* window, const QString& name)
{
    const std::optional<QString> stored = Preferences::stringValue(keyOf(name));
    if (!stored || stored->isEmpty())
        return false;
    // Qt's own record of a window's geometry: it holds the normal size and place apart from a
    // maximized state, and moves a window whose screen is gone or smaller back into view.
    // A window whose layout fixes its size to the content gets that size back from the layout.
    return window->restoreGeometry(QByteArray::fromBase64(stored->toLatin1()));
}

void save(const QWidget* window, const QString& name)
{
    Preferences::setString(keyOf(name), QString::fromLatin1(window->saveGeometry().toBase64()));
}

} // namespace quillmere::WindowPlacement
