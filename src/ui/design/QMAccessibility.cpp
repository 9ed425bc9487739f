/*
 * Presents custom-painted widgets to assistive technology. makeElement() and setValue() store
 * role, value and a hide-children flag as dynamic properties on the widget, and Element reads them
 * back when Qt asks. factory() recognises such a widget by its role property, so others keep Qt's
 * usual interfaces. install() has to run before Qt builds an interface for a widget, because Qt
 * caches the interfaces it creates.
 */
#include "ui/design/QMAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace quillmere::QMAccessibility {

namespace {

constexpr char roleProperty[] = "qmAccessibleRole";
constexpr char valueProperty[] = "qmAccessibleValue";
constexpr char ignoreChildrenProperty[] = "qmAccessibleIgnoresChildren";

class Element : public QAccessibleWidget
{
public:
    // The role is read once, here. The value and the children flag are read on each query, so
    // later changes to those show up.
    explicit Element(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Role(widget->property(roleProperty).toInt()))
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property(valueProperty).toString();
        return QAccessibleWidget::text(t);
    }

    // childCount(), child() and indexOfChild() test the same flag so that their answers agree.
    int childCount() const override
    {
        return ignoresChildren() ? 0 : QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override
    {
        return ignoresChildren() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return ignoresChildren() ? -1 : QAccessibleWidget::indexOfChild(child);
    }

private:
    bool ignoresChildren() const { return widget()->property(ignoreChildrenProperty).toBool(); }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(roleProperty).isValid())
        return new Element(widget);
    return nullptr;
}

} // namespace

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

void makeElement(QWidget* widget, QAccessible::Role role, const QString& name, bool ignoreChildren)
{
    widget->setProperty(roleProperty, int(role));
    widget->setProperty(ignoreChildrenProperty, ignoreChildren);
    widget->setAccessibleName(name);
}

void setValue(QWidget* widget, const QString& value)
{
    // An unchanged value raises no event. An unset property reads as an empty string, so a first
    // empty value is skipped too.
    if (widget->property(valueProperty).toString() == value)
        return;
    widget->setProperty(valueProperty, value);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace quillmere::QMAccessibility
