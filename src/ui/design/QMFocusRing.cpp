#include "ui/design/QMFocusRing.h"

#include "ui/design/QMColor.h"
#include "ui/design/QMRadius.h"
#include "ui/design/QMTheme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QSplitter>

namespace quillmere {

// Watches every focus change in the application and keeps the one ring on the focused control.
class QMFocusRingTracker : public QObject
{
public:
    QMFocusRingTracker() : QObject(qApp) { qApp->installEventFilter(this); }

    QWidget* target() const { return ring_ && ring_->isVisible() ? target_.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched->isWidgetType())
                focused(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (watched == target_.data() &&
                static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ParentChange:
            if (shown_ && target_ && watched->isWidgetType() &&
                (watched == target_.data() ||
                 (ring_ && ring_->parentWidget() &&
                  static_cast<QWidget*>(watched)->isAncestorOf(target_) &&
                  ring_->parentWidget()->isAncestorOf(static_cast<QWidget*>(watched)))))
                place();
            break;
        case QEvent::Hide:
            if (watched == target_.data())
                hide();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void focused(QWidget* widget, Qt::FocusReason reason)
    {
        if (widget->isWindow() || !(widget->focusPolicy() & Qt::TabFocus)) {
            hide();
            return;
        }
        // A click shows where the focus went; a popup closing hands it back as it was.
        if (reason == Qt::MouseFocusReason) {
            hide();
            target_ = widget;
            return;
        }
        if (reason == Qt::PopupFocusReason && widget == target_ && !shown_)
            return;
        if (widget != target_) {
            disconnect(gone_);
            // Whatever holds the ring outlives a control deleted while it has the focus.
            gone_ = connect(widget, &QObject::destroyed, this, [this] { hide(); });
        }
        target_ = widget;
        shown_ = true;
        place();
    }

    // The widget the ring lies in: the nearest ancestor with room around the control, but not
    // past what a scroll area moves (the ring must scroll with the control) and never a splitter
    // (which takes every child for a pane of its own).
    static QWidget* holderFor(QWidget* control, QRect* area)
    {
        const int r = QMFocusRing::reach;
        const auto scrolled = [](const QWidget* w) {
            const auto* scrollArea =
                w ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
            return scrollArea && scrollArea->viewport() == w;
        };
        for (QWidget* holder = control->parentWidget(); holder; holder = holder->parentWidget()) {
            if (qobject_cast<QSplitter*>(holder))
                continue;
            const QRect wanted =
                QRect(control->mapTo(holder, QPoint()), control->size()).adjusted(-r, -r, r, r);
            if (holder->rect().contains(wanted) || holder->isWindow() || scrolled(holder) ||
                scrolled(holder->parentWidget())) {
                // Where there is no room around the control, the ring comes inside its edge.
                *area = wanted & holder->rect();
                return holder;
            }
        }
        return nullptr;
    }

    void place()
    {
        QRect area;
        QWidget* holder = target_ && target_->isVisible() ? holderFor(target_, &area) : nullptr;
        if (!holder) {
            if (ring_)
                ring_->hide();
            return;
        }
        if (!ring_)
            ring_ = new QMFocusRing;
        if (ring_->parentWidget() != holder)
            ring_->setParent(holder);
        ring_->setGeometry(area);
        ring_->raise();
        ring_->show();
        ring_->update();
    }

    void hide()
    {
        shown_ = false;
        if (ring_)
            ring_->hide();
    }

    QPointer<QWidget> target_;
    QPointer<QMFocusRing> ring_;
    QMetaObject::Connection gone_;
    bool shown_ = false;
};

namespace {
QMFocusRingTracker* tracker = nullptr;
}

QMFocusRing::QMFocusRing()
{
    setObjectName(QStringLiteral("qmFocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void QMFocusRing::install()
{
    if (!tracker)
        tracker = new QMFocusRingTracker;
}

QWidget* QMFocusRing::target()
{
    return tracker ? tracker->target() : nullptr;
}

void QMFocusRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QMTheme::color(this, QMColor::Token::accent), stroke);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal half = stroke / 2.0;
    const QRectF band = QRectF(rect()).adjusted(half, half, -half, -half);
    p.drawRoundedRect(band, QMRadius::control + half, QMRadius::control + half);
}

} // namespace quillmere
