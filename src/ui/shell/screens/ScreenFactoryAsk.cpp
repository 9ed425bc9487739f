#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QLayout>

namespace quillmere {

QWidget* ScreenFactory::askWindow(AppModel&)
{
    return new PlaceholderScreen(QStringLiteral("ask"), QStringLiteral("Ask Quillmere"));
}

} // namespace quillmere
