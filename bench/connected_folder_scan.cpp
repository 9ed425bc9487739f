// Scans a folder of 20,000 files (a few hundred of them documents) twice and prints the times:
// the first scan finds everything added, the rescan compares dates and sizes only and hands no
// document on to be read again.
#include "knowledge/documents/ConnectedFolderStore.h"

#include "BenchResult.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace quillmere;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const int total = 20000;
    int documents = 0;
    for (int i = 0; i < total; ++i) {
        const QString folder = dir.path() + QString("/d%1/e%2").arg(i % 50).arg(i % 7);
        QDir().mkpath(folder);
        const bool document = i % 64 == 0;
        documents += document;
        QFile file(folder + QString(document ? "/note%1.md" : "/asset%1.png").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write("content");
    }

    ConnectedFolder connected;
    connected.path = dir.path();
    QElapsedTimer timer;
    timer.start();
    const auto first = ConnectedFolderStore::scan(connected);
    const double firstMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const auto again = ConnectedFolderStore::scan(connected);
    const double againMs = timer.nsecsElapsed() / 1e6;

    std::printf("files: %d, documents: %d\n", total, documents);
    std::printf("first scan: %.1f ms (%lld added)\n", firstMs, qlonglong(first.added.size()));
    std::printf("rescan, nothing changed: %.1f ms (%lld unchanged, %lld modified)\n", againMs,
                qlonglong(again.unchanged.size()), qlonglong(again.modified.size()));
    // Both scans walk the same tree, so their times differ by noise alone and a time ratio
    // flips around 1. What a user waits on is the work a scan hands on: every added or modified
    // document is read and embedded again. So the rescan's targets are counts: it compares no
    // more documents than the first scan found, and hands none of them on.
    using quillmere::bench::Goal;
    const auto compared = again.unchanged.size() + again.modified.size() + again.added.size();
    std::printf("rescan time / first scan time: %.3f (for information)\n", againMs / firstMs);
    quillmere::bench::result("rescan_documents_compared", double(compared), Goal::atMost,
                             double(first.added.size()), "files");
    quillmere::bench::result(
        "rescan_documents_redone",
        double(again.added.size() + again.modified.size() + again.removed.size()), Goal::atMost, 0,
        "files");
    return 0;
}
