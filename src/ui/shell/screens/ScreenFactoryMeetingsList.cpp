#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QLayout>

namespace quillmere {

QWidget* ScreenFactory::meetingsList(AppModel& model, const OpenWindow& openWindow)
{
    auto* screen = new PlaceholderScreen(QStringLiteral("meetings"), QStringLiteral("Meetings"));
    screen->layout()->addWidget(upcomingMeetings(model, openWindow));
    return screen;
}

} // namespace quillmere
