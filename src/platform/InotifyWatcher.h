#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>

class QSocketNotifier;

namespace quillmere {

// Watches folders and everything below them through Linux inotify: files created, deleted,
// moved, written in place or closed after writing, in every subfolder, including subfolders
// that appear later. QFileSystemWatcher misses in-place edits and does not recurse.
//
// A root reached through a symbolic link is watched where the link leads. A root that is
// missing (an unplugged drive, a folder moved away) is looked for again every `recheckInterval`
// and followed again once it is back; inotify says nothing when a drive is mounted, so a parent
// watch could not tell.
class InotifyWatcher : public QObject
{
    Q_OBJECT
public:
    explicit InotifyWatcher(QObject* parent = nullptr,
                            std::chrono::milliseconds recheckInterval = std::chrono::seconds(5));
    ~InotifyWatcher() override;

    // Replaces every earlier watch; an empty list watches nothing.
    void watch(const QStringList& roots);
    // True only while every root and every folder below it is watched: a missing root or a
    // watch the kernel refused (no permission, the user's watch limit reached) makes it false.
    bool isWatching() const;
    // Reads what the kernel has queued by now rather than at the next event-loop turn, so a
    // caller about to trust its cache sees every change made before this call.
    void readPending();

Q_SIGNALS:
    // Something changed below one of the roots, or a missing root came back; the events
    // themselves are not passed on.
    void changed();

private:
    struct Root
    {
        QString path;     // as given
        QString resolved; // where it led when it was last watched
        int wd = -1;      // the resolved folder's watch, -1 while the root is not followed
        bool complete = false;
        bool warned = false;
    };

    bool attach(Root& root);
    void detach(Root& root);
    bool addRecursively(Root& root, const QString& directory, int* topWd = nullptr);
    void readEvents();
    void recheck();
    void clear();
    Root* rootOf(const QString& directory);

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QHash<int, QString> watches_; // watch descriptor -> directory
    QList<Root> roots_;
    QTimer recheck_;
};

} // namespace quillmere
