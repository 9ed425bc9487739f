#include "ui/meetings/MeetingsView.h"
#include "ui/shell/NavigationStack.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::meetingsList(AppModel& model, const OpenWindow& openWindow)
{
    auto* screen = new MeetingsView(model);
    QObject::connect(screen, &MeetingsView::meetingActivated, screen, [screen](const QUuid& id) {
        if (NavigationStack* stack = NavigationStack::of(screen))
            stack->push(id);
    });
    QObject::connect(screen, &MeetingsView::accountActivated, screen, [screen](const QUuid& id) {
        if (NavigationStack* stack = NavigationStack::of(screen))
            stack->push(AccountRoute{id});
    });
    QObject::connect(screen, &MeetingsView::openWindowRequested, screen,
                     [openWindow](const QString& identifier) {
                         if (openWindow)
                             openWindow(identifier);
                     });
    return screen;
}

} // namespace quillmere
