#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QLayout>

namespace quillmere {

QWidget* ScreenFactory::actionItems(AppModel&)
{
    return new PlaceholderScreen(QStringLiteral("actionItems"), QStringLiteral("Action items"));
}

} // namespace quillmere
