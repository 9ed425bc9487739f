#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QLayout>

namespace quillmere {

QWidget* ScreenFactory::accounts(AppModel&)
{
    return new PlaceholderScreen(QStringLiteral("accounts"), QStringLiteral("Accounts"));
}

} // namespace quillmere
