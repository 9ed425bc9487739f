#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace quillmere::QMSymbol {

// Bundled symbols, named as the design names them ("xmark", "exclamationmark.triangle.fill").
bool exists(const QString& name);

// The symbol drawn in one colour into a square of `size` device-independent pixels; cached, so
// painting the same symbol again costs a lookup. `bold` thickens its strokes.
QPixmap pixmap(const QString& name, qreal size, const QColor& color, qreal devicePixelRatio,
               bool bold = false);
void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color,
           bool bold = false);
// The symbol at 16 pixels in the widget's text colour, for a button or a menu item.
QIcon icon(const QString& name, const QWidget* widget);

} // namespace quillmere::QMSymbol
