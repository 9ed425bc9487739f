#pragma once

#include "ui/shell/NavigationRoute.h"

#include <QList>
#include <QStackedWidget>

#include <functional>

namespace quillmere {

// The detail column's stack of pages: a root screen and the meetings, accounts and people pushed
// on top of it. Screens find the stack they are shown in with of() and push routes onto it.
class NavigationStack : public QStackedWidget
{
    Q_OBJECT
public:
    // Builds the page a route opens.
    using PageFactory = std::function<QWidget*(const NavigationRoute& route)>;

    explicit NavigationStack(PageFactory pages, QWidget* parent = nullptr);

    // The stack a widget is shown in, or null.
    static NavigationStack* of(const QWidget* widget);

    // Replaces the whole stack by a new root screen.
    void setRoot(QWidget* root);
    QWidget* root() const;
    void push(const NavigationRoute& route);
    // Leaves the top page; the root stays.
    void pop();
    // Leaves every page above the root.
    void popToRoot();
    // Pages above the root, bottom first.
    const QList<NavigationRoute>& path() const { return path_; }
    bool canGoBack() const { return !path_.isEmpty(); }

Q_SIGNALS:
    void pathChanged();

private:
    void removeTop();

    PageFactory pages_;
    QList<NavigationRoute> path_;
};

} // namespace quillmere
