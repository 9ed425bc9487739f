#include "ui/meetings/TagChip.h"

#include "ui/design/QMTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmere {

namespace {

constexpr qreal padX = 7;
constexpr qreal padY = 2;
constexpr qreal radius = 5;

} // namespace

TagChip::TagChip(const QString& text, const QFont& font, QMColor::Token textColor,
                 QMColor::Token fillColor, QWidget* parent)
    : QWidget(parent), text_(text), textColor_(textColor), fillColor_(fillColor)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

void TagChip::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize TagChip::sizeHint() const
{
    const QFontMetricsF fm(font());
    return {int(std::ceil(fm.horizontalAdvance(text_) + 2 * padX)),
            int(std::ceil(fm.height() + 2 * padY))};
}

void TagChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(shape, QMTheme::color(this, fillColor_));
    p.setPen(QMTheme::color(this, textColor_));
    p.setFont(font());
    p.drawText(QRectF(rect()).adjusted(padX, padY, -padX, -padY), Qt::AlignCenter, text_);
}

} // namespace quillmere
