/*
 * Shows a session's elapsed time and wakes only when the next second is due. refresh() works out
 * the text from session_ and clock_, and schedule() then arms the timer or stops it. A new
 * session, a new clock, a tick and being shown all run the two in that order.
 */
#include "ui/design/QMElapsedTimer.h"

#include "records/JsonConventions.h"
#include "ui/design/LiveViewsLogic.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace quillmere {

QMElapsedTimer::QMElapsedTimer(const CallSession& session, QWidget* parent)
    : QWidget(parent), clock_([] { return Json::now(); })
{
    text_.reserve(24);
    // Each tick arms the next from the clock, so late wake-ups do not add up.
    tick_.setSingleShot(true);
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, [this] {
        refresh();
        schedule();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSession(session);
}

QString QMElapsedTimer::format(double seconds)
{
    return LiveViewsLogic::elapsedText(seconds);
}

void QMElapsedTimer::setSession(const CallSession& session)
{
    session_ = session;
    refresh();
    schedule();
}

void QMElapsedTimer::setClock(Clock clock)
{
    clock_ = std::move(clock);
    refresh();
    schedule();
}

void QMElapsedTimer::refresh()
{
    const auto frozen = LiveViewsLogic::frozenElapsed(session_);
    const double seconds = frozen ? *frozen : LiveViewsLogic::runningElapsed(session_, clock_());
    char buffer[24];
    const int n = LiveViewsLogic::writeElapsedText(seconds, buffer);
    // An unchanged text costs neither a repaint nor a new layout.
    if (text_.size() == n && text_ == QLatin1String(buffer, n))
        return;
    // Must be read before the resize below. Going from "9:59" to "10:00" adds a character, so the
    // layout is asked for a new size.
    const bool widthChanges = text_.size() != n;
    // Rewritten in place: the string keeps its capacity, so a tick does not allocate.
    text_.resize(n);
    QChar* out = text_.data();
    for (int i = 0; i < n; ++i)
        out[i] = QLatin1Char(buffer[i]);
    if (widthChanges)
        updateGeometry();
    update();
}

void QMElapsedTimer::schedule()
{
    // A hidden or frozen display needs no wake-ups; showEvent() or a new session brings it back
    // here. This is also why the constructor's call does not start the timer.
    if (!isVisible() || LiveViewsLogic::frozenElapsed(session_)) {
        tick_.stop();
        return;
    }
    // A wait of 0.25 seconds becomes 250 + 2 = 252 milliseconds.
    const double wait =
        LiveViewsLogic::secondsToNextTick(LiveViewsLogic::runningOrigin(session_), clock_());
    // A few milliseconds late rather than early, so the tick lands past the second.
    tick_.start(int(std::ceil(wait * 1000)) + 2);
}

QSize QMElapsedTimer::sizeHint() const
{
    // Digits measured as zeros so the width only changes when the number of digits does.
    QString widest = text_;
    for (QChar& c : widest) {
        if (c.isDigit())
            c = u'0';
    }
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(widest) + 1, fm.height()};
}

void QMElapsedTimer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

void QMElapsedTimer::showEvent(QShowEvent* event)
{
    // Time went on while the timer was stopped, so the text is brought up to date before the next
    // tick is planned.
    refresh();
    schedule();
    QWidget::showEvent(event);
}

void QMElapsedTimer::hideEvent(QHideEvent* event)
{
    tick_.stop();
    QWidget::hideEvent(event);
}

void QMElapsedTimer::changeEvent(QEvent* event)
{
    // A new font changes the size hint while the text stays the same, which refresh() would not
    // notice.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace quillmere
