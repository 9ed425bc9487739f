#include "records/CallLanguages.h"
#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::callLanguages(std::function<void()> onSaved)
{
    auto* screen =
        new PlaceholderScreen(QStringLiteral("callLanguages"), QStringLiteral("Call Languages"));
    // Saving keeps the languages chosen so far, so the one-time question is answered.
    screen->addAction(QStringLiteral("save"), QStringLiteral("Save"),
                      [onSaved = std::move(onSaved)] {
                          CallLanguages::setSelected(CallLanguages::selected());
                          if (onSaved)
                              onSaved();
                      });
    return screen;
}

} // namespace quillmere
