#include "platform/ProcessWait.h"

#include "platform/StoppableSleep.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QProcess>

namespace quillmere::ProcessWait {

namespace {

// QProcess learns of a start and an exit from the event loop, which runs while this sleeps.
// Polling keeps the wait free of resumptions from inside the process's own signals.
constexpr auto pollInterval = std::chrono::milliseconds(10);

// Awaits until the process is in none of the states `inState` accepts, the deadline or a stop.
template <typename Predicate>
QCoro::Task<void> waitWhile(QPointer<QProcess> process, QDeadlineTimer deadline,
                            std::stop_token stop, Predicate inState)
{
    while (process && inState(process->state()) && !deadline.hasExpired() &&
           !stop.stop_requested()) {
        StoppableSleep pause(pollInterval, stop);
        co_await pause;
    }
}

// QDeadlineTimer reads a negative duration as a deadline already passed, not as none.
QDeadlineTimer deadlineAfter(std::chrono::milliseconds timeout)
{
    return timeout < std::chrono::milliseconds::zero() ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                       : QDeadlineTimer(timeout);
}

// How long the programs still running at exit get, all together, to end on their own.
constexpr auto exitGrace = std::chrono::milliseconds(1000);

// The process objects handed to deleteWhenStopped() and not yet deleted.
QList<QPointer<QProcess>>& orphans()
{
    static QList<QPointer<QProcess>> list;
    return list;
}
bool releaseAtExit = false; // releaseAll() is registered with the application

// Once the event loop is gone nothing sees these programs end, and they and their objects would
// outlive the application: each is asked to end, killed when it has not within the grace time,
// and its object deleted.
void releaseAll()
{
    releaseAtExit = false;
    QList<QPointer<QProcess>> processes = std::exchange(orphans(), {});
    for (const QPointer<QProcess>& process : std::as_const(processes)) {
        if (process && process->state() != QProcess::NotRunning)
            process->terminate();
    }
    const QDeadlineTimer grace(exitGrace);
    for (const QPointer<QProcess>& process : std::as_const(processes)) {
        if (!process)
            continue;
        if (process->state() != QProcess::NotRunning &&
            !process->waitForFinished(int(grace.remainingTime()))) {
            process->kill();
            process->waitForFinished(int(exitGrace.count()));
        }
        delete process.data();
    }
}

} // namespace

QCoro::Task<bool> started(QProcess* process, std::chrono::milliseconds timeout,
                          std::stop_token stop)
{
    QPointer<QProcess> guard(process);
    auto waiting = waitWhile(guard, deadlineAfter(timeout), stop, [](QProcess::ProcessState state) {
        return state == QProcess::Starting;
    });
    co_await std::move(waiting);
    if (!guard)
        co_return false;
    // A quick program may have run and exited already by the time this resumes.
    co_return guard->state() == QProcess::Running ||
        (guard->state() == QProcess::NotRunning && guard->error() != QProcess::FailedToStart);
}

QCoro::Task<bool> finished(QProcess* process, std::chrono::milliseconds timeout,
                           std::stop_token stop)
{
    QPointer<QProcess> guard(process);
    auto waiting = waitWhile(guard, deadlineAfter(timeout), stop, [](QProcess::ProcessState state) {
        return state != QProcess::NotRunning;
    });
    co_await std::move(waiting);
    co_return !guard || guard->state() == QProcess::NotRunning;
}

void deleteWhenStopped(QProcess* process)
{
    QList<QPointer<QProcess>>& list = orphans();
    list.removeAll(nullptr);
    list.append(process);
    if (!std::exchange(releaseAtExit, true))
        qAddPostRoutine(releaseAll);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Also a program that never got to run (its launch failed late) goes once it has stopped.
    QObject::connect(process, &QProcess::stateChanged, process,
                     [process](QProcess::ProcessState state) {
                         if (state == QProcess::NotRunning)
                             process->deleteLater();
                     });
}

} // namespace quillmere::ProcessWait
