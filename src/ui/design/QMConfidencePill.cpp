/*
 * Shows a label in capitals on a rounded fill, on one line or wrapped when there is less room. The
 * tone picks the text and fill tokens. sizeHint() gives the one-line size, minimumSizeHint() the
 * narrowest width, and heightForWidth() the height for a width in between. All of them and
 * paintEvent() measure the same upper-case text with the same font and padding, which keeps the
 * words inside the fill.
 */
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
    // The accessible name is the label as given, not the capitals drawn on screen.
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

QSize QMConfidencePill::minimumSizeHint() const
{
    // As narrow as the widest word, so no word is ever cut.
    const QFontMetricsF fm(font());
    // Stays 0 for an empty label, leaving just the padding. Words 40 and 62.5 wide give 62.5 + 14
    // = 76.5, rounded up to 77.
    qreal widest = 0;
    for (const QString& word : shown_.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(word));
    // The height follows the width given (height for width); at least one line.
    return {int(std::ceil(widest + 2 * paddingX)), sizeHint().height()};
}

int QMConfidencePill::heightForWidth(int width) const
{
    const QSize oneLine = sizeHint();
    if (width >= oneLine.width())
        return oneLine.height();
    const QFontMetricsF fm(font());
    // The huge height lets the text wrap freely. The floor of 1 matters below the padding of 14,
    // where a width of 10 would leave -4.
    const QRectF words =
        fm.boundingRect(QRectF(0, 0, std::max<qreal>(1, width - 2 * paddingX), 1e6),
                        Qt::AlignLeft | Qt::TextWordWrap, shown_);
    return int(std::ceil(words.height() + 2 * paddingY));
}

void QMConfidencePill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect(), radius, radius);
    p.fillPath(shape, QMTheme::color(this, fillToken(tone_)));
    p.setPen(QMTheme::color(this, textToken(tone_)));
    // The same comparison as in heightForWidth(), so text wraps at just the widths for which that
    // method measures wrapped lines. A single line is centred in the full height and needs no
    // vertical padding.
    const bool wraps = width() < sizeHint().width();
    p.drawText(
        QRectF(rect()).adjusted(paddingX, wraps ? paddingY : 0, -paddingX, wraps ? -paddingY : 0),
        wraps ? int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextWordWrap : int(Qt::AlignCenter),
        shown_);
}

} // namespace quillmere
