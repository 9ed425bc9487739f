#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace quillmere::QMAccessibility {

// Lets the components appear to assistive technology as one element with a label and a value.
// Installed by QMTheme::install().
void install();

// Makes `widget` one element: `name` is its label; with `ignoreChildren` its children are hidden.
void makeElement(QWidget* widget, QAccessible::Role role, const QString& name, bool ignoreChildren);
void setValue(QWidget* widget, const QString& value);

} // namespace quillmere::QMAccessibility
