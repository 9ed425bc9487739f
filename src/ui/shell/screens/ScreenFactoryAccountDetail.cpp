#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QLayout>

namespace quillmere {

QWidget* ScreenFactory::accountDetail(AppModel&, const QUuid& accountID)
{
    auto* screen = new PlaceholderScreen(QStringLiteral("account"), QStringLiteral("Account"));
    screen->setProperty("routeID", accountID);
    return screen;
}

} // namespace quillmere
