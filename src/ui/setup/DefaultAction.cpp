#include "ui/setup/DefaultAction.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

namespace quillmere::DefaultAction {

namespace {

// Claims Return and Enter for the watched field before any shortcut sees them.
class ReturnKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                event->accept();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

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

void keepReturnIn(QWidget* field)
{
    field->installEventFilter(new ReturnKeeper(field));
}

} // namespace quillmere::DefaultAction
