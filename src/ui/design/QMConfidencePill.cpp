#include "ui/design/QMConfidencePill.h"

#include "ui/design/QMAccessibility.h"
#include "ui/design/QMFont.h"
#include "ui/design/QMTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmere {

namespace {
constexpr qreal paddingX = 7;
constexpr qreal paddingY = 2;
constexpr qreal radius = 5;
} // namespace

QMConfidencePill::QMConfidencePill(const QString& label, Tone tone, QWidget* parent)
    : QWidget(parent), label_(label), shown_(label.toUpper()), tone_(tone)
{
    QFont f = QMFont::monospaced(10.5, QFont::Medium);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    setFont(f);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setProperty("qmColor", QString::fromLatin1(QMColor::name(textToken(tone))));
    QMAccessibility::makeElement(this, QAccessible::StaticText, label, true);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

QMColor::Token QMConfidencePill::textToken(Tone tone)
{
    return tone == Tone::confident ? QMColor::Token::success : QMColor::Token::textSecondary;
}

QMColor::Token QMConfidencePill::fillToken(Tone tone)
{
    return tone == Tone::confident ? QMColor::Token::successWash : QMColor::Token::surface2;
}

QSize QMConfidencePill::sizeHint() const
{
    const QFontMetricsF fm(font());
    return {int(std::ceil(fm.horizontalAdvance(shown_) + 2 * paddingX)),
            int(std::ceil(fm.height() + 2 * paddingY))};
}

void QMConfidencePill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect(), radius, radius);
    p.fillPath(shape, QMTheme::color(this, fillToken(tone_)));
    p.setPen(QMTheme::color(this, textToken(tone_)));
    p.drawText(QRectF(rect()).adjusted(paddingX, 0, -paddingX, 0), Qt::AlignCenter, shown_);
}

} // namespace quillmere
