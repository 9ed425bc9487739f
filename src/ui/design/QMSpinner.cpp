/*
 * Draws a faint ring with a brighter arc that goes round once every 900 ms. The animation writes
 * angle_ and asks for a repaint on each tick, and paintEvent() turns that angle into the arc's
 * start. Show and hide events start and stop the animation, so a hidden spinner causes no ticks.
 */
#include "ui/design/QMSpinner.h"

#include "ui/design/QMTheme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quillmere {

QMSpinner::QMSpinner(Size size, QWidget* parent)
    : QWidget(parent), size_(size), turn_(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    turn_->setStartValue(0.0);
    turn_->setEndValue(360.0);
    turn_->setDuration(900);
    // A loop count of -1 repeats until stop() is called.
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
    QWidget::setAccessibleName(tr("In progress"));
}

int QMSpinner::diameter(Size size)
{
    switch (size) {
    case Size::mini:
        return 10;
    case Size::small:
        return 16;
    case Size::regular:
        return 32;
    }
    return 32;
}

QSize QMSpinner::sizeHint() const
{
    const int d = diameter(size_);
    return {d, d};
}

void QMSpinner::setColorToken(QMColor::Token token)
{
    token_ = token;
    setProperty("qmColor", QString::fromLatin1(QMColor::name(token)));
    update();
}

bool QMSpinner::isSpinning() const
{
    return turn_->state() == QAbstractAnimation::Running;
}

void QMSpinner::paintEvent(QPaintEvent*)
{
    const qreal d = diameter(size_);
    // The stroke grows with the size but not below 1.5: diameter 10 gives 1.5, 16 about 1.8 and 32
    // about 3.6.
    const qreal pen = std::max(1.5, d / 9.0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen straddles its path, so the circle is inset by half the stroke to keep the outer edge
    // inside the widget.
    const QRectF circle = QRectF(0, 0, d, d).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QColor track = QMTheme::color(this, token_);
    track.setAlphaF(0.25f);
    p.setPen(QPen(track, pen));
    p.drawEllipse(circle);
    // At angle 0 the arc starts at twelve o'clock (90 * 16 = 1440), at angle 90 at three o'clock;
    // the negative span carries it 100 degrees clockwise from there.
    p.setPen(QPen(QMTheme::color(this, token_), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles run counter-clockwise in sixteenths of a degree; the arc turns clockwise.
    p.drawArc(circle, int((90 - angle_) * 16), -100 * 16);
}

void QMSpinner::showEvent(QShowEvent* event)
{
    turn_->start();
    QWidget::showEvent(event);
}

void QMSpinner::hideEvent(QHideEvent* event)
{
    turn_->stop();
    QWidget::hideEvent(event);
}

} // namespace quillmere
