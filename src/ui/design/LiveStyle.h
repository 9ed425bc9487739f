#pragma once

#include "ui/design/QMColor.h"

#include <QFont>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quillmere {

class QMText;

// Small helpers that dress stock widgets in the tokens: the live panel's pieces and the sales
// fields use them.
namespace LiveStyle {

// A verbatim text in a colour token at a size in device-independent pixels; wraps when asked.
QMText* text(const QString& words, qreal pixels, QMColor::Token color, bool wrap = true,
             std::optional<QFont::Weight> weight = std::nullopt);
// Gives a stock widget a token as its text colour, once; the caller applies it again when the
// appearance changes.
void applyTextColor(QWidget* widget, QMColor::Token color);
// The same, now and after every change of appearance.
void setTextColor(QWidget* widget, QMColor::Token color);
// Runs `apply` now and after every change of appearance, for as long as `widget` lives.
void followAppearance(QWidget* widget, std::function<void()> apply);

} // namespace LiveStyle
} // namespace quillmere
