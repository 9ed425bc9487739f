#pragma once

#include "records/CallSession.h"

#include <QTimer>
#include <QWidget>

#include <functional>

namespace quillmere {

// How long a meeting has been recorded, without its pauses. While it runs the text changes on
// each whole second counted from the start; while paused it stands still. It has no font or
// colour of its own: the placing screen sets them.
class QMElapsedTimer : public QWidget
{
    Q_OBJECT
public:
    // Seconds since 2001-01-01, as the meeting record counts.
    using Clock = std::function<double()>;

    explicit QMElapsedTimer(const CallSession& session, QWidget* parent = nullptr);

    void setSession(const CallSession& session);
    void setClock(Clock clock);
    QString text() const { return text_; }
    // The design's formatting: "7:05", "1:02:09".
    static QString format(double seconds);
    bool isTicking() const { return tick_.isActive(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void schedule();

    CallSession session_;
    Clock clock_;
    QTimer tick_;
    QString text_;
};

} // namespace quillmere
