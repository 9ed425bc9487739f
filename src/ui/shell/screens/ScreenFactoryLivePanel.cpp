#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QLayout>

namespace quillmere {

QWidget* ScreenFactory::livePanel(AppModel&, const OpenWindow&)
{
    return new PlaceholderScreen(QStringLiteral("livePanel"), QStringLiteral("Quillmere Live"));
}

} // namespace quillmere
