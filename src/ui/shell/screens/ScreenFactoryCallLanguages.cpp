#include "ui/setup/CallLanguagesWindow.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::callLanguages(std::function<void()> onSaved)
{
    return new CallLanguagesWindow(std::move(onSaved));
}

} // namespace quillmere
