#include "ui/accounts/FilterChip.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmere {

namespace {
constexpr int paddingX = 10;
constexpr int paddingY = 5;
} // namespace

FilterChip::FilterChip(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setLabel(label);
    setSelected(false);
}

void FilterChip::setLabel(const QString& label)
{
    label_ = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void FilterChip::setSelected(bool selected)
{
    selected_ = selected;
    setProperty("qmColor", selected ? QStringLiteral("accent") : QStringLiteral("surface2"));
    updateGeometry();
    update();
}

QFont FilterChip::chipFont() const
{
    return selected_ ? QMFont::system(11.5, QFont::Medium) : QMFont::system(11.5, QFont::Normal);
}

QSize FilterChip::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    return {metrics.horizontalAdvance(label_) + 2 * paddingX + 1, metrics.height() + 2 * paddingY};
}

void FilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(
        capsule, selected_ ? QMColor::underWhiteLabel(QMTheme::color(this, QMColor::Token::accent))
                           : QMTheme::color(this, QMColor::Token::surface2));
    if (hasFocus()) {
        painter.setPen(QPen(QMTheme::color(this, QMColor::Token::accent), 1.5));
        painter.drawPath(capsule);
    }
    painter.setFont(chipFont());
    painter.setPen(selected_ ? QColor(Qt::white)
                             : QMTheme::color(this, QMColor::Token::textSecondary));
    painter.drawText(box.adjusted(paddingX, 0, -paddingX, 0), Qt::AlignCenter | Qt::TextSingleLine,
                     label_);
}

} // namespace quillmere
