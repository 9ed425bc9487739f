#include "ui/live/LivePanelView.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::livePanel(AppModel& model, const OpenWindow& openWindow)
{
    LivePanelSeams seams;
    seams.openWindow = openWindow;
    return new LivePanelView(model, std::move(seams));
}

} // namespace quillmere
