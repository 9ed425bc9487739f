#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QLayout>

namespace quillmere {

QWidget* ScreenFactory::audioTestWindow(AppModel&)
{
    return new PlaceholderScreen(QStringLiteral("audioTest"), QStringLiteral("Test Audio"));
}

} // namespace quillmere
