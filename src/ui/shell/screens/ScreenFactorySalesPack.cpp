#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QLayout>

namespace quillmere {

QWidget* ScreenFactory::salesPackWindow(AppModel&)
{
    return new PlaceholderScreen(QStringLiteral("salesPack"), QStringLiteral("Sales Pack"));
}

} // namespace quillmere
