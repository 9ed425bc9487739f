/*
 * Paints a symbol and up to two runs of words from left to right in one colour, with no frame.
 * sizeHint() and paintEvent() walk the same sequence with the same gaps, so a change to the layout
 * in one must be made in the other. The setters store the new state, then ask for a new layout
 * where the size may differ and for a repaint. Symbol and colour are also kept as dynamic
 * properties, and the interactive flag decides whether mouse and key events reach the base class.
 */
#include "ui/design/QMPlainButton.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quillmere {

QMPlainButton::QMPlainButton(const QString& symbol, qreal symbolSize, const QString& text,
                             qreal textSize, QMColor::Token color, QWidget* parent)
    : QAbstractButton(parent), symbolSize_(symbolSize), color_(color)
{
    setFont(QMFont::system(textSize));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Set directly because color_ already holds this colour, so setColor() would return before
    // setting the property.
    setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
    setSymbol(symbol);
    setWords(text);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

void QMPlainButton::setSymbol(const QString& symbol)
{
    // The constructor's first call may pass an empty symbol, which equals the initial symbol_; the
    // property check lets that call through so that "qmSymbol" gets set.
    if (symbol_ == symbol && property("qmSymbol").isValid())
        return;
    symbol_ = symbol;
    setProperty("qmSymbol", symbol);
    updateGeometry();
    update();
}

void QMPlainButton::setColor(QMColor::Token color)
{
    if (color_ == color)
        return;
    color_ = color;
    setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
    update();
}

void QMPlainButton::setWords(const QString& text, const QString& extra)
{
    if (this->text() == text && extra_ == extra)
        return;
    setText(text);
    extra_ = extra;
    // Screen readers get both runs as one name, joined by a space.
    setAccessibleName(extra.isEmpty() ? text : text + QLatin1Char(' ') + extra);
    updateGeometry();
    update();
}

void QMPlainButton::setSpacing(int spacing)
{
    spacing_ = spacing;
    updateGeometry();
    update();
}

void QMPlainButton::setPadding(int padding)
{
    padding_ = padding;
    updateGeometry();
    update();
}

void QMPlainButton::setUnderline(bool underline)
{
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
    updateGeometry();
    update();
}

void QMPlainButton::setInteractive(bool interactive)
{
    // The button stays enabled, so it is not dimmed as a disabled one is; it only loses the hand
    // cursor, its place in the tab order and its input events.
    interactive_ = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
}

QSize QMPlainButton::sizeHint() const
{
    // A 12-pixel symbol, a gap of 4 and words 40.3 wide make 56.3, rounded up to 57; a padding of
    // 2 on both sides gives 61. Rounding up keeps the last letter from being cut.
    const QFontMetricsF fm(font());
    qreal width = 0;
    if (!symbol_.isEmpty())
        width += symbolSize_;
    for (const QString& run : {text(), extra_}) {
        if (run.isEmpty())
            continue;
        // The gap goes only between two parts, so a button without a symbol starts flush with its
        // padding.
        if (width > 0)
            width += spacing_;
        width += fm.horizontalAdvance(run);
    }
    const qreal height = std::max(fm.height(), symbolSize_);
    return {int(std::ceil(width)) + 2 * padding_, int(std::ceil(height)) + 2 * padding_};
}

void QMPlainButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.4);
    QColor color = QMTheme::color(this, color_);
    // Scales the colour's own alpha, so a colour that is already translucent gets fainter still
    // when pressed.
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.6f);
    qreal x = padding_;
    if (!symbol_.isEmpty()) {
        const QRectF box(x, (height() - symbolSize_) / 2.0, symbolSize_, symbolSize_);
        QMSymbol::paint(p, symbol_, box, color);
        x += symbolSize_;
    }
    p.setPen(color);
    p.setFont(font());
    const QFontMetricsF fm(font());
    for (const QString& run : {text(), extra_}) {
        if (run.isEmpty())
            continue;
        // The same test as width > 0 in sizeHint(): x has moved past the padding only once
        // something was drawn.
        if (x > padding_)
            x += spacing_;
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, run);
        x += fm.horizontalAdvance(run);
    }
    if (hasFocus()) {
        // setOpacity() replaces the earlier value rather than multiplying it, so the focus frame
        // is drawn at 0.5 whatever was set above.
        p.setOpacity(0.5);
        p.setPen(QPen(color, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void QMPlainButton::mousePressEvent(QMouseEvent* event)
{
    // An ignored event goes on to the parent widget, so a clickable row behind an inert button
    // still gets the press. The release and key handlers do the same.
    if (interactive_)
        QAbstractButton::mousePressEvent(event);
    else
        event->ignore();
}

void QMPlainButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (interactive_)
        QAbstractButton::mouseReleaseEvent(event);
    else
        event->ignore();
}

void QMPlainButton::keyPressEvent(QKeyEvent* event)
{
    if (interactive_)
        QAbstractButton::keyPressEvent(event);
    else
        event->ignore();
}

} // namespace quillmere
