#include "ui/accounts/PersonDetailView.h"
#include "ui/shell/NavigationStack.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::personDetail(AppModel& model, const QUuid& contactID)
{
    auto* page = new PersonDetailView(model, contactID);
    QObject::connect(page, &PersonDetailView::dismissRequested, page, [page] {
        if (NavigationStack* stack = NavigationStack::of(page))
            stack->pop();
    });
    return page;
}

} // namespace quillmere
