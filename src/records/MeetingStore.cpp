#include "records/MeetingStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "records/JsonConventions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QtConcurrent>

#include <openssl/evp.h>

#include <algorithm>

namespace quillmere {

namespace {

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
};

std::optional<LoadedFile> readMeetingFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    try {
        return LoadedFile{decodeCallSession(bytes), sha256(bytes)};
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

struct Encoded
{
    bool skipped = true; // still being captured, or not encodable
    QByteArray bytes;    // kept only when they differ from the file's last known bytes
    std::array<unsigned char, 32> digest{};
};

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
    QList<CallSession> meetings;
    meetings.reserve(files.size());
    for (auto& file : files) {
        if (!file)
            continue;
        written_.insert(file->meeting.id, file->digest);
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

    // Encoding every meeting is most of a sync's work, so it runs on the pool; only the bytes
    // of changed meetings are kept, and the writes happen here, in list order.
    const QHash<QUuid, Digest>& known = written_;
    const auto encode = [&known](const CallSession& meeting) {
        Encoded result;
        // A call still being captured reaches disk only once it is queued.
        if (meeting.status.isCapturing())
            return result;
        auto bytes = encodeForDisk(meeting);
        if (!bytes)
            return result;
        result.skipped = false;
        result.digest = sha256(*bytes);
        if (known.value(meeting.id) != result.digest)
            result.bytes = std::move(*bytes);
        return result;
    };
    QList<Encoded> encoded = QtConcurrent::blockingMapped<QList<Encoded>>(meetings, encode);

    QSet<QUuid> keep;
    for (qsizetype i = 0; i < meetings.size(); ++i) {
        const CallSession& meeting = meetings[i];
        keep.insert(meeting.id);
        Encoded& current = encoded[i];
        if (current.skipped)
            continue;
        const auto cached = written_.constFind(meeting.id);
        if (cached != written_.constEnd() && *cached == current.digest)
            continue;
        // A meeting listed twice may differ from what its first entry just wrote.
        if (current.bytes.isEmpty())
            current.bytes = encodeForDisk(meeting).value_or(QByteArray());
        if (AtomicFile::writePrivate(folder + QLatin1Char('/') + fileName(meeting.id),
                                     current.bytes))
            written_.insert(meeting.id, current.digest);
        current.bytes = QByteArray();
    }

    for (auto it = written_.begin(); it != written_.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        QFile::remove(folder + QLatin1Char('/') + fileName(it.key()));
        it = written_.erase(it);
    }
}

} // namespace quillmere
