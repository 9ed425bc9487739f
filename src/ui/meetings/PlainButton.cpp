#include "ui/meetings/PlainButton.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMSymbol.h"
#include "ui/design/QMTheme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quillmere {

PlainButton::PlainButton(const QString& symbol, qreal symbolSize, const QString& text,
                         qreal textSize, QMColor::Token color, QWidget* parent)
    : QAbstractButton(parent), symbolSize_(symbolSize), color_(color)
{
    setFont(QMFont::system(textSize));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
    setSymbol(symbol);
    setWords(text);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

void PlainButton::setSymbol(const QString& symbol)
{
    if (symbol_ == symbol && property("qmSymbol").isValid())
        return;
    symbol_ = symbol;
    setProperty("qmSymbol", symbol);
    updateGeometry();
    update();
}

void PlainButton::setColor(QMColor::Token color)
{
    if (color_ == color)
        return;
    color_ = color;
    setProperty("qmColor", QString::fromLatin1(QMColor::name(color)));
    update();
}

void PlainButton::setWords(const QString& text, const QString& extra)
{
    if (this->text() == text && extra_ == extra)
        return;
    setText(text);
    extra_ = extra;
    setAccessibleName(extra.isEmpty() ? text : text + QLatin1Char(' ') + extra);
    updateGeometry();
    update();
}

void PlainButton::setSpacing(int spacing)
{
    spacing_ = spacing;
    updateGeometry();
    update();
}

void PlainButton::setInteractive(bool interactive)
{
    interactive_ = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
}

QSize PlainButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    qreal width = 0;
    if (!symbol_.isEmpty())
        width += symbolSize_;
    for (const QString& run : {text(), extra_}) {
        if (run.isEmpty())
            continue;
        if (width > 0)
            width += spacing_;
        width += fm.horizontalAdvance(run);
    }
    const qreal height = std::max(fm.height(), symbolSize_);
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void PlainButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.4);
    const QColor color = QMTheme::color(this, color_);
    qreal x = 0;
    if (!symbol_.isEmpty()) {
        const QRectF box(0, (height() - symbolSize_) / 2.0, symbolSize_, symbolSize_);
        QMSymbol::paint(p, symbol_, box, color);
        x += symbolSize_;
    }
    p.setPen(color);
    p.setFont(font());
    const QFontMetricsF fm(font());
    for (const QString& run : {text(), extra_}) {
        if (run.isEmpty())
            continue;
        if (x > 0)
            x += spacing_;
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, run);
        x += fm.horizontalAdvance(run);
    }
    if (hasFocus()) {
        p.setOpacity(0.5);
        p.setPen(QPen(color, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void PlainButton::mousePressEvent(QMouseEvent* event)
{
    if (interactive_)
        QAbstractButton::mousePressEvent(event);
    else
        event->ignore();
}

void PlainButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (interactive_)
        QAbstractButton::mouseReleaseEvent(event);
    else
        event->ignore();
}

void PlainButton::keyPressEvent(QKeyEvent* event)
{
    if (interactive_)
        QAbstractButton::keyPressEvent(event);
    else
        event->ignore();
}

} // namespace quillmere
