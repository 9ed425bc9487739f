#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

#include <QLayout>

namespace quillmere {

QWidget* ScreenFactory::knowledgeBase(AppModel&)
{
    return new PlaceholderScreen(QStringLiteral("knowledgeBase"), QStringLiteral("Knowledge base"));
}

} // namespace quillmere
