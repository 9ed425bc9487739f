#pragma once

#include "knowledge/documents/ConnectedFolder.h"
#include "knowledge/documents/FolderChanges.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

namespace quillmere {

// The saved list of connected folders, and the listing of a folder compared with what was
// imported from it before.
namespace ConnectedFolderStore {

// Folder names whose contents are never listed.
const QSet<QString>& skippedFolderNames();

// "<data folder>/connected-folders.json".
QString fileURL();

// Writes the list atomically; encoding and write errors are ignored. A file that is there but
// cannot be read is first renamed aside ("<name>.unreadable-<date>") rather than replaced.
void save(const QList<ConnectedFolder>& folders);
// The saved list; a missing or unreadable file reads as an empty list.
QList<ConnectedFolder> load();

struct ListedFile
{
    QUrl url;
    double modified = 0; // seconds since 2001-01-01
    qint64 size = 0;
};
struct Listing
{
    QMap<QString, ListedFile> files; // by path relative to the folder
    int pendingDownloads = 0;
};

// Every supported document under the folder, recursively; never fails.
Listing listFiles(const QString& folderPath);

// Lists the folder and compares it with `folder.files`, which it updates; never fails.
FolderChanges scan(ConnectedFolder& folder);

} // namespace ConnectedFolderStore
} // namespace quillmere
