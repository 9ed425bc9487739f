#include "records/MeetingStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "records/JsonConventions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace quillmere {

namespace {

QString fileName(const QUuid& id)
{
    return Json::fromUuid(id) + QStringLiteral(".json");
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

    QList<CallSession> meetings;
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != QLatin1String("json") || entry.isDir())
            continue;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            continue;
        try {
            CallSession meeting = decodeCallSession(bytes);
            written_.insert(meeting.id, bytes);
            meetings.append(std::move(meeting));
        } catch (const JsonError&) {
            continue;
        }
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

    QSet<QUuid> keep;
    for (const CallSession& meeting : meetings) {
        keep.insert(meeting.id);
        // A call still being captured reaches disk only once it is queued.
        if (meeting.status.isCapturing())
            continue;
        const auto bytes = encodeForDisk(meeting);
        if (!bytes)
            continue;
        const auto cached = written_.constFind(meeting.id);
        if (cached != written_.constEnd() && *cached == *bytes)
            continue;
        if (AtomicFile::writePrivate(folder + QLatin1Char('/') + fileName(meeting.id), *bytes))
            written_.insert(meeting.id, *bytes);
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
