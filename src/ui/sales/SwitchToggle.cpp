#include "ui/sales/SwitchToggle.h"

#include "ui/design/QMFont.h"
#include "ui/design/QMTheme.h"

#include <QPainter>

#include <algorithm>

namespace quillmere {

SwitchToggle::SwitchToggle(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setFont(QMFont::font(QMFont::Token::body));
    setCursor(Qt::PointingHandCursor);
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

QSize SwitchToggle::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    return {trackWidth + gap + textWidth + 2, std::max(trackHeight, metrics.height()) + 2};
}

bool SwitchToggle::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal opacity = isEnabled() ? 1.0 : 0.4;
    p.setOpacity(opacity);

    const QRectF track(1, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const bool on = isChecked();
    p.setPen(on ? Qt::NoPen : QPen(QMTheme::color(this, QMColor::Token::borderStrong), 1));
    p.setBrush(on ? QMTheme::color(this, QMColor::Token::accent)
                  : QMTheme::color(this, QMColor::Token::neutralFill));
    p.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);

    const qreal knob = trackHeight - 4;
    const qreal knobX = on ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(knobX, track.top() + 2, knob, knob));

    if (hasFocus()) {
        p.setPen(QPen(QMTheme::color(this, QMColor::Token::accentGlow), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), trackHeight / 2.0 + 1,
                          trackHeight / 2.0 + 1);
    }

    p.setPen(QMTheme::color(this, QMColor::Token::text));
    const QRectF words(track.right() + gap, 0, width() - track.right() - gap, height());
    p.drawText(words, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace quillmere
