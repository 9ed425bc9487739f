#pragma once

#include <QCoroTask>

#include <chrono>
#include <stop_token>

class QProcess;

namespace quillmere::ProcessWait {

// Awaits, without blocking the thread, the end of a QProcess::start(): true once the program
// runs (or has run and already exited); false when it failed to start, the process object went
// away, or `timeout` passed first. A negative time-out waits for as long as it takes. A stop
// requested meanwhile ends the wait at once, with what the process's state says then.
QCoro::Task<bool> started(QProcess* process, std::chrono::milliseconds timeout,
                          std::stop_token stop = {});

// Awaits the program's exit: true once it is not running, false when `timeout` passed first.
QCoro::Task<bool> finished(QProcess* process, std::chrono::milliseconds timeout,
                           std::stop_token stop = {});

// Lets a process object outlive its owner without waiting: it is deleted once its program has
// stopped, at once when it is not running. Deleting a running QProcess would kill the program
// and block until it exits. The object must have no parent. What is still there when the
// application object goes is ended then (asked to, killed after a second) and deleted.
void deleteWhenStopped(QProcess* process);

} // namespace quillmere::ProcessWait
