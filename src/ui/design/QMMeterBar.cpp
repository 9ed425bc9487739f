/*
 * Draws a capsule bar whose fill moves linearly towards the latest level. setLevel() records the
 * target in level_ and starts the animation; each tick writes shown_ and asks for a repaint, and
 * paintEvent() draws shown_. So level_ is where the bar is going and shown_ is where it is.
 */
#include "ui/design/QMMeterBar.h"

#include "ui/design/LiveViewsLogic.h"
#include "ui/design/QMTheme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quillmere {

namespace {
constexpr double trackOpacity = 0.35;
} // namespace

QMMeterBar::QMMeterBar(int height, int fixedWidth, double minimumFill, QWidget* parent)
    : QWidget(parent), height_(height), fixedWidth_(fixedWidth), minimumFill_(minimumFill),
      glide_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    if (fixedWidth > 0)
        setFixedSize(fixedWidth, height);
    else {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    glide_->setDuration(glideMs);
    glide_->setEasingCurve(QEasingCurve::Linear);
    connect(glide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shown_ = value.toDouble();
        update();
    });
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

void QMMeterBar::setLevel(float level)
{
    // Repeating the current target leaves a running glide alone instead of starting its time
    // again.
    if (level == level_)
        return;
    level_ = level;
    // start() does nothing on a running animation, so the old glide is stopped first. The new one
    // begins at shown_, not at the old target: a bar half way from 0 to 1 that is told 0.2 moves
    // from 0.5 to 0.2 without a jump.
    glide_->stop();
    glide_->setStartValue(shown_);
    glide_->setEndValue(double(level));
    glide_->start();
}

double QMMeterBar::fillWidth() const
{
    return LiveViewsLogic::meterFillWidth(width(), float(shown_), minimumFill_);
}

QSize QMMeterBar::sizeHint() const
{
    return {fixedWidth_ > 0 ? fixedWidth_ : 120, height_};
}

void QMMeterBar::paint(QPainter& painter, const QRectF& rect, double level, double minimumFill,
                       const QColor& track, const QColor& fill)
{
    const qreal radius = rect.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(rect, radius, radius);
    // The cap keeps the fill inside the track even when the helper returns more than the bar's
    // width, as a minimum fill might on a very narrow bar.
    const double width = std::min(
        LiveViewsLogic::meterFillWidth(rect.width(), float(level), minimumFill), rect.width());
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect.x(), rect.y(), width, rect.height()), radius, radius);
}

void QMMeterBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor track = QMTheme::color(this, QMColor::Token::neutralFill);
    track.setAlphaF(float(trackOpacity));
    paint(p, rect(), shown_, minimumFill_, track, QMTheme::color(this, QMColor::Token::accent));
}

} // namespace quillmere
