#include "runtime/BackgroundSubprocesses.h"

#include "platform/ProcessInfo.h"
#include "runtime/ProcessLaunchError.h"

#include <QProcess>

#include <map>
#include <mutex>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quillmere::BackgroundSubprocesses {

namespace {

// QProcess is not thread-safe: callers own their process objects on worker threads, while
// haltAll() runs on the main thread. So the registry keeps the pid taken at launch and never
// touches the process object from another thread.
struct Registry
{
    std::mutex lock;
    std::map<const QProcess*, qint64> running;
    bool halted = false;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void launch(QProcess* process)
{
    // Below interactive work, like a utility class: a mild nice value for the child.
    auto previous = process->childProcessModifier();
    process->setChildProcessModifier([previous] {
        if (previous)
            previous();
        ::setpriority(PRIO_PROCESS, 0, 10);
    });

    auto& r = registry();
    std::lock_guard guard(r.lock);
    if (r.halted)
        throw HaltedError();
    // The halt check and the start share one hold of the lock, so a haltAll() either comes
    // first (and this launch fails) or finds the new process in its snapshot.
    process->start();
    if (!process->waitForStarted(-1))
        throw ProcessLaunchError::forProgram(process->program(), process->errorString());
    r.running[process] = process->processId();
}

void finished(QProcess* process)
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.running.erase(process);
}

void haltAll()
{
    std::vector<qint64> pids;
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        r.halted = true;
        for (const auto& [process, pid] : r.running)
            pids.push_back(pid);
    }
    for (qint64 pid : pids) {
        // A process that already exited (and may have been reaped, freeing its pid) is skipped:
        // only a live child of ours is signalled.
        if (ProcessInfo::isRunningChild(pid))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
}

void clearHalt()
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.halted = false;
}

bool isRegistered(const QProcess* process)
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    return r.running.count(process) > 0;
}

} // namespace quillmere::BackgroundSubprocesses
