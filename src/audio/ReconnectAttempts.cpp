/*
 * Runs connection tries one at a time on timers bound to the context. startTry() ends in an answer
 * or a time limit, and a failure of either kind goes back through scheduleTry(). The closures
 * share one Tries, whose `over` flag stops further work once set.
 */
#include "audio/ReconnectAttempts.h"

#include <QTimer>

#include <memory>

namespace quillmere {

namespace {

struct Tries
{
    QObject* context;
    ReconnectTiming timing;
    std::function<bool()> stillLost;
    ReconnectTry attempt;
    std::function<void()> abandon;
    std::function<void()> giveUp;
    quint64 current = 0; // the number of the latest try
    bool running = false;
    bool over = false;
};

void startTry(const std::shared_ptr<Tries>& tries);

// With the default timing, tries that never answer start at about 0.5, 2.0 and 3.5 s.
void scheduleTry(const std::shared_ptr<Tries>& tries)
{
    QTimer::singleShot(tries->timing.interval, tries->context, [tries] { startTry(tries); });
}

void startTry(const std::shared_ptr<Tries>& tries)
{
    if (tries->over)
        return;
    if (!tries->stillLost()) {
        tries->over = true;
        return;
    }
    const quint64 number = ++tries->current;
    tries->running = true;
    // Armed before the attempt starts, as that may answer at once. The number keeps try 1's limit
    // or late answer from touching try 2.
    QTimer::singleShot(tries->timing.attemptLimit, tries->context, [tries, number] {
        if (tries->over || !tries->running || number != tries->current)
            return;
        // Cleared first, so an answer that abandon() sets off is ignored.
        tries->running = false;
        tries->abandon();
        scheduleTry(tries);
    });
    tries->attempt([tries, number](bool succeeded) {
        if (tries->over || !tries->running || number != tries->current)
            return;
        tries->running = false;
        if (succeeded)
            tries->over = true;
        else
            scheduleTry(tries);
    });
}

} // namespace

void retryReconnect(QObject* context, ReconnectTiming timing, std::function<bool()> stillLost,
                    ReconnectTry attempt, std::function<void()> abandon,
                    std::function<void()> giveUp)
{
    auto tries =
        std::make_shared<Tries>(Tries{context, timing, std::move(stillLost), std::move(attempt),
                                      std::move(abandon), std::move(giveUp)});
    QTimer::singleShot(timing.window, context, [tries] {
        if (tries->over)
            return;
        // Set before the callbacks, so a late answer cannot schedule another try.
        tries->over = true;
        if (!tries->stillLost())
            return;
        if (tries->running) {
            tries->running = false;
            tries->abandon();
        }
        tries->giveUp();
    });
    scheduleTry(tries);
}

} // namespace quillmere
