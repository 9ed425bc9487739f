#include "ui/knowledge/AskOverlayView.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::askWindow(AppModel& model)
{
    return new AskOverlayView(model);
}

} // namespace quillmere
