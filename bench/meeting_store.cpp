// Loads and syncs a large meeting history and prints each operation's time and the memory the
// loaded meetings hold, next to baselines measured in the same run on the same files: reading
// the files' bytes alone, and decoding them one after another on one thread. Targets: a load
// within 0.5 ms per meeting of 200 turns (1 s for 2,000, 5 s for 10,000), memory at most twice
// the files' size, and a sync that changes nothing writes nothing.
// Usage: bench_meeting_store [meetings=2000] [turns=200]
#include "records/JsonConventions.h"
#include "records/MeetingStore.h"

#include "BenchArguments.h"
#include "BenchClocks.h"
#include "BenchEnvironment.h"
#include "BenchMemory.h"
#include "BenchResult.h"
#include "SampleMeeting.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <cstdio>

#include <malloc.h>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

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

QStringList meetingFiles(qint64* totalBytes)
{
    QStringList paths;
    *totalBytes = 0;
    const auto entries =
        QDir(MeetingStore::defaultDirectory()).entryInfoList({"*.json"}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : entries) {
        paths.append(info.filePath());
        *totalBytes += info.size();
    }
    return paths;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    int rc = 0;
    {
        QCoreApplication app(argc, argv);
        const int count = argc > 1 ? wholeNumber(argv[1], "meetings") : 2000;
        const int turns = argc > 2 ? wholeNumber(argv[2], "turns") : 200;
        std::printf("%d meetings x %d turns, %d threads, load average %s\n", count, turns,
                    QThread::idealThreadCount(),
                    loadAverage().split(' ').mid(0, 3).join(' ').constData());

        {
            QList<CallSession> meetings;
            for (int i = 0; i < count; ++i)
                meetings.append(bench::makeSampleMeeting(i, turns));
            QElapsedTimer timer;
            timer.start();
            MeetingStore().sync(meetings);
            std::printf("first sync: %.1f ms (%d files)\n", msSince(timer), int(stamps().size()));
        }
        qint64 fileBytes = 0;
        const QStringList paths = meetingFiles(&fileBytes);

        // Baselines over the same files, each read once before so that all come from the cache.
        QElapsedTimer timer;
        for (const QString& path : paths)
            readAll(path);
        timer.start();
        qint64 readBytes = 0;
        for (const QString& path : paths)
            readBytes += readAll(path).size();
        const double readMs = msSince(timer);
        timer.restart();
        int decoded = 0;
        for (const QString& path : paths) {
            const CallSession meeting = decodeCallSession(readAll(path));
            decoded += meeting.mergedTranscript.size() > 0;
        }
        const double serialMs = msSince(timer);

        ::malloc_trim(0);
        const qint64 residentBefore = processStatusBytes("VmRSS:");
        MeetingStore store;
        timer.restart();
        QList<CallSession> loaded = store.load();
        const double loadMs = msSince(timer);
        const qint64 held = processStatusBytes("VmRSS:") - residentBefore;
        if (loaded.size() != count || decoded != count || readBytes != fileBytes)
            rc = 1;

        // The load as it was: one file after another on one thread, every meeting kept, into
        // fresh memory as the store's load had (its meetings are still held).
        double keptMs = 0;
        {
            QList<CallSession> kept;
            timer.restart();
            for (const QString& path : paths)
                kept.append(decodeCallSession(readAll(path)));
            keptMs = msSince(timer);
        }
        const double targetMs = 0.5 * count * turns / 200.0;
        std::printf("files: %.1f MB\n", double(fileBytes) / 1e6);
        std::printf("baseline, reading the bytes alone:    %8.1f ms\n", readMs);
        std::printf("baseline, decoding on one thread:     %8.1f ms\n", serialMs);
        std::printf("baseline, the same keeping every one:  %8.1f ms\n", keptMs);
        std::printf("load:                                 %8.1f ms  (%.2f x one thread keeping "
                    "all; %.2f x the target of %.0f ms)\n",
                    loadMs, loadMs / keptMs, loadMs / targetMs, targetMs);
        std::printf("memory held by the loaded meetings:   %8.1f MB  (%.2f x the files; target "
                    "<= 2)\n",
                    double(held) / 1e6, double(held) / double(fileBytes));

        // The work of a sync before digests: every meeting encoded and compared byte for byte,
        // one after another.
        timer.restart();
        qint64 encodedBytes = 0;
        for (const CallSession& meeting : loaded)
            encodedBytes += encodeCallSession(meeting).size();
        const double encodeMs = msSince(timer);

        auto before = stamps();
        timer.restart();
        store.sync(loaded);
        const double unchangedMs = msSince(timer);
        const int unchangedWrites = changedFiles(before);
        std::printf("baseline, encoding on one thread:     %8.1f ms  (%.1f MB)\n", encodeMs,
                    double(encodedBytes) / 1e6);
        std::printf("first sync after the load, nothing changed: %8.1f ms  (%.2f x one thread; "
                    "%d files written, target 0)\n",
                    unchangedMs, unchangedMs / encodeMs, unchangedWrites);

        // Every later sync (the application syncs after each edit) finds the meetings it synced
        // last still sharing their data with what it is handed, and encodes none of them.
        before = stamps();
        timer.restart();
        store.sync(loaded);
        const double againMs = msSince(timer);
        const int againWrites = changedFiles(before);
        std::printf("next sync, nothing changed:           %8.1f ms  (%.4f x one thread; %d "
                    "files written, target 0)\n",
                    againMs, againMs / encodeMs, againWrites);

        loaded[count / 2].title = QStringLiteral("Edited");
        before = stamps();
        timer.restart();
        store.sync(loaded);
        const double oneMs = msSince(timer);
        const int oneWrites = changedFiles(before);
        std::printf("sync, one meeting changed:            %8.1f ms  (%.4f x one thread; %d "
                    "files written, target 1)\n",
                    oneMs, oneMs / encodeMs, oneWrites);
        // The store's copies of the synced meetings share their data with the caller's list.
        ::malloc_trim(0);
        const qint64 heldAfter = processStatusBytes("VmRSS:") - residentBefore;
        std::printf("memory held after the syncs:          %8.1f MB  (%.2f x the files; target "
                    "<= 2)\n",
                    double(heldAfter) / 1e6, double(heldAfter) / double(fileBytes));
        result("load", loadMs, Goal::atMost, targetMs, "ms");
        result("memory_held_vs_files", double(heldAfter) / double(fileBytes), Goal::atMost, 2,
               "ratio");
        result("first_sync_files_written", unchangedWrites, Goal::atMost, 0, "files");
        result("next_sync_files_written", againWrites, Goal::atMost, 0, "files");
        result("one_change_files_written", oneWrites, Goal::atMost, 1, "files");
        if (unchangedWrites != 0 || againWrites != 0 || oneWrites != 1)
            rc = 1;
    }
    return rc;
}
