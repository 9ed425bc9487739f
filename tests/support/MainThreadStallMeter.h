#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace quillmere::test {

// The longest time the main thread's event loop was held, seen by a timer that ticks on it
// every few milliseconds: a late tick shows how long nothing else could run.
class MainThreadStallMeter
{
public:
    MainThreadStallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longestMs_ = std::max(longestMs_, now - lastTickMs_);
            lastTickMs_ = now;
        });
    }
    void start()
    {
        longestMs_ = 0;
        clock_.start();
        lastTickMs_ = 0;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    qint64 longestMs() const { return longestMs_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastTickMs_ = 0;
    qint64 longestMs_ = 0;
};

} // namespace quillmere::test
