#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QLayout>

namespace quillmere {

QWidget* ScreenFactory::upcomingMeetings(AppModel&, const OpenWindow&)
{
    return new PlaceholderScreen(QStringLiteral("upcoming"), QStringLiteral("Upcoming meetings"));
}

} // namespace quillmere
