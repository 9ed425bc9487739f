/*
 * Serves calendar events and reminders from a folder tree of .ics files and writes reminders back
 * into it. Lookups ask cacheIsCurrent() first; when it cannot vouch for the cache, scan() lists
 * the tree again, reparses the files whose stamp differs and rebuilds the path order and the
 * identifier index together. calendarItem() also checks the one file it is about to use, while
 * setReminderCompleted() edits the text on disk, not the cached parse. A change on disk marks the
 * cache dirty at once but reaches listeners through a short timer, as one signal for a burst.
 */
#include "platform/calendar/VdirEventStore.h"

#include "platform/AtomicFile.h"
#include "platform/InotifyWatcher.h"
#include "platform/calendar/CalendarStoreError.h"
#include "platform/calendar/ICalendarFile.h"
#include "platform/calendar/VTodo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <libical/ical.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {

namespace {

// Size, modification time, change time and inode: an atomic replacement changes the inode even
// when the new file has the old size and time, and a file rewritten in place whose modification
// time is put back (touch -r, rsync -t) still has a new change time, which no tool can set.
QByteArray stampOf(const struct stat& info)
{
    // Six 64-bit values make a 48-byte stamp that is only compared for equality in memory, so byte
    // order does not matter. A real stamp is never empty, which leaves the empty array free to
    // mean "no such file" or "not read yet".
    const qint64 fields[] = {qint64(info.st_size),         qint64(info.st_mtim.tv_sec),
                             qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec),
                             qint64(info.st_ctim.tv_nsec), qint64(info.st_ino)};
    return QByteArray(reinterpret_cast<const char*>(fields), sizeof fields);
}

QByteArray stampOf(const QString& path)
{
    // Follows links, as entriesOf() does, so an unchanged file gets the same stamp whether it was
    // reached by a scan or by its path.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return stampOf(info);
}

struct Entry
{
    QByteArray name;
    struct stat info;
    // Kept apart because info describes the link's target, not the link.
    bool isLink = false;
};

// The visible entries of a folder with their kinds (links followed), sorted by name. Read
// through the folder's descriptor: a scan of thousands of files must stay cheap.
std::vector<Entry> entriesOf(const QString& folder, bool folders)
{
    std::vector<Entry> entries;
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return entries;
    // On success the stream owns the descriptor and closedir() closes it; only the failure path
    // below closes it by hand. The descriptor stays usable for fstatat() in the meantime.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return entries;
    }
    while (const dirent* item = ::readdir(dir)) {
        // Copied, since the next readdir() may overwrite d_name.
        const QByteArray name(item->d_name);
        // Drops "." and ".." along with hidden files and folders.
        if (name.startsWith('.'))
            continue;
        if (!folders && !name.toLower().endsWith(".ics"))
            continue;
        Entry entry{name, {}, item->d_type == DT_LNK};
        // Flag 0 follows links, so a dangling link fails here and is left out, as is a file
        // deleted since readdir() returned it.
        if (::fstatat(fd, item->d_name, &entry.info, 0) != 0)
            continue;
        // Some file systems do not report the entry type; a second look that does not follow links
        // settles it.
        if (item->d_type == DT_UNKNOWN) {
            struct stat own;
            entry.isLink =
                ::fstatat(fd, item->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
        }
        if (folders ? S_ISDIR(entry.info.st_mode) : S_ISREG(entry.info.st_mode))
            entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    // readdir() gives no fixed order. Sorting by name bytes makes the event order repeatable, and
    // also which file wins when two hold the same identifier.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

// The file's bytes, or none when it cannot be read or is too large to be a calendar item.
std::optional<QByteArray> readCapped(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > VdirEventStore::maxFileSize)
        return std::nullopt;
    // The file may grow after the size check, so one byte beyond the limit is requested: 5242880
    // bytes are accepted, 5242881 show that the file is too large.
    QByteArray bytes = file.read(VdirEventStore::maxFileSize + 1);
    if (bytes.size() > VdirEventStore::maxFileSize)
        return std::nullopt;
    return bytes;
}

// Creates a folder and its missing parents, private to the user; returns 0 or the errno.
int makePrivatePath(const QString& path)
{
    const QByteArray full = QFile::encodeName(QDir::cleanPath(path));
    // Makes each prefix that ends before a slash, then the whole path: "/home/a/cal" gives
    // "/home", "/home/a" and "/home/a/cal". Starting at 1 keeps the leading slash from producing
    // an empty name.
    for (qsizetype i = 1; i <= full.size(); ++i) {
        if (i < full.size() && full.at(i) != '/')
            continue;
        // An existing entry is fine and keeps its own permissions; 0700 applies to new folders
        // only. EEXIST is also the answer for a plain file, hence the check of the final path
        // below.
        if (::mkdir(full.left(i).constData(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat info;
    if (::stat(full.constData(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// Finds the to-do with this UID in a calendar, or in the calendars under a common root when the
// text holds several. Entries with a RECURRENCE-ID are passed over: they share the UID but change
// a single occurrence. The result belongs to root and must not be freed or used after it.
icalcomponent* findTodo(icalcomponent* root, const QByteArray& uid)
{
    const auto inCalendar = [&uid](icalcomponent* calendar) -> icalcomponent* {
        for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VTODO_COMPONENT);
             c; c = icalcomponent_get_next_component(calendar, ICAL_VTODO_COMPONENT)) {
            const char* id = icalcomponent_get_uid(c);
            if (id && uid == id && !icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
                return c;
        }
        return nullptr;
    };
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT)
        return inCalendar(root);
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
        if (icalcomponent* todo = inCalendar(c))
            return todo;
    }
    return nullptr;
}

} // namespace

VdirEventStore::VdirEventStore(QObject* parent) : VdirEventStore(Options{}, parent) {}

// options_ is declared before root_, so root_ can read the moved-in options. A root that does not
// exist yet is not an error: startWatching() does nothing then and is tried again by later calls.
VdirEventStore::VdirEventStore(Options options, QObject* parent)
    : EventStore(parent), options_(std::move(options)), root_(QDir::cleanPath(options_.root)),
      watcher_(new InotifyWatcher(this)), coalesce_(new QTimer(this))
{
    VTodo::initializeLibrary();
    coalesce_->setSingleShot(true);
    coalesce_->setInterval(options_.coalesceMilliseconds);
    connect(watcher_, &InotifyWatcher::changed, this, &VdirEventStore::onFilesChanged);
    connect(coalesce_, &QTimer::timeout, this, &EventStore::changed);
    startWatching();
}

VdirEventStore::~VdirEventStore() = default;

QString VdirEventStore::defaultRoot()
{
    QString configured = qEnvironmentVariable("QUILLMERE_CALENDARS_DIR");
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/calendars");
}

CalendarAuthorization VdirEventStore::authorizationStatus() const
{
    const QByteArray path = QFile::encodeName(root_);
    struct stat info;
    // A missing root means nobody has been asked yet, which lets requestFullAccess() create it.
    // Other failures count as a refusal.
    if (::stat(path.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? CalendarAuthorization::notDetermined
                                                   : CalendarAuthorization::denied;
    // Listing needs read permission, creating and replacing files needs write, and reaching the
    // entries needs execute.
    if (!S_ISDIR(info.st_mode) || ::access(path.constData(), R_OK | W_OK | X_OK) != 0)
        return CalendarAuthorization::denied;
    return CalendarAuthorization::fullAccess;
}

bool VdirEventStore::requestFullAccess()
{
    switch (authorizationStatus()) {
    case CalendarAuthorization::fullAccess:
        return true;
    case CalendarAuthorization::denied:
        return false;
    case CalendarAuthorization::notDetermined:
        break;
    }
    // Linux has no prompt: asking makes the folders, private to the user.
    if (const int error = makePrivatePath(root_ + QLatin1Char('/') + remindersFolder))
        throw CalendarStoreError::fromErrno(error);
    // The root may have come into being just now, so the constructor's attempt to watch it may
    // have had nothing to watch.
    startWatching();
    return authorizationStatus() == CalendarAuthorization::fullAccess;
}

void VdirEventStore::startWatching()
{
    // Cheap to repeat: does nothing once the watch is running or while the root is missing.
    if (!watcher_->isWatching() && QFileInfo(root_).isDir())
        watcher_->watch({root_});
}

void VdirEventStore::onFilesChanged()
{
    dirty_ = true;
    // A running timer is not restarted, so steady changes cannot postpone the signal forever. With
    // the default 200 ms, changes at 0, 50 and 190 ms give one signal at about 200 ms.
    if (!coalesce_->isActive())
        coalesce_->start();
}

void VdirEventStore::scan()
{
    // Watching starts and dirty_ is cleared before the folders are listed. A change made during
    // the listing then marks the cache dirty again instead of being lost.
    startWatching();
    dirty_ = false;
    linkedFolders_ = false;
    // The new tables are filled from scratch, so deleted files drop out, while unchanged files
    // carry over their parsed contents from files_.
    QHash<QString, CachedFile> files;
    QStringList order;
    QHash<QString, QString> index;
    for (const Entry& calendarEntry : entriesOf(root_, true)) {
        linkedFolders_ = linkedFolders_ || calendarEntry.isLink;
        const QString calendar = QFile::decodeName(calendarEntry.name);
        const QString folder = root_ + QLatin1Char('/') + calendar;
        for (const Entry& fileEntry : entriesOf(folder, false)) {
            const QString path = folder + QLatin1Char('/') + QFile::decodeName(fileEntry.name);
            const QByteArray stamp = stampOf(fileEntry.info);
            // An unknown path gives an entry with an empty stamp, which differs from any real one
            // and so forces a parse.
            CachedFile cached = files_.value(path);
            if (cached.stamp != stamp) {
                cached.stamp = stamp;
                const std::optional<QByteArray> bytes = readCapped(path);
                // A file that cannot be used keeps its stamp with null contents, so it is not read
                // again until it changes.
                cached.contents = bytes ? ICalendarFile::parse(*bytes, calendar) : nullptr;
            }
            if (cached.contents) {
                for (const QString& identifier : cached.contents->identifiers()) {
                    // The first file in calendar and file-name order keeps a duplicate identifier.
                    if (!index.contains(identifier))
                        index.insert(identifier, path);
                }
            }
            files.insert(path, cached);
            order.append(path);
        }
    }
    files_ = std::move(files);
    order_ = std::move(order);
    index_ = std::move(index);
    indexed_ = true;
}

std::shared_ptr<const ICalendarFile> VdirEventStore::refreshed(const QString& path,
                                                               const QString& calendar)
{
    // Taken before the file is read: if the file changes in between, the stored stamp is already
    // out of date and the next call parses again.
    const QByteArray stamp = stampOf(path);
    if (stamp.isEmpty())
        return nullptr;
    CachedFile& cached = files_[path];
    if (cached.stamp != stamp) {
        cached.stamp = stamp;
        const std::optional<QByteArray> bytes = readCapped(path);
        cached.contents = bytes ? ICalendarFile::parse(*bytes, calendar) : nullptr;
    }
    return cached.contents;
}

bool VdirEventStore::cacheIsCurrent()
{
    startWatching();
    // Must come before dirty_ is read, so that notifications still waiting for the event loop can
    // count.
    watcher_->readPending();
    // The watcher does not follow links into linked calendar folders.
    return indexed_ && !dirty_ && !linkedFolders_ && watcher_->isWatching();
}

bool VdirEventStore::hasCalendars()
{
    // Reads the disk, not the cache. The reminders folder alone does not count, as this class
    // creates it itself.
    for (const Entry& entry : entriesOf(root_, true)) {
        if (QFile::decodeName(entry.name) != remindersFolder)
            return true;
    }
    return false;
}

QList<CalendarEvent> VdirEventStore::events(const QDateTime& start, const QDateTime& end)
{
    if (authorizationStatus() != CalendarAuthorization::fullAccess)
        return {};
    if (!cacheIsCurrent())
        scan();
    const qint64 windowStart = start.toSecsSinceEpoch();
    const qint64 windowEnd = end.toSecsSinceEpoch();
    QList<CalendarEvent> events;
    for (const QString& path : std::as_const(order_)) {
        if (const auto& contents = files_.value(path).contents)
            contents->appendOccurrences(windowStart, windowEnd, events);
    }
    // Stable, so events that start together stay in the calendar and file order of order_.
    std::stable_sort(
        events.begin(), events.end(),
        [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
    return events;
}

QString VdirEventStore::pathOf(const QString& identifier)
{
    if (identifier.isEmpty())
        return {};
    if (!cacheIsCurrent())
        scan();
    // An unknown identifier gives an empty path, which callers take as not found.
    return index_.value(identifier);
}

std::optional<CalendarItem> VdirEventStore::calendarItem(const QString& identifier)
{
    // The first try may follow an outdated index, for example when the item moved from a.ics to
    // b.ics. Setting dirty_ makes the second pathOf() scan again and find b.ics; if that fails
    // too, the item is gone.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString path = pathOf(identifier);
        if (path.isEmpty())
            return std::nullopt;
        const auto contents = refreshed(path, QFileInfo(path).dir().dirName());
        if (contents) {
            if (std::optional<CalendarItem> item = contents->item(identifier))
                return item;
        }
        // The file changed since it was indexed (the item moved or went away): index again.
        dirty_ = true;
    }
    return std::nullopt;
}

QString VdirEventStore::saveReminder(const ReminderDraft& draft)
{
    if (authorizationStatus() != CalendarAuthorization::fullAccess)
        throw CalendarStoreError::fromErrno(EACCES);
    const QString folder = root_ + QLatin1Char('/') + remindersFolder;
    if (const int error = makePrivatePath(folder))
        throw CalendarStoreError::fromErrno(error);

    // The fresh UUID serves as both the item's UID and its file name.
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString path = folder + QLatin1Char('/') + uid + QStringLiteral(".ics");
    QString error;
    if (!AtomicFile::writePrivate(path, VTodo::build(uid, draft, options_.now()), &error))
        throw CalendarStoreError(error);
    // Makes the new reminder findable without waiting for a scan. Before the first scan there is
    // no index to add to, and that scan will pick up the file.
    if (indexed_ && !index_.contains(uid))
        index_.insert(uid, path);
    return uid;
}

void VdirEventStore::setReminderCompleted(const QString& identifier, bool completed)
{
    const QString path = pathOf(identifier);
    if (path.isEmpty())
        throw CalendarStoreError::fromErrno(ENOENT);
    // Read the file afresh, so whatever another program wrote into it is kept.
    const std::optional<QByteArray> bytes = readCapped(path);
    if (!bytes)
        throw CalendarStoreError::fromErrno(EIO);
    icalcomponent* root = icalparser_parse_string(bytes->constData());
    if (!root)
        throw CalendarStoreError::fromErrno(EINVAL);
    const auto release = qScopeGuard([root] { icalcomponent_free(root); });
    icalcomponent* todo = findTodo(root, identifier.toUtf8());
    if (!todo)
        throw CalendarStoreError::fromErrno(ENOENT);
    // Changes the to-do inside the tree, so writing out root keeps the file's other components.
    VTodo::setCompleted(todo, completed, options_.now());

    // The _r variant returns memory that the caller must free, so the text is copied first.
    char* text = icalcomponent_as_ical_string_r(root);
    const QByteArray updated(text);
    std::free(text);
    QString error;
    if (!AtomicFile::write(path, updated, &error))
        throw CalendarStoreError(error);
    // Without a stored stamp the file is parsed again at its next refresh or scan. Its index entry
    // stays, since the identifier has not moved.
    files_.remove(path);
}

} // namespace quillmere
