#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

namespace quillmere {

class InotifyWatcher;

// Watches the connected folders and runs `onChange` on the main thread when files change.
// Changes are coalesced: the first change after a quiet period is reported at once, and any
// further changes within the latency window are reported once, at the end of the window.
class FolderWatcher : public QObject
{
    Q_OBJECT
public:
    explicit FolderWatcher(std::function<void()> onChange,
                           std::chrono::milliseconds latency = std::chrono::seconds(2),
                           std::chrono::milliseconds recheckInterval = std::chrono::seconds(5),
                           QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Replaces any earlier watch; an empty list stops watching. A folder reached through a
    // symbolic link is followed where it leads; a missing folder is looked for every
    // `recheckInterval` and reported as a change when it is back.
    void watch(const QStringList& paths);
    // False while any of the folders is missing or could not be watched.
    bool isWatching() const;

private:
    void eventArrived();
    void windowEnded();

    std::function<void()> onChange_;
    InotifyWatcher* stream_ = nullptr;
    std::chrono::milliseconds recheckInterval_;
    QTimer window_;
    bool pending_ = false;
};

} // namespace quillmere
