#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

namespace quillmere {

// Watches folders and everything below them through Linux inotify: files created, deleted,
// moved, written in place or closed after writing, in every subfolder, including subfolders
// that appear later. QFileSystemWatcher misses in-place edits and does not recurse.
class InotifyWatcher : public QObject
{
    Q_OBJECT
public:
    explicit InotifyWatcher(QObject* parent = nullptr);
    ~InotifyWatcher() override;

    // Replaces every earlier watch; an empty list watches nothing.
    void watch(const QStringList& roots);
    bool isWatching() const { return !watches_.isEmpty(); }
    // Reads what the kernel has queued by now rather than at the next event-loop turn, so a
    // caller about to trust its cache sees every change made before this call.
    void readPending();

Q_SIGNALS:
    // Something changed below one of the roots; the events themselves are not passed on.
    void changed();

private:
    void addRecursively(const QString& directory);
    void readEvents();
    void clear();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QHash<int, QString> watches_; // watch descriptor -> directory
};

} // namespace quillmere
