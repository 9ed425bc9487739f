#include "ui/meetings/ActionItemsView.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::actionItems(AppModel& model)
{
    return new ActionItemsView(model);
}

} // namespace quillmere
