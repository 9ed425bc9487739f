// Scans a folder of 20,000 files (a few hundred of them documents) twice and prints the times:
// the first scan finds everything added, the rescan compares dates and sizes only.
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
    // A rescan reads no file, so it costs no more than the first scan that found them.
    quillmere::bench::result("rescan_vs_first_scan", againMs / firstMs,
                             quillmere::bench::Goal::atMost, 1, "ratio");
    return 0;
}
