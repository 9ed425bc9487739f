#include "ui/accounts/AccountDetailView.h"
#include "ui/shell/NavigationStack.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::accountDetail(AppModel& model, const QUuid& accountID)
{
    auto* page = new AccountDetailView(model, accountID);
    QObject::connect(page, &AccountDetailView::dismissRequested, page, [page] {
        if (NavigationStack* stack = NavigationStack::of(page))
            stack->pop();
    });
    return page;
}

} // namespace quillmere
