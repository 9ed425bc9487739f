// The document library's connected folders: connecting, syncing with the disk, watching and
// disconnecting, feeding the document import queue.
#include "app/DocumentLibrary.h"

#include "knowledge/KnowledgeBase.h"
#include "knowledge/documents/ConnectedFolderStore.h"
#include "knowledge/documents/FolderWatcher.h"
#include "records/JsonConventions.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace quillmere {

namespace {

using namespace std::chrono_literals;

// A burst of changes is synced once, this long after its first report.
constexpr auto folderSyncDelay = 1500ms;

// Makes the path absolute and folds ".", ".." and doubled or trailing slashes, so "/docs/a/../b/"
// becomes "/docs/b". It works on the text alone and does not resolve symbolic links. connectFolder
// compares the results as plain strings.
QString standardized(const QUrl& url)
{
    return QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
}

} // namespace

std::optional<int> DocumentLibrary::connectFolder(const QUrl& folder)
{
    const QString path = standardized(folder);
    // The added slash keeps siblings apart: with "/docs/work" connected, "/docs/workshop" can
    // still be connected, while "/docs/work/old" and "/docs" are refused.
    const QString inside = path + QLatin1Char('/');
    for (const ConnectedFolder& connected : connectedFolders_) {
        if (connected.path == path || path.startsWith(connected.path + QLatin1Char('/')) ||
            connected.path.startsWith(inside))
            return std::nullopt;
    }
    ConnectedFolder added;
    added.id = QUuid::createUuid();
    added.path = path;
    added.addedAt = Json::fromDateTime(services_.now());
    // The folder has to be listed before the sync, which scans only what connectedFolders_ holds.
    // It goes at the end and the sync keeps the order, so last() below still finds it.
    setConnectedFolders(connectedFolders_ + QList<ConnectedFolder>{added});
    syncConnectedFolders(false);
    restartFolderWatcher();
    return int(connectedFolders_.last().files.size());
}

void DocumentLibrary::disconnectFolder(QUuid id)
{
    const auto it = std::find_if(connectedFolders_.begin(), connectedFolders_.end(),
                                 [&](const ConnectedFolder& folder) { return folder.id == id; });
    if (it == connectedFolders_.end())
        return;
    // The document ids are collected while the folder is still listed, since its file entries are
    // the source for what removeFolderDocuments must take out. An unknown id has already returned
    // without any change.
    QSet<QUuid> documents;
    for (const ConnectedFolder::FileEntry& entry : it->files)
        documents.insert(entry.documentID);
    removeFolderDocuments(documents);
    QList<ConnectedFolder> folders = connectedFolders_;
    folders.removeIf([&](const ConnectedFolder& folder) { return folder.id == id; });
    setConnectedFolders(folders);
    ConnectedFolderStore::save(connectedFolders_);
    restartFolderWatcher();
}

// Gathers removals and imports over the folders first and applies them afterwards, so the list is
// published and saved once per sync. With loadUnchanged, files that did not change are queued as
// well.
void DocumentLibrary::syncConnectedFolders(bool loadUnchanged)
{
    QList<PendingImport> imports;
    QSet<QUuid> removals;
    int downloads = 0;
    QList<ConnectedFolder> folders = connectedFolders_;
    for (ConnectedFolder& folder : folders) {
        // A folder on a detached drive keeps its files and documents until it returns.
        if (!QFileInfo(folder.path).isDir())
            continue;
        const FolderChanges changes = ConnectedFolderStore::scan(folder);
        downloads += changes.pendingDownloads;
        for (const QUuid& id : changes.removed)
            removals.insert(id);
        // A modified file counts twice, as a removal of its old version and as an import of the
        // new one, both under the same document id.
        QList<FolderChanges::Item> items = changes.added + changes.modified;
        for (const FolderChanges::Item& item : changes.modified)
            removals.insert(item.documentID);
        if (loadUnchanged)
            items += changes.unchanged;
        for (const FolderChanges::Item& item : items) {
            // A file with an entry in the folder takes that entry's modification time as its added
            // moment; one without an entry takes the current time.
            const auto entry = folder.files.constFind(item.relativePath);
            const QDateTime addedAt = entry != folder.files.constEnd()
                                          ? Json::toDateTime(entry->modified)
                                          : services_.now();
            imports.append({item.documentID, QFileInfo(item.url.toLocalFile()).fileName(), addedAt,
                            item.url, false});
        }
    }
    setConnectedFolders(folders);
    setFolderFilesDownloading(downloads);
    ConnectedFolderStore::save(connectedFolders_);
    // The old version of a changed file leaves before its new version is imported.
    removeFolderDocuments(removals);
    // Skips files that already wait in the queue. This has to follow the removal above: a modified
    // file's old queue entry is gone by then, so its new import is not mistaken for a duplicate.
    imports.removeIf([&](const PendingImport& item) {
        return std::any_of(importQueue_.begin(), importQueue_.end(),
                           [&](const PendingImport& queued) { return queued.id == item.id; });
    });
    enqueueImports(imports);
}

// Takes the documents out of each place they can be in: the running import, the queue, the
// published list and the knowledge base.
void DocumentLibrary::removeFolderDocuments(const QSet<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    // An import of one of them in progress is dropped when it finishes; its extraction stops.
    removedWhileImporting_.unite(ids);
    if (!extracting_.isNull() && ids.contains(extracting_))
        extractionStop_.request_stop();
    QStringList names = processingDocumentNames_;
    importQueue_.removeIf([&](const PendingImport& item) {
        if (!ids.contains(item.id))
            return false;
        // Files in different folders can share a name, so one occurrence goes per dropped queue
        // entry and the others stay shown.
        names.removeOne(item.name);
        return true;
    });
    setProcessingDocumentNames(names);
    QList<KBDocument> documents = knowledgeBaseDocuments_;
    documents.removeIf([&](const KBDocument& document) { return ids.contains(document.id); });
    setKnowledgeBaseDocuments(documents);
    // There is no knowledge base until the servers have started. The removal is posted to its
    // event loop with its own copy of the ids, so this method returns before it has run.
    if (knowledgeBase_) {
        QMetaObject::invokeMethod(
            knowledgeBase_.get(), [kb = knowledgeBase_.get(), ids] { kb->remove(ids); },
            Qt::QueuedConnection);
    }
}

void DocumentLibrary::restartFolderWatcher()
{
    // The watcher is made on first use and kept; later calls hand it the complete current list of
    // paths, which is empty once the last folder is disconnected.
    if (!folderWatcher_) {
        // The watcher belongs to the model, so its reports end with it.
        folderWatcher_ = std::make_unique<FolderWatcher>([this] { scheduleFolderSync(); });
    }
    QStringList paths;
    for (const ConnectedFolder& folder : connectedFolders_)
        paths.append(folder.path);
    folderWatcher_->watch(paths);
}

void DocumentLibrary::scheduleFolderSync()
{
    if (folderSyncScheduled_)
        return;
    folderSyncScheduled_ = true;
    // The first report fixes the moment; later ones within the delay do not postpone it.
    QTimer::singleShot(folderSyncDelay, this, [this] {
        // Cleared before the sync, so a report from then on can schedule another one. Reports at
        // 0, 400 and 1400 ms share the sync at 1500 ms; one at 1600 ms starts a new delay.
        folderSyncScheduled_ = false;
        syncConnectedFolders(false);
    });
}

// Searches the file entries of the folders in turn and returns a copy, which stays valid when the
// list is replaced. A document from no connected folder gives none.
std::optional<ConnectedFolder> DocumentLibrary::connectedFolder(const QUuid& documentID) const
{
    for (const ConnectedFolder& folder : connectedFolders_) {
        for (const ConnectedFolder::FileEntry& entry : folder.files) {
            if (entry.documentID == documentID)
                return folder;
        }
    }
    return std::nullopt;
}

} // namespace quillmere
