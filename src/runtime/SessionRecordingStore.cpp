#include "runtime/SessionRecordingStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/FolderLock.h"
#include "platform/ProcessInfo.h"
#include "records/JsonConventions.h"
#include "runtime/BundledRuntime.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <filesystem>
#include <optional>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::SessionRecordingStore {

namespace {

namespace fs = std::filesystem;

const char* const helperNames[] = {"whisper-cli", "whisper-server", "sherpa-onnx-vad"};
const char* const tempPrefixes[] = {"quillmere-live-chunk-", "quillmere-live-out-",
                                    "quillmere-vad-", "quillmere-whisper-"};
constexpr std::chrono::milliseconds orphanExitWait{300};
constexpr std::chrono::milliseconds orphanExitPoll{10};
const QString recoveredPrefix = QStringLiteral("RECOVERED-");
// Folders the application model renamed after importing a recovered recording; they hold the
// user's audio and no metadata, so the kept-folder clean-up must not treat them as its own.
const QString importedPrefix = QStringLiteral("IMPORTED-");
// In an imported folder: the id of the meeting made from it.
const QString importedMeetingFile = QStringLiteral("imported-meeting-id");

// The meeting an imported folder notes, if it notes one.
std::optional<QUuid> importedMeeting(const QString& folder)
{
    QFile marker(QDir(folder).filePath(importedMeetingFile));
    if (!marker.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Json::parseUuid(QString::fromUtf8(marker.read(64).trimmed()));
}

fs::path toPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The names in a folder, or nullopt when it cannot be listed.
std::optional<QStringList> listFolder(const QString& folder)
{
    QStringList names;
    std::error_code error;
    for (fs::directory_iterator it(toPath(folder), error), end; !error && it != end;
         it.increment(error))
        names << fromPath(it->path().filename());
    if (error)
        return std::nullopt;
    return names;
}

void removeAll(const QString& path)
{
    std::error_code ignored;
    fs::remove_all(toPath(path), ignored);
}

QString standardized(const QUrl& url)
{
    return QDir::cleanPath(url.isLocalFile() ? url.toLocalFile() : url.path());
}

std::function<QList<qint64>()>& adoptiveParentsOverride()
{
    static std::function<QList<qint64>()> override;
    return override;
}

// Process 1 and the user's service managers: on Linux an orphan is re-parented to the nearest
// subreaper, which on a desktop is `systemd --user`.
QList<qint64> adoptiveParents()
{
    if (adoptiveParentsOverride())
        return adoptiveParentsOverride()();
    QList<qint64> parents{1};
    for (qint64 pid : ProcessInfo::ownProcessesNamed(QStringLiteral("systemd")))
        if (pid != 1)
            parents << pid;
    return parents;
}

// Kills the auxiliary programs a crashed run left behind; returns those signalled.
QList<qint64> stopOrphanedHelpers()
{
    const QString prefix =
        QFileInfo(BundledRuntime::resourcesDir() + QStringLiteral("/bin/")).canonicalFilePath();
    if (prefix.isEmpty())
        return {};
    const QList<qint64> parents = adoptiveParents();
    QList<qint64> killed;
    for (const char* name : helperNames) {
        for (qint64 pid : ProcessInfo::ownProcessesNamed(QLatin1String(name))) {
            if (!parents.contains(ProcessInfo::parentOf(pid)))
                continue;
            const QString executable = ProcessInfo::executablePath(pid);
            // Inside our bin folder only: "<res>/bin-old/whisper-server" is not ours.
            if (!executable.startsWith(prefix + QLatin1Char('/')))
                continue;
            ::kill(pid_t(pid), SIGKILL);
            killed << pid;
        }
    }
    return killed;
}

// Whether this user owns the entry itself (a link is not followed).
bool ownedByUs(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == ::geteuid();
}

// Whether the entry is a folder itself, not a link to one.
bool isFolder(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The temporary files and folders of live and post-call transcription, as full paths.
QStringList leftoverTempFiles()
{
    const QString temp = QDir::tempPath();
    const auto names = listFolder(temp);
    if (!names)
        return {};
    QStringList paths;
    for (const QString& name : *names) {
        for (const char* prefix : tempPrefixes) {
            if (name.startsWith(QLatin1String(prefix))) {
                paths << QDir(temp).filePath(name);
                break;
            }
        }
    }
    return paths;
}

struct LegacyMetadata
{
    std::optional<QDateTime> youStartedAt;
    std::optional<QDateTime> themStartedAt;
    std::optional<bool> transcriptionDegraded;
    QList<TranscriptTurn> mergedTranscript;
};

// Dates of the legacy files: date and time with a zone, no fractional seconds.
std::optional<std::optional<QDateTime>> legacyDate(const QJsonObject& object, const char* key)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::optional<QDateTime>();
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return std::optional<QDateTime>(date);
}

std::optional<LegacyMetadata> readMetadata(const QString& folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("debug-metadata.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    LegacyMetadata metadata;
    const auto you = legacyDate(object, "youStartedAt");
    const auto them = legacyDate(object, "themStartedAt");
    if (!you || !them)
        return std::nullopt;
    metadata.youStartedAt = *you;
    metadata.themStartedAt = *them;
    const QJsonValue degraded = object.value(QLatin1String("transcriptionDegraded"));
    if (degraded.isBool())
        metadata.transcriptionDegraded = degraded.toBool();
    else if (!degraded.isUndefined() && !degraded.isNull())
        return std::nullopt;
    const QJsonValue turns = object.value(QLatin1String("mergedTranscript"));
    if (!turns.isArray())
        return std::nullopt;
    for (const QJsonValue& value : turns.toArray()) {
        const QJsonObject turn = value.toObject();
        const QJsonValue speaker = turn.value(QLatin1String("speaker"));
        const QJsonValue text = turn.value(QLatin1String("text"));
        const QJsonValue start = turn.value(QLatin1String("start"));
        const QJsonValue end = turn.value(QLatin1String("end"));
        if (!value.isObject() || !speaker.isString() || !text.isString() || !start.isDouble() ||
            !end.isDouble())
            return std::nullopt;
        TranscriptTurn converted;
        converted.speaker = speaker.toString();
        converted.text = text.toString();
        converted.start = start.toDouble();
        converted.end = end.toDouble();
        metadata.mergedTranscript << converted;
    }
    return metadata;
}

// Entries of the kept-recordings root that belong to this migration, as full paths; nullopt
// when the root cannot be listed.
std::optional<QStringList> keptFolders()
{
    const QString debug = debugDir();
    const auto names = listFolder(debug);
    if (!names)
        return std::nullopt;
    QStringList folders;
    for (const QString& name : *names) {
        if (!name.startsWith(recoveredPrefix) && !name.startsWith(importedPrefix))
            folders << QDir::cleanPath(QDir(debug).filePath(name));
    }
    folders.sort();
    return folders;
}

bool isAudioFile(const QString& name)
{
    const QString extension = QFileInfo(name).suffix().toLower();
    return extension == QLatin1String("wav") || extension == QLatin1String("caf");
}

void removeAudio(const QString& folder)
{
    const auto names = listFolder(folder);
    if (!names)
        return;
    for (const QString& name : *names) {
        if (isAudioFile(name))
            removeAll(QDir(folder).filePath(name));
    }
}

// A folder with a non-empty recording in it; an orphan without one has nothing to recover.
bool holdsAudio(const QString& folder)
{
    const auto names = listFolder(folder);
    if (!names)
        return true; // unknown: keep it rather than remove what may be a call
    return std::any_of(names->begin(), names->end(), [&](const QString& name) {
        const QFileInfo info(QDir(folder).filePath(name));
        return isAudioFile(name) && info.isFile() && !info.isSymLink() && info.size() > 0;
    });
}

// "<folder>/<name>", or with "-2", "-3" … appended when something, a link too, has that name.
QString freeName(const QString& folder, const QString& name)
{
    const QString base = QDir(folder).filePath(name);
    QString candidate = base;
    for (int n = 2; QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QStringLiteral("-%1").arg(n);
    return candidate;
}

} // namespace

QString rootDir()
{
    const QString path = AppPaths::path(QStringLiteral("session-recordings"));
    AppPaths::makePrivateFolder(path);
    return path;
}

QString debugDir()
{
    const QString path = AppPaths::path(QStringLiteral("debug-recordings"));
    AppPaths::makePrivateFolder(path);
    return path;
}

QUrl makeSessionDirectory(const QUuid& id)
{
    const QString folder = QDir(rootDir()).filePath(id.toString(QUuid::WithoutBraces).toUpper());
    AppPaths::makePrivateFolder(folder);
    // Linux has no per-folder backup exclusion to set.
    return QUrl::fromLocalFile(folder);
}

void deleteSessionDirectory(const QUrl& sessionDirectory)
{
    // The folder comes from a meeting file, which may be damaged or edited: only a folder
    // directly inside the recordings folder is ever removed, decided on the path as written so
    // that a link is removed as a link and never followed.
    const QString path = standardized(sessionDirectory);
    const QFileInfo entry(path);
    const QString name = entry.fileName();
    if (path.isEmpty() || name.isEmpty() || name == u"." || name == u"..")
        return;
    QString root;
    try {
        root = QDir::cleanPath(rootDir());
    } catch (const std::exception&) {
        return; // no data folder: nothing of ours to delete
    }
    const QString parent = entry.path();
    if (parent != root && parent != QFileInfo(root).canonicalFilePath())
        return;
    removeAll(path);
}

QCoro::Task<> sweepOrphanedSessions(QList<QUrl> keeping, QList<QUrl> storedFolders)
{
    const QString root = rootDir();
    const auto names = listFolder(root);
    if (!names)
        co_return;
    QSet<QString> keep;
    for (const QUrl& url : keeping)
        keep.insert(standardized(url));
    QSet<QString> stored;
    for (const QUrl& url : storedFolders)
        stored.insert(standardized(url));

    for (const QString& name : *names) {
        const QString path = QDir::cleanPath(QDir(root).filePath(name));
        if (keep.contains(path))
            continue;
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink() && !stored.contains(path) && holdsAudio(path)) {
            // No stored meeting knows this folder: the run that recorded it ended before the
            // meeting reached disk. Keep the audio where the application model recovers it,
            // under a name no earlier recovery took.
            QDir().rename(path, freeName(debugDir(), recoveredPrefix + name));
            continue;
        }
        removeAll(path);
    }

    const QList<qint64> killed = stopOrphanedHelpers();
    // Listed now, so that files a call started meanwhile makes are never taken.
    const QStringList leftovers = leftoverTempFiles();
    // Killed programs may finish a write in progress; their files go once they are gone.
    const QDeadlineTimer deadline(orphanExitWait);
    for (qint64 pid : killed) {
        while (ProcessInfo::isAlive(pid) && !deadline.hasExpired())
            co_await QCoro::sleepFor(orphanExitPoll);
    }
    // The temporary directory is shared by all users: an entry of another user under one of our
    // names is not ours to remove. Checked last, on the entry as it is now.
    for (const QString& path : leftovers) {
        if (!ownedByUs(path))
            continue;
        // A run folder is locked for as long as a copy works in it (where the user's lock could
        // not keep a second copy out); held here while the folder goes, so nobody takes it up.
        if (isFolder(path)) {
            const FolderLock lock(path);
            if (lock.state() == FolderLock::State::held)
                removeAll(path);
            continue;
        }
        removeAll(path);
    }
}

bool noteImportedMeeting(const QString& recoveredFolder, const QUuid& meetingID, QString* error)
{
    return AtomicFile::write(QDir(recoveredFolder).filePath(importedMeetingFile),
                             Json::fromUuid(meetingID).toUtf8(), error);
}

void markImported(const QString& recoveredFolder, const QUuid& meetingID)
{
    // A folder is never "IMPORTED-" without the name of its meeting: nothing would remove it.
    if (importedMeeting(recoveredFolder) != meetingID)
        return;
    const QFileInfo folder(recoveredFolder);
    QDir(folder.path())
        .rename(folder.fileName(), folder.fileName().replace(recoveredPrefix, importedPrefix));
}

void removeImportedOriginals(const std::function<bool(const QUuid&)>& processed)
{
    const QString debug = debugDir();
    const auto names = listFolder(debug);
    if (!names)
        return;
    for (const QString& name : *names) {
        if (!name.startsWith(importedPrefix))
            continue;
        const QString folder = QDir(debug).filePath(name);
        const QFileInfo info(folder);
        if (!info.isDir() || info.isSymLink())
            continue;
        const std::optional<QUuid> id = importedMeeting(folder);
        if (id && processed(*id))
            removeAll(folder);
    }
}

QList<CallSession> migrateKeptRecordings()
{
    QList<CallSession> meetings;
    const auto folders = keptFolders();
    if (!folders)
        return meetings;
    for (const QString& folder : *folders) {
        const QDir dir(folder);
        if (QFileInfo::exists(dir.filePath(QStringLiteral("imported-to-meetings"))))
            continue;
        const auto metadata = readMetadata(folder);
        if (!metadata || metadata->mergedTranscript.isEmpty())
            continue;
        std::optional<QDateTime> startedAt = metadata->youStartedAt;
        if (!startedAt)
            startedAt = metadata->themStartedAt;
        if (!startedAt) {
            const QDateTime modified = QFileInfo(folder).lastModified();
            startedAt = modified.isValid() ? modified : QDateTime::currentDateTimeUtc();
        }
        CallSession meeting;
        meeting.id = stableID(QFileInfo(folder).fileName());
        meeting.startedAt = Json::fromDateTime(*startedAt);
        meeting.status = CallSession::Status::done();
        meeting.title = QStringLiteral("Earlier call (transcript only)");
        meeting.sessionDirectory = QUrl::fromLocalFile(folder);
        meeting.youRecordingURL = QUrl::fromLocalFile(dir.filePath(QStringLiteral("you.wav")));
        meeting.themRecordingURL = QUrl::fromLocalFile(dir.filePath(QStringLiteral("them.wav")));
        meeting.mergedTranscript = metadata->mergedTranscript; // each turn with a fresh id
        meeting.transcriptionDegraded = metadata->transcriptionDegraded.value_or(false);
        meeting.summaryFailed = true;
        meetings << meeting;
    }
    return meetings;
}

void removeKeptAudio(const QList<QUrl>& migratedFolders)
{
    const auto folders = keptFolders();
    if (!folders)
        return;
    QSet<QString> migrated;
    for (const QUrl& url : migratedFolders)
        migrated.insert(standardized(url));
    for (const QString& folder : *folders) {
        const QDir dir(folder);
        const auto metadata = readMetadata(folder);
        const bool imported =
            migrated.contains(folder) ||
            QFileInfo::exists(dir.filePath(QStringLiteral("imported-to-meetings")));
        if (!QFileInfo::exists(dir.filePath(QStringLiteral("debug-metadata.json"))))
            removeAll(folder);
        else if (!metadata)
            imported ? removeAll(folder) : removeAudio(folder);
        else if (!metadata->mergedTranscript.isEmpty() && !imported)
            removeAudio(folder);
        else
            removeAll(folder);
    }
}

QUuid stableID(const QString& folderName)
{
    QByteArray digest = QCryptographicHash::hash(
        QByteArray("quillmere-kept-") + folderName.toUtf8(), QCryptographicHash::Sha256);
    digest.truncate(16);
    digest[6] = char(0x50 | (quint8(digest[6]) & 0x0F));
    digest[8] = char(0x80 | (quint8(digest[8]) & 0x3F));
    return QUuid::fromRfc4122(digest);
}

void setAdoptiveParentsForTesting(std::function<QList<qint64>()> parents)
{
    adoptiveParentsOverride() = std::move(parents);
}

} // namespace quillmere::SessionRecordingStore
