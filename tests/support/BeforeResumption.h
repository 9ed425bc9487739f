#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>

namespace quillmere::test {

// Holds the main thread at the point where a capture has taken the answer to its opening and the
// coroutine that awaits that answer has not yet resumed: `act` runs once, right before the first
// future's outcome is delivered to its awaiter after `capture` ran a queued call (the answer
// comes to it as one). The answer's own outcome is queued by then, so whatever `act` does
// comes between the answer and the resumption, as a click handled in that pass would.
class BeforeResumption : public QObject
{
public:
    BeforeResumption(QObject* capture, std::function<void()> act)
        : capture_(capture), act_(std::move(act))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BeforeResumption() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool acted() const { return acted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (acted_)
            return false;
        if (event->type() == QEvent::MetaCall && watched == capture_) {
            answered_ = true;
        } else if (answered_ && event->type() == QEvent::FutureCallOut) {
            acted_ = true;
            act_();
        }
        return false;
    }

private:
    QObject* capture_;
    std::function<void()> act_;
    bool answered_ = false;
    bool acted_ = false;
};

} // namespace quillmere::test
