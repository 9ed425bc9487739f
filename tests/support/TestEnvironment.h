#pragma once

#include <QString>

#include <functional>

namespace quillmere::test {

// The folder that holds this test process's XDG data, config and cache folders and TMPDIR.
QString testRoot();
// $XDG_DATA_HOME/Quillmere, the app's data folder in this test process (not created).
QString appDataRoot();

// A compiled stand-in of an auxiliary program, e.g. standinPath("llama-server").
QString standinPath(const QString& program);
// A file under tests/fixtures.
QString fixturePath(const QString& relative);

// Processes events, deferred deletions included, until `done` is true or `timeoutMs` passes;
// returns `done()`. EXPECT_SOON (Soon.h) fails the test when it times out.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Lets queued refreshes, deferred scrolls and the main-thread tasks they start run: a few passes
// of the event loop, as work queued by queued work needs.
void settle();

// A TCP port on 127.0.0.1 that nothing listens on right now.
quint16 freePort();

// Runs the tests matching `gtestFilter` of this same test program in a fresh process that shares
// this process's folders, so it reads only what reached the disk. Returns the child's exit code
// (0 when its tests passed) and its output in `output`.
int runInFreshProcess(const QString& gtestFilter, QString* output = nullptr);
// True inside such a fresh process; tests meant only for it skip themselves otherwise.
bool isFreshProcess();

// Gives every test process its own XDG folders, TMPDIR and HOME; called by the shared main()
// before the application object exists.
void isolateEnvironment();
void removeEnvironment();

} // namespace quillmere::test
