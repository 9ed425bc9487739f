#pragma once

#include "platform/FolderLock.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QProcess;

namespace quillmere::TemporaryFiles {

// A folder "<temporary directory>/<prefix><six random characters>" that only this user can
// enter (mkdtemp, mode 0700), removed with everything in it when the object goes. The shared
// temporary directory lets any user create names there first; names inside this folder are ours.
// It is locked while it lives, so that the start-up sweep of another copy passes over it.
class PrivateFolder
{
public:
    explicit PrivateFolder(const QString& prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // False when the folder could not be made; then it has no path.
    bool isValid() const { return !path_.isEmpty(); }
    QString filePath(const QString& name) const;

private:
    QString path_;
    std::optional<FolderLock> lock_;
};

// Creates the file empty and readable by its owner only, so that call audio written into it
// afterwards is never readable by other users of the shared temporary directory.
bool createPrivate(const QString& path);

// The whole content of a regular file this user owns, opened without following a link;
// nothing for a link, another type of file, another user's file or a failed read.
std::optional<QByteArray> readOwnFile(const QString& path);

// Files the child process creates are readable by their owner only.
void makeChildFilesPrivate(QProcess& process);

} // namespace quillmere::TemporaryFiles
