/*
 * Paints a push button from two lookups: qmButtonMetrics() for font and spacing, qmButtonLook()
 * for colours, opacity and shadow in the current state. What is stored on the widget itself (font,
 * shadow, qmColor) is refreshed by restyle() on construction and on tint, enabled and appearance
 * changes. The pressed state is read afresh in paintEvent().
 */
#include "ui/design/QMButton.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMTheme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmere {

namespace {

// Scales the colour's own alpha instead of replacing it, so a translucent token stays translucent:
// 0.38 at opacity 0.5 gives 0.19.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

QMButton::QMButton(QMButtonKind kind, const QString& text, QWidget* parent)
    : QPushButton(text, parent), kind_(kind)
{
    setAttribute(Qt::WA_Hover, false);
    setFlat(true);
    // Other kinds leave shadow_ null, which restyle() tests for. The widget owns the effect once
    // it is set.
    if (kind == QMButtonKind::primary) {
        shadow_ = new QGraphicsDropShadowEffect(this);
        shadow_->setBlurRadius(8);
        shadow_->setOffset(0, 3);
        setGraphicsEffect(shadow_);
    }
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { restyle(); });
    setFullWidth(false);
    restyle();
}

void QMButton::setFullWidth(bool fullWidth)
{
    fullWidth_ = fullWidth;
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

void QMButton::setTint(QMColor::Token tint)
{
    tint_ = tint;
    restyle();
}

QMButtonLook QMButton::look() const
{
    return qmButtonLook(kind_, isEnabled(), isDown(), tint_);
}

void QMButton::restyle()
{
    const QMButtonMetrics metrics = qmButtonMetrics(kind_);
    QFont f = QMFont::system(metrics.fontPixels, metrics.weight);
    const QMButtonLook current = look();
    f.setUnderline(current.underline);
    // Comparing first spares a font change and its layout work when the state change does not
    // touch the font.
    if (f != font())
        setFont(f);
    if (shadow_) {
        // A disabled primary button has no shadow at all.
        const QColor glow = QMTheme::color(this, QMColor::Token::accentGlow);
        shadow_->setColor(withOpacity(glow, 0.5));
        shadow_->setEnabled(current.shadow);
    }
    setProperty("qmColor", current.text ? QString::fromLatin1(QMColor::name(*current.text))
                                        : QStringLiteral("white"));
    updateGeometry();
    update();
}

QSize QMButton::sizeHint() const
{
    const QMButtonMetrics metrics = qmButtonMetrics(kind_);
    const QFontMetricsF fm(font());
    // Measured with the mnemonic and single-line flags that paintEvent() draws with, so size and
    // drawing agree. A primary title 40.2 wide gives 41 + 2 * 15 = 71.
    const QSizeF text = fm.size(Qt::TextHideMnemonic | Qt::TextSingleLine, this->text());
    return {int(std::ceil(text.width())) + 2 * metrics.paddingX,
            int(std::ceil(fm.height())) + 2 * metrics.paddingY};
}

void QMButton::paintEvent(QPaintEvent*)
{
    const QMButtonMetrics metrics = qmButtonMetrics(kind_);
    const QMButtonLook current = look();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = rect();
    if (current.fill) {
        QPainterPath shape;
        shape.addRoundedRect(body, metrics.radius, metrics.radius);
        QColor fill = QMTheme::color(this, *current.fill);
        // No text token means a white label, so the fill is deepened for contrast before the
        // pressed opacity is applied.
        if (!current.text)
            fill = QMColor::underWhiteLabel(fill);
        p.fillPath(shape, withOpacity(fill, current.fillOpacity));
    }
    if (current.border) {
        QPen pen(withOpacity(QMTheme::color(this, *current.border), current.borderOpacity), 1);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen straddles its path, so the half-pixel inset keeps the whole stroke
        // inside the widget; the radius shrinks by the same half to follow the outer curve.
        p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), metrics.radius - 0.5,
                          metrics.radius - 0.5);
    }
    const QColor textColor = current.text ? QMTheme::color(this, *current.text) : QColor(Qt::white);
    p.setPen(withOpacity(textColor, current.textOpacity));
    p.setFont(font());
    p.drawText(body, Qt::AlignCenter | Qt::TextHideMnemonic | Qt::TextSingleLine, text());
}

void QMButton::changeEvent(QEvent* event)
{
    // A repaint alone would leave the link's underline, the primary shadow and qmColor in their
    // former state.
    if (event->type() == QEvent::EnabledChange)
        restyle();
    QPushButton::changeEvent(event);
}

} // namespace quillmere
