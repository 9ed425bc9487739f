#include "knowledge/documents/ConnectedFolderStore.h"

#include "knowledge/documents/DocumentTextExtractor.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/UnreadableFile.h"
#include "records/JsonConventions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace quillmere::ConnectedFolderStore {

namespace {

// The date a file gets when its modification date cannot be read: 0001-01-01T00:00:00Z.
constexpr double distantPast = -63114076800.0;

// Linux has no bundles; folders with these extensions are treated like the packages whose
// contents a document folder never shows.
bool isPackage(const QFileInfo& info)
{
    static const QSet<QString> packageExtensions{"app",   "bundle", "rtfd",
                                                 "pages", "key",    "numbers"};
    return packageExtensions.contains(info.suffix().toLower());
}

bool isSupported(const QString& fileName)
{
    return DocumentTextExtractor::supportedExtensions().contains(
        QFileInfo(fileName).suffix().toLower());
}

// A link is read only when its target stays inside the connected folder: a link out of it
// would make a file the user never put there searchable.
bool staysInside(const QFileInfo& entry, const QString& canonicalBase)
{
    if (!entry.isSymLink())
        return true;
    const QString target = entry.canonicalFilePath();
    return !target.isEmpty() && target.startsWith(canonicalBase + QLatin1Char('/'));
}

void listInto(const QString& directory, const QString& basePath, const QString& canonicalBase,
              Listing& listing)
{
    const QFileInfoList entries = QDir(directory).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // A symbolic link is never followed into a folder: that could leave the folder or loop.
        const bool isDirectory = entry.isDir() && !entry.isSymLink();
        if (isDirectory) {
            if (name.startsWith('.') || skippedFolderNames().contains(name) || isPackage(entry))
                continue;
            listInto(entry.filePath(), basePath, canonicalBase, listing);
            continue;
        }
        if (entry.isDir())
            continue;
        if (name.startsWith('.') && name.endsWith(".icloud")) {
            // A cloud placeholder: there is nothing to download from here, but it still counts.
            const QString realName = name.mid(1).chopped(QStringLiteral(".icloud").size());
            if (isSupported(realName))
                ++listing.pendingDownloads;
            continue;
        }
        if (name.startsWith('.') || !isSupported(name))
            continue;
        // Only regular files: a FIFO or device would block the import or feed it without end.
        if (!entry.isFile() || !staysInside(entry, canonicalBase))
            continue;
        const QString path = QDir::cleanPath(entry.filePath());
        if (!path.startsWith(basePath))
            continue;
        QString relative = path.mid(basePath.size());
        while (relative.startsWith('/'))
            relative.remove(0, 1);
        while (relative.endsWith('/'))
            relative.chop(1);
        const QDateTime modified = entry.lastModified();
        listing.files.insert(relative,
                             ListedFile{
                                 QUrl::fromLocalFile(path),
                                 modified.isValid() ? Json::fromDateTime(modified) : distantPast,
                                 entry.exists() ? entry.size() : 0,
                             });
    }
}

// The saved list; an empty one when there is no file, nothing when one is there but unreadable.
std::optional<QList<ConnectedFolder>> readList(const QString& path)
{
    if (!UnreadableFile::present(path))
        return QList<ConnectedFolder>();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return connectedFoldersFromJson(Json::parseArray(file.readAll()));
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

} // namespace

const QSet<QString>& skippedFolderNames()
{
    static const QSet<QString> names{".obsidian", ".trash", ".git", "node_modules"};
    return names;
}

QString fileURL()
{
    static const QString path = AppPaths::path("connected-folders.json");
    return path;
}

void save(const QList<ConnectedFolder>& folders)
{
    QByteArray bytes;
    try {
        bytes = Json::encode(toJson(folders));
    } catch (const JsonError&) {
        // The list in memory stays as it is until the next save.
        return;
    }
    const QString path = fileURL();
    // A list that could not be read is what the user had: keep it beside the new one.
    if (!readList(path) && !UnreadableFile::setAside(path))
        return;
    AtomicFile::writePrivate(path, bytes);
}

QList<ConnectedFolder> load()
{
    return readList(fileURL()).value_or(QList<ConnectedFolder>());
}

Listing listFiles(const QString& folderPath)
{
    Listing listing;
    const QFileInfo folder(folderPath);
    if (!folder.isDir())
        return listing;
    listInto(folderPath, QDir::cleanPath(folderPath), folder.canonicalFilePath(), listing);
    return listing;
}

FolderChanges scan(ConnectedFolder& folder)
{
    FolderChanges changes;
    const Listing listing = listFiles(folder.path);
    for (auto it = listing.files.begin(); it != listing.files.end(); ++it) {
        const ListedFile& file = it.value();
        auto entry = folder.files.find(it.key());
        if (entry != folder.files.end()) {
            FolderChanges::Item item{it.key(), file.url, entry->documentID};
            if (entry->modified == file.modified && entry->size == file.size) {
                changes.unchanged.append(item);
            } else {
                entry->modified = file.modified;
                entry->size = file.size;
                changes.modified.append(item);
            }
        } else {
            const QUuid id = QUuid::createUuid();
            folder.files.insert(it.key(), ConnectedFolder::FileEntry{id, file.modified, file.size});
            changes.added.append(FolderChanges::Item{it.key(), file.url, id});
        }
    }
    for (auto it = folder.files.begin(); it != folder.files.end();) {
        if (listing.files.contains(it.key())) {
            ++it;
        } else {
            changes.removed.append(it->documentID);
            it = folder.files.erase(it);
        }
    }
    changes.pendingDownloads = listing.pendingDownloads;
    return changes;
}

} // namespace quillmere::ConnectedFolderStore
