#include "ui/live/LiveSymbolButton.h"

#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"

#include <QPainter>

namespace quillmere {

LiveSymbolButton::LiveSymbolButton(const QString& symbol, int size, QMColor::Token color,
                                   QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), size_(size), color_(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setProperty("qmSymbol", symbol);
    setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

void LiveSymbolButton::setColorToken(QMColor::Token color)
{
    if (color_ == color)
        return;
    color_ = color;
    setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
    update();
}

void LiveSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.6);
    const QColor color = QMTheme::color(this, color_);
    QMSymbol::paint(p, symbol_, QRectF(rect()), color);
    if (hasFocus()) {
        p.setOpacity(0.5);
        p.setPen(QPen(color, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace quillmere
