#include "audio/ReconnectAttempts.h"

#include <QTimer>

#include <algorithm>
#include <memory>

namespace quillmere {

namespace {

struct Steps
{
    std::function<bool()> stillLost;
    std::function<bool()> attempt;
    std::function<void()> giveUp;
};

void scheduleAttempt(QObject* context, std::chrono::milliseconds interval, int attemptsLeft,
                     std::shared_ptr<const Steps> steps)
{
    QTimer::singleShot(interval, context, [context, interval, attemptsLeft, steps] {
        if (!steps->stillLost() || steps->attempt())
            return;
        if (attemptsLeft > 1)
            scheduleAttempt(context, interval, attemptsLeft - 1, steps);
        else
            steps->giveUp();
    });
}

} // namespace

void retryReconnect(QObject* context, ReconnectTiming timing, std::function<bool()> stillLost,
                    std::function<bool()> attempt, std::function<void()> giveUp)
{
    const auto attempts = std::max<qint64>(1, timing.window / timing.interval);
    scheduleAttempt(context, timing.interval, static_cast<int>(attempts),
                    std::make_shared<const Steps>(
                        Steps{std::move(stillLost), std::move(attempt), std::move(giveUp)}));
}

} // namespace quillmere
