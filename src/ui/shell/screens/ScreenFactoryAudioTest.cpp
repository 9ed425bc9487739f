#include "ui/setup/AudioTestWindow.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::audioTestWindow(AppModel& model)
{
    return new AudioTestWindow(model, SetupServices::production());
}

} // namespace quillmere
