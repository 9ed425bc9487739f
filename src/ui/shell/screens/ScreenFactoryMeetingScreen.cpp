#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QLayout>

namespace quillmere {

QWidget* ScreenFactory::meetingScreen(AppModel&, const QUuid& sessionID)
{
    auto* screen = new PlaceholderScreen(QStringLiteral("meeting"), QStringLiteral("Meeting"));
    screen->setProperty("routeID", sessionID);
    return screen;
}

} // namespace quillmere
