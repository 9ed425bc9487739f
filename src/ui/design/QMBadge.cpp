/*
 * Draws a meeting's status as a filled, rounded label sized to its words. The kind is the one
 * piece of state: measuring and painting both look up its appearance again, so setKind() swaps it,
 * refreshes the accessible name and qmColor, and asks for layout and repaint. sizeHint() and
 * paintEvent() rely on the same padding and mark constants and must change together, or the words
 * no longer fit.
 */
#include "ui/design/QMBadge.h"

#include "ui/design/QMAccessibility.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmere {

namespace {
constexpr qreal paddingX = 9;
constexpr qreal paddingY = 3;
constexpr qreal spacing = 5;
constexpr qreal radius = 6;
constexpr qreal dotSize = 6;
constexpr qreal crossSize = 8;
} // namespace

QMBadge::QMBadge(MeetingBadge kind, QWidget* parent) : QWidget(parent), kind_(kind)
{
    setFont(QMFont::system(11, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
    setKind(kind);
}

void QMBadge::setKind(MeetingBadge kind)
{
    kind_ = kind;
    const MeetingBadgeLook look = meetingBadgeLook(kind);
    QMAccessibility::makeElement(this, QAccessible::StaticText, look.label, true);
    setProperty("qmColor", QString::fromLatin1(QMColor::name(look.text)));
    // Labels differ in width, so a new kind needs a layout pass as well as a repaint.
    updateGeometry();
    update();
}

// Room the mark takes before the words, gap included: 6 + 5 = 11 for the dot, 8 + 5 = 13 for the
// cross.
qreal QMBadge::markWidth() const
{
    switch (meetingBadgeLook(kind_).mark) {
    case MeetingBadgeLook::Mark::none:
        return 0;
    case MeetingBadgeLook::Mark::dot:
        return dotSize + spacing;
    case MeetingBadgeLook::Mark::cross:
        return crossSize + spacing;
    }
    return 0;
}

QSize QMBadge::sizeHint() const
{
    const QFontMetricsF fm(font());
    const qreal text = fm.horizontalAdvance(meetingBadgeLook(kind_).label);
    // Rounded up so that a fraction is not cut off: words 24.3 wide after a dot need 24.3 + 11 +
    // 18 = 53.3, which gives 54.
    return {int(std::ceil(text + markWidth() + 2 * paddingX)),
            int(std::ceil(fm.height() + 2 * paddingY))};
}

void QMBadge::paintEvent(QPaintEvent*)
{
    const MeetingBadgeLook look = meetingBadgeLook(kind_);
    const QColor textColor = QMTheme::color(this, look.text);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect(), radius, radius);
    p.fillPath(shape, QMTheme::color(this, look.fill));

    qreal x = paddingX;
    const qreal midY = height() / 2.0;
    if (look.mark == MeetingBadgeLook::Mark::dot) {
        p.setPen(Qt::NoPen);
        // The dot takes the live token directly, whereas the cross follows the look's text colour.
        p.setBrush(QMTheme::color(this, QMColor::Token::live));
        p.drawEllipse(QRectF(x, midY - dotSize / 2, dotSize, dotSize));
        x += dotSize + spacing;
    } else if (look.mark == MeetingBadgeLook::Mark::cross) {
        QMSymbol::paint(p, QStringLiteral("xmark"),
                        QRectF(x, midY - crossSize / 2, crossSize, crossSize), textColor, true);
        x += crossSize + spacing;
    }
    p.setPen(textColor);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, look.label);
}

} // namespace quillmere
