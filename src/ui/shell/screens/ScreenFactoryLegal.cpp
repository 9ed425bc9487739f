#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ScreenFactory.h"

namespace quillmere {

QWidget* ScreenFactory::legalDocument(const QString& document)
{
    auto* screen = new PlaceholderScreen(QStringLiteral("legal"), QStringLiteral("Legal"));
    screen->setProperty("document", document);
    return screen;
}

} // namespace quillmere
