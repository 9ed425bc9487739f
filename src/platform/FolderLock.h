#pragma once

#include <QString>

namespace quillmere {

// A lock on a folder itself, held for as long as this lives and dropped by the kernel with the
// process however it ends. A run holds the lock of the temporary folder it works in; the start-up
// sweep of another copy removes only a folder whose lock it takes, and holds it while it does.
class FolderLock
{
public:
    enum class State {
        held,
        // Another holds it, or the folder is no longer the one at the path (it was removed).
        taken,
        // The folder cannot be opened or the file system cannot lock it.
        failed,
    };

    // Takes the lock of the folder at `path` (not a link to one) without waiting.
    explicit FolderLock(const QString& path);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return state_; }

private:
    int fd_ = -1;
    State state_ = State::failed;
};

} // namespace quillmere
