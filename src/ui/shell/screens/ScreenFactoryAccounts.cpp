#include "ui/accounts/AccountsView.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::accounts(AppModel& model)
{
    return new AccountsView(model);
}

} // namespace quillmere
