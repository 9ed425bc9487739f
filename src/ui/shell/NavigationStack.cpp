/*
 * Keeps the stacked pages and path_, the routes that opened them, in step: once setRoot has placed
 * a root, there is one page more than there are routes. Pages and path are both changed before
 * pathChanged goes out, so a listener sees the finished state.
 */
#include "ui/shell/NavigationStack.h"

namespace quillmere {

NavigationStack::NavigationStack(PageFactory pages, QWidget* parent)
    : QStackedWidget(parent), pages_(std::move(pages))
{
    setObjectName(QStringLiteral("navigation.stack"));
}

NavigationStack* NavigationStack::of(const QWidget* widget)
{
    // Starts at the parent, so a stack asked about itself gets an enclosing stack or null.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<NavigationStack*>(w))
            return stack;
    return nullptr;
}

QWidget* NavigationStack::root() const
{
    return count() > 0 ? widget(0) : nullptr;
}

void NavigationStack::setRoot(QWidget* root)
{
    const bool hadPath = !path_.isEmpty();
    path_.clear();
    while (count() > 0) {
        QWidget* page = widget(count() - 1);
        removeWidget(page);
        page->deleteLater();
    }
    addWidget(root);
    setCurrentWidget(root);
    if (hadPath)
        Q_EMIT pathChanged();
}

void NavigationStack::push(const NavigationRoute& route)
{
    // A route without a page changes nothing and sends no signal.
    QWidget* page = pages_ ? pages_(route) : nullptr;
    if (!page)
        return;
    path_.append(route);
    addWidget(page);
    setCurrentWidget(page);
    Q_EMIT pathChanged();
}

// Callers check that path_ is not empty; otherwise the root itself would be removed.
void NavigationStack::removeTop()
{
    QWidget* page = widget(count() - 1);
    removeWidget(page);
    // Later, as the page may be the one asking to leave.
    page->deleteLater();
    path_.removeLast();
}

void NavigationStack::pop()
{
    if (path_.isEmpty())
        return;
    removeTop();
    setCurrentIndex(count() - 1);
    Q_EMIT pathChanged();
}

void NavigationStack::popToRoot()
{
    if (path_.isEmpty())
        return;
    while (!path_.isEmpty())
        removeTop();
    setCurrentIndex(0);
    Q_EMIT pathChanged();
}

} // namespace quillmere
