#include "ui/setup/DefaultAction.h"

#include <QAbstractButton>
#include <QShortcut>
#include <QWidget>

namespace quillmere::DefaultAction {

void install(QWidget* page, std::function<QAbstractButton*()> currentButton)
{
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), page);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, page, [page, currentButton] {
            QAbstractButton* button = currentButton ? currentButton() : nullptr;
            if (button && button->isVisibleTo(page->window()) && button->isEnabled())
                button->click();
        });
    }
}

} // namespace quillmere::DefaultAction
