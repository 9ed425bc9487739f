/*
 * Draws a rounded, bordered surface around a content layout and makes square child widgets look
 * clipped to it. paintEvent() fills the surface below the children, while Frame, a see-through
 * child on top, covers their corners with the backdrop colour and strokes the border. The card
 * keeps Frame at full size in resizeEvent() and above later children in childEvent().
 */
#include "ui/design/QMCard.h"

#include "ui/design/QMTheme.h"

#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmere {

namespace {

QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// What shows around the card's corners: the nearest card's surface, a widget that fills its own
// background, or the window.
QColor backdropOf(const QWidget* card)
{
    // Starts at the parent, because the card's own surface is not what lies behind it. The nearest
    // match wins, so a card nested in another takes the surface colour.
    for (const QWidget* w = card->parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const QMCard*>(w))
            return QMTheme::color(w, QMColor::Token::surface);
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    }
    // A card without a parent has nothing to search, so the theme's background colour is used.
    return QMTheme::color(card, QMColor::Token::bg);
}

} // namespace

// Child widgets are not clipped to a parent's rounded shape, so the frame is painted above them:
// the corners outside the shape in the backdrop colour, then the border.
class QMCard::Frame : public QWidget
{
public:
    explicit Frame(QMCard* card) : QWidget(card), card_(card)
    {
        // The frame covers the whole card and would otherwise take the clicks meant for the
        // content below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outer = rect();
        const qreal radius = card_->radius();
        QPainterPath corners;
        corners.addRect(outer);
        // The rectangle minus the rounded shape leaves just the four corner pieces, so the content
        // in the middle stays visible.
        corners = corners.subtracted(roundedPath(outer, radius));
        p.fillPath(corners, backdropOf(card_));
        QPen pen(QMTheme::color(card_, QMColor::Token::border), 1, Qt::SolidLine, Qt::FlatCap,
                 Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedPath(outer.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    }

private:
    QMCard* card_;
};

QMCard::QMCard(int padding, int radius, QWidget* parent)
    : QWidget(parent), padding_(padding), radius_(radius)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(padding, padding, padding, padding);
    layout_->setSpacing(0);
    // The frame is not put in the layout, so resizeEvent() has to size it.
    frame_ = new Frame(this);
    frame_->raise();
    connect(&QMTheme::instance(), &QMTheme::appearanceChanged, this, [this] { update(); });
}

QMCard::QMCard(QWidget* content, int padding, int radius, QWidget* parent)
    : QMCard(padding, radius, parent)
{
    if (content)
        layout_->addWidget(content);
}

void QMCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(roundedPath(rect(), radius_), QMTheme::color(this, QMColor::Token::surface));
}

void QMCard::resizeEvent(QResizeEvent* event)
{
    frame_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void QMCard::childEvent(QChildEvent* event)
{
    // A new child is stacked above its siblings, so the frame must be raised again. frame_ is
    // still null while the layout and the frame itself are being added in the constructor.
    if (frame_ && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished))
        frame_->raise();
    QWidget::childEvent(event);
}

} // namespace quillmere
