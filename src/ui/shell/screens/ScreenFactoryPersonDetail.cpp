#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QLayout>

namespace quillmere {

QWidget* ScreenFactory::personDetail(AppModel&, const QUuid& contactID)
{
    auto* screen = new PlaceholderScreen(QStringLiteral("person"), QStringLiteral("Person"));
    screen->setProperty("routeID", contactID);
    return screen;
}

} // namespace quillmere
