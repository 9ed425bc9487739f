#include "records/MeetingStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "records/JsonConventions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent>

#include <openssl/evp.h>

#include <algorithm>
#include <bit>

namespace quillmere {

namespace {

Q_LOGGING_CATEGORY(meetingStoreLog, "com.quillmere.app.MeetingStore", QtInfoMsg)

QString fileName(const QUuid& id)
{
    return Json::fromUuid(id) + QStringLiteral(".json");
}

std::array<unsigned char, 32> sha256(const QByteArray& bytes)
{
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), digest.data(), &length, EVP_sha256(),
               nullptr);
    return digest;
}

std::optional<QByteArray> encodeForDisk(const CallSession& meeting)
{
    try {
        if (meeting.status.isPending()) {
            // A run that ends mid-processing must leave a meeting that can be queued again,
            // not one holding half-made results.
            CallSession stripped = meeting;
            stripped.mergedTranscript.clear();
            stripped.meetingSummary.reset();
            return encodeCallSession(stripped);
        }
        return encodeCallSession(meeting);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

struct LoadedFile
{
    CallSession meeting;
    std::array<unsigned char, 32> digest{};
    QString path;
};

// Far beyond any meeting (hours of transcript make a few megabytes): a larger file is not one.
constexpr qint64 maximumMeetingFileBytes = 64 * 1024 * 1024;
// The most a loading thread's read buffer keeps from one file to the next (an hour-long meeting
// makes about 40 kB).
constexpr qsizetype keptBufferBytes = 1024 * 1024;

std::optional<LoadedFile> readMeetingFile(const QString& path)
{
    try {
        // Only a regular file of a meeting's size: a FIFO or device named like a meeting must
        // neither block the start nor fill the memory. Nothing decoded refers to the bytes, so
        // each loading thread reads every file into one buffer instead of new memory each.
        thread_local QByteArray bytes;
        const auto release = qScopeGuard([] {
            if (bytes.capacity() > keptBufferBytes)
                bytes = QByteArray();
        });
        RegularFile::read(path, maximumMeetingFileBytes, bytes);
        return LoadedFile{decodeCallSession(bytes), sha256(bytes), path};
    } catch (const RegularFile::ReadError&) {
        return std::nullopt;
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

struct Encoded
{
    bool skipped = true; // still being captured, or not encodable
    bool encoded = false;
    QByteArray bytes; // kept only when they differ from the file's last known bytes
    std::array<unsigned char, 32> digest{};
};

// Numbers compare by their bits: 0 and -0 are written differently.
bool sameBits(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

bool sameBits(const std::optional<double>& a, const std::optional<double>& b)
{
    return a.has_value() == b.has_value() && (!a || sameBits(*a, *b));
}

bool sameBits(const QList<double>& a, const QList<double>& b)
{
    if (a.isSharedWith(b))
        return true;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](double x, double y) { return sameBits(x, y); });
}

// The same URL object, not just an equal one: equal URLs can still be written differently.
bool sameUrl(const QUrl& a, const QUrl& b)
{
    return const_cast<QUrl&>(a).data_ptr() == const_cast<QUrl&>(b).data_ptr();
}

bool sameSummary(const std::optional<MeetingSummary>& a, const std::optional<MeetingSummary>& b)
{
    static_assert(sizeof(MeetingSummary) == 296,
                  "a member was added to MeetingSummary: compare it here too");
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->summary == b->summary && a->actionItems.isSharedWith(b->actionItems) &&
                  a->extractedFacts.isSharedWith(b->extractedFacts) &&
                  a->dealNotes == b->dealNotes && a->otherMembers == b->otherMembers);
}

// True only when `a` and `b` certainly encode to the same bytes: text compared by value, lists
// of records by sharing the same data (which no one can change while this store holds a copy),
// so the check costs next to nothing. Anything else counts as a change and is encoded to see.
bool unchanged(const CallSession& a, const CallSession& b)
{
    static_assert(sizeof(CallSession) == 728,
                  "a member was added to CallSession: compare it here too");
    return a.id == b.id && sameBits(a.startedAt, b.startedAt) && a.status == b.status &&
           a.title == b.title && sameUrl(a.sessionDirectory, b.sessionDirectory) &&
           sameUrl(a.youRecordingURL, b.youRecordingURL) &&
           sameUrl(a.themRecordingURL, b.themRecordingURL) &&
           sameBits(a.youStartedAt, b.youStartedAt) && sameBits(a.themStartedAt, b.themStartedAt) &&
           sameBits(a.pausedAt, b.pausedAt) &&
           sameBits(a.totalPausedDuration, b.totalPausedDuration) &&
           sameBits(a.pauseMarkers, b.pauseMarkers) &&
           sameBits(a.deviceSwitchMarkers, b.deviceSwitchMarkers) &&
           a.mergedTranscript.isSharedWith(b.mergedTranscript) &&
           sameBits(a.finalTalkFraction, b.finalTalkFraction) && a.youLanguage == b.youLanguage &&
           a.themLanguage == b.themLanguage && a.diarizationDegraded == b.diarizationDegraded &&
           a.transcriptionDegraded == b.transcriptionDegraded &&
           sameSummary(a.meetingSummary, b.meetingSummary) && a.summaryFailed == b.summaryFailed &&
           a.notes == b.notes && a.accountID == b.accountID && a.contactID == b.contactID &&
           a.summaryOnly == b.summaryOnly && a.otherMembers == b.otherMembers;
}

} // namespace

MeetingStore::MeetingStore(QString directory) : directory_(std::move(directory)) {}

QString MeetingStore::defaultDirectory()
{
    return AppPaths::path(QStringLiteral("meetings"));
}

QString MeetingStore::directory() const
{
    return directory_.isEmpty() ? defaultDirectory() : directory_;
}

QList<CallSession> MeetingStore::load()
{
    QString folder;
    try {
        folder = directory();
    } catch (const AppPathsError&) {
        return {};
    }
    // Sorted by name so that meetings with equal start times come back in a stable order.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList paths;
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() == QLatin1String("json") && !entry.isDir())
            paths.append(entry.filePath());
    }

    // Decoding dominates a start with a long history, and each file decodes on its own.
    QList<std::optional<LoadedFile>> files =
        QtConcurrent::blockingMapped<QList<std::optional<LoadedFile>>>(paths, readMeetingFile);
    // One meeting per id. The file named by the id holds it; another file claiming the id (a
    // sync tool's conflict copy) is left alone and not listed. A file under another name is
    // listed only while no file has the id's name, and its meeting is written to that name.
    QSet<QString> names;
    for (const QString& path : std::as_const(paths))
        names.insert(QFileInfo(path).fileName());
    QSet<QUuid> chosen;
    for (auto& file : files) {
        if (!file)
            continue;
        const QUuid id = file->meeting.id;
        const QString name = QFileInfo(file->path).fileName();
        if (name != fileName(id) && (names.contains(fileName(id)) || chosen.contains(id))) {
            qCInfo(meetingStoreLog, "%s is left out: the meeting it holds is in another file",
                   qUtf8Printable(file->path));
            file.reset();
            continue;
        }
        chosen.insert(id);
    }
    QList<CallSession> meetings;
    meetings.reserve(chosen.size());
    for (auto& file : files) {
        if (!file)
            continue;
        written_.insert(file->meeting.id, file->digest);
        // What was just read counts as written: the file is rewritten only once the meeting
        // changes, so a start alone never rewrites a file (a newer version's among them).
        synced_.insert(file->meeting.id, file->meeting);
        meetings.append(std::move(file->meeting));
    }
    std::stable_sort(
        meetings.begin(), meetings.end(),
        [](const CallSession& a, const CallSession& b) { return a.startedAt < b.startedAt; });
    return meetings;
}

void MeetingStore::sync(const QList<CallSession>& meetings)
{
    QString folder;
    try {
        folder = directory();
    } catch (const AppPathsError&) {
        return;
    }
    AppPaths::makePrivateFolder(folder);

    // A meeting that still shares its data with the copy last synced is not encoded again, so a
    // sync after one edit encodes one meeting. The others are encoded on the pool; only the
    // bytes of changed meetings are kept, and the writes happen here, in list order.
    const auto isUnchanged = [this](const CallSession& meeting) { return isSaved(meeting); };
    QList<qsizetype> toEncode;
    for (qsizetype i = 0; i < meetings.size(); ++i) {
        // A call still being captured reaches disk only once it is queued.
        if (!meetings[i].status.isCapturing() && !isUnchanged(meetings[i]))
            toEncode.append(i);
    }
    const QHash<QUuid, Digest>& known = written_;
    const auto encode = [&](const CallSession& meeting) {
        Encoded result;
        result.encoded = true;
        auto bytes = encodeForDisk(meeting);
        if (!bytes)
            return result;
        result.skipped = false;
        result.digest = sha256(*bytes);
        if (known.value(meeting.id) != result.digest)
            result.bytes = std::move(*bytes);
        return result;
    };
    QList<Encoded> encoded(meetings.size());
    QtConcurrent::blockingMap(toEncode, [&](qsizetype i) { encoded[i] = encode(meetings[i]); });

    QSet<QUuid> keep;
    for (qsizetype i = 0; i < meetings.size(); ++i) {
        const CallSession& meeting = meetings[i];
        keep.insert(meeting.id);
        if (meeting.status.isCapturing() || isUnchanged(meeting))
            continue;
        Encoded& current = encoded[i];
        // A meeting listed twice may differ from what its first entry just wrote.
        if (!current.encoded)
            current = encode(meeting);
        if (current.skipped)
            continue;
        const auto cached = written_.constFind(meeting.id);
        if (cached != written_.constEnd() && *cached == current.digest) {
            synced_.insert(meeting.id, meeting);
            continue;
        }
        if (current.bytes.isEmpty())
            current.bytes = encodeForDisk(meeting).value_or(QByteArray());
        if (AtomicFile::writePrivate(folder + QLatin1Char('/') + fileName(meeting.id),
                                     current.bytes)) {
            written_.insert(meeting.id, current.digest);
            synced_.insert(meeting.id, meeting);
        }
        current.bytes = QByteArray();
    }

    for (auto it = written_.begin(); it != written_.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        QFile::remove(folder + QLatin1Char('/') + fileName(it.key()));
        synced_.remove(it.key());
        it = written_.erase(it);
    }
}

bool MeetingStore::isSaved(const CallSession& meeting) const
{
    const auto synced = synced_.constFind(meeting.id);
    return synced != synced_.cend() && unchanged(*synced, meeting);
}

} // namespace quillmere
