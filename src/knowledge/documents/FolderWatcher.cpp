/*
 * Spaces out the reports of file changes: a single-shot timer and a pending flag, shared by the
 * event and timeout handlers, turn bursts from the inotify watcher into few callbacks.
 */
#include "knowledge/documents/FolderWatcher.h"

#include "platform/InotifyWatcher.h"

namespace quillmere {

FolderWatcher::FolderWatcher(std::function<void()> onChange, std::chrono::milliseconds latency,
                             std::chrono::milliseconds recheckInterval, QObject* parent)
    : QObject(parent), onChange_(std::move(onChange)), recheckInterval_(recheckInterval)
{
    window_.setSingleShot(true);
    window_.setInterval(latency);
    connect(&window_, &QTimer::timeout, this, &FolderWatcher::windowEnded);
}

FolderWatcher::~FolderWatcher() = default;

void FolderWatcher::watch(const QStringList& paths)
{
    delete stream_;
    stream_ = nullptr;
    // A report still owed for the earlier folders is dropped here, even when the new list is
    // empty.
    window_.stop();
    pending_ = false;
    if (paths.isEmpty())
        return;
    stream_ = new InotifyWatcher(this, recheckInterval_);
    connect(stream_, &InotifyWatcher::changed, this, &FolderWatcher::eventArrived);
    stream_->watch(paths);
}

bool FolderWatcher::isWatching() const
{
    return stream_ && stream_->isWatching();
}

void FolderWatcher::eventArrived()
{
    if (window_.isActive()) {
        pending_ = true;
        return;
    }
    window_.start();
    onChange_();
}

void FolderWatcher::windowEnded()
{
    if (!pending_)
        return;
    pending_ = false;
    // A late report opens a window too: with a latency of 2 s, changes at 0, 0.5 and 1.5 s are
    // reported at 0 and 2 s, and one at 3 s waits until 4 s.
    window_.start();
    onChange_();
}

} // namespace quillmere
