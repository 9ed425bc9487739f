#include "ui/meetings/ReviewView.h"
#include "ui/sales/DealNotesSection.h"
#include "ui/shell/NavigationStack.h"
#include "ui/shell/ScreenFactory.h"

#include <QVBoxLayout>

namespace quillmere {

QWidget* ScreenFactory::meetingScreen(AppModel& model, const QUuid& sessionID)
{
    auto* screen = new ReviewView(model, sessionID);
    screen->sectionSlot(ReviewView::Section::dealNotes)
        ->addWidget(new DealNotesSection(model, sessionID, screen));
    QObject::connect(screen, &ReviewView::closeRequested, screen, [screen] {
        if (NavigationStack* stack = NavigationStack::of(screen))
            stack->pop();
    });
    QObject::connect(screen, &ReviewView::accountActivated, screen, [screen](const QUuid& id) {
        if (NavigationStack* stack = NavigationStack::of(screen))
            stack->push(AccountRoute{id});
    });
    return screen;
}

} // namespace quillmere
