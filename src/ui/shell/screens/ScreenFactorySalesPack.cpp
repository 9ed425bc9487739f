#include "ui/sales/SalesPackWindow.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::salesPackWindow(AppModel& model)
{
    return new SalesPackWindow(model);
}

} // namespace quillmere
