#pragma once

#include <exception>

class QProcess;

namespace quillmere {

// The registry of the short-lived auxiliary programs of post-call work, so that all of them can
// be stopped at once. Callers: launch(), read the output to its end, wait for the exit,
// finished(), then read the exit status.
namespace BackgroundSubprocesses {

// Thrown by launch() while the registry is halted; callers turn it into their own failure.
class HaltedError : public std::exception
{
public:
    const char* what() const noexcept override { return ""; }
};

// Starts the configured process (blocking until it has started) and registers it.
// Throws HaltedError while halted, ProcessLaunchError when the platform refuses to start it.
void launch(QProcess* process);

// Drops the process from the registry; harmless for a process that is not registered.
void finished(QProcess* process);

// Refuses further launches until clearHalt() and asks every registered process that still runs
// to terminate. Entries stay until their callers' finished().
void haltAll();

void clearHalt();

// For tests: whether the process is registered.
bool isRegistered(const QProcess* process);

} // namespace BackgroundSubprocesses
} // namespace quillmere
