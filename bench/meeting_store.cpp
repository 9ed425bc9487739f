// Loads and syncs a large meeting history and prints the time of each operation.
// Usage: bench_meeting_store [meetings=2000] [turns=200]
#include "records/JsonConventions.h"
#include "records/MeetingStore.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>

#include <cstdio>

using namespace quillmere;

namespace {

CallSession makeMeeting(int index, int turns)
{
    const QUuid id = QUuid::createUuid();
    const QString folder = QDir::tempPath() + "/recordings/" + Json::fromUuid(id);
    CallSession m = CallSession::makeNew(
        id, QUrl::fromLocalFile(folder + "/"), QUrl::fromLocalFile(folder + "/you.wav"),
        QUrl::fromLocalFile(folder + "/them.wav"), false, 725760000.0 + index * 3600.123);
    m.status = CallSession::Status::done();
    m.title = QStringLiteral("Meeting %1 with a customer").arg(index);
    m.finalTalkFraction = 0.42;
    for (int t = 0; t < turns; ++t) {
        m.mergedTranscript.append(TranscriptTurn{
            QUuid::createUuid(), t % 2 ? QStringLiteral("Speaker 1") : QStringLiteral("You"),
            QStringLiteral("This is what was said in turn %1, about pricing, timelines and the "
                           "next steps we agreed on.")
                .arg(t),
            t * 7.25, t * 7.25 + 6.5});
    }
    m.meetingSummary = MeetingSummary{
        QStringLiteral("A summary of the call."),
        {ActionItem{QUuid::createUuid(), "Send the quote", "Me", "Friday", false, std::nullopt}},
        {ExtractedFact{QUuid::createUuid(), "Budget 10k", false}},
        std::nullopt};
    return m;
}

QHash<QString, QDateTime> stamps()
{
    QHash<QString, QDateTime> result;
    const auto entries = QDir(MeetingStore::defaultDirectory()).entryInfoList(QDir::Files);
    for (const QFileInfo& info : entries)
        result.insert(info.fileName(), info.lastModified());
    return result;
}

int changedFiles(const QHash<QString, QDateTime>& before)
{
    int changed = 0;
    const auto after = stamps();
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (before.value(it.key()) != it.value())
            ++changed;
    }
    return changed;
}

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    test::isolateEnvironment();
    int rc = 0;
    {
        QCoreApplication app(argc, argv);
        const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
        const int turns = argc > 2 ? std::atoi(argv[2]) : 200;

        QList<CallSession> meetings;
        for (int i = 0; i < count; ++i)
            meetings.append(makeMeeting(i, turns));

        QElapsedTimer timer;
        timer.start();
        MeetingStore().sync(meetings);
        std::printf("first sync, %d meetings x %d turns: %.1f ms (%d files)\n", count, turns,
                    msSince(timer), int(stamps().size()));

        // A new store reads as the next start of the application would.
        MeetingStore store;
        timer.restart();
        QList<CallSession> loaded = store.load();
        std::printf("load: %.1f ms (%d meetings, %.3f ms each)\n", msSince(timer),
                    int(loaded.size()), msSince(timer) / qMax(1, int(loaded.size())));
        if (loaded.size() != count)
            rc = 1;

        auto before = stamps();
        timer.restart();
        store.sync(loaded);
        std::printf("sync, nothing changed: %.1f ms, %d files written\n", msSince(timer),
                    changedFiles(before));

        loaded[count / 2].title = QStringLiteral("Edited");
        before = stamps();
        timer.restart();
        store.sync(loaded);
        std::printf("sync, one meeting changed: %.1f ms, %d files written\n", msSince(timer),
                    changedFiles(before));
    }
    test::removeEnvironment();
    return rc;
}
