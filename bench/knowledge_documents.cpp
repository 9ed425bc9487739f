// Times the knowledge base's document list over a large library: building the rows of 2,000
// documents (sorting, relative dates, folders) and showing them, following a change of the
// names being processed as an import run publishes it, and opening the contents of a document
// with 2 MB of text.
// Usage: bench_knowledge_documents [documents=2000] [refreshes=200]
#include "ui/design/QMTheme.h"
#include "ui/knowledge/DocumentListModel.h"
#include "ui/knowledge/DocumentRowDelegate.h"
#include "ui/knowledge/DocumentsList.h"
#include "ui/knowledge/KnowledgeBaseView.h"

#include "BenchArguments.h"
#include "BenchClocks.h"
#include "BenchResult.h"
#include "BenchStatistics.h"
#include "MainThreadStalls.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmere;
using namespace quillmere::bench;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMTheme::install();
    const int count = argc > 1 ? wholeNumber(argv[1], "documents") : 2000;
    const int refreshes = argc > 2 ? wholeNumber(argv[2], "refreshes") : 200;

    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0), QTimeZone::utc());
    QList<KBDocument> documents;
    ConnectedFolder vault;
    vault.path = QStringLiteral("/home/user/Vault");
    for (int i = 0; i < count; ++i) {
        KBDocument document{QUuid::createUuid(),
                            QStringLiteral("Document %1.md").arg(i),
                            now.addSecs(-qint64(i % 700) * 5400),
                            {},
                            {}};
        if (i % 2 == 0)
            vault.files.insert(document.name, {document.id, 0, 0});
        documents.append(document);
    }
    const QList<ConnectedFolder> folders{vault};

    QListView view;
    DocumentListModel rows;
    view.setModel(&rows);
    view.setItemDelegate(new DocumentRowDelegate(&view));
    view.setUniformItemSizes(true);
    view.resize(560, 800);
    view.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    rows.setRows(DocumentsList::rowsFor(documents, folders, now));
    const QImage first = view.viewport()->grab().toImage();
    const double build = msSince(timer);

    // An import run publishes its names again and again; the rows are worked out each time.
    std::vector<double> times;
    for (int i = 0; i < refreshes; ++i) {
        timer.restart();
        rows.setRows(DocumentsList::rowsFor(documents, folders, now.addSecs(i)));
        view.viewport()->repaint();
        times.push_back(msSince(timer));
    }

    const QString line =
        QStringLiteral("Plain extracted words of a long document, line by line.\n");
    const QString text = line.repeated(2 * 1024 * 1024 / line.size() + 1);
    QWidget window;
    window.resize(600, 600);
    window.show();
    const KBDocument large{
        QUuid::createUuid(), QStringLiteral("Large.pdf"), now, {}, text.left(2 * 1024 * 1024)};
    // From the request to the whole text shown, with the event loop running as the app's
    // would; the main thread's longest own work on the way is its stall.
    MainThreadStalls stalls;
    stalls.start();
    const qint64 cpuBefore = threadCpuNs();
    timer.restart();
    QDialog* sheet = KnowledgeBaseView::makeContentsSheet(large, &window);
    sheet->show();
    auto* editor = sheet->findChild<QPlainTextEdit*>(QStringLiteral("kbContentsText"));
    while (editor->document()->characterCount() <= large.extractedText.size() &&
           timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    sheet->repaint();
    const double contents = msSince(timer);
    // What load on the machine cannot inflate: the main thread's own time on the way (the
    // stall recorder's ticks included, which cost next to nothing).
    const double contentsCpu = double(threadCpuNs() - cpuBefore) / 1e6;
    QCoreApplication::processEvents();
    stalls.stop();
    const double stallMs = double(stalls.longestBusyNs()) / 1e6;

    std::printf("documents: %d (%lld in one folder)\n", count, qlonglong(vault.files.size()));
    std::printf("list built and first painted: %.1f ms (target < 100 ms)\n", build);
    std::printf("refresh with every row worked out again: median %.2f ms, p95 %.2f ms, max %.2f "
                "ms (target < 30 ms)\n",
                percentile(times, 0.5), percentile(times, 0.95), percentile(times, 1.0));
    std::printf("contents of 2 MB shown: %.1f ms, %.1f ms of the main thread's time (target < 300 "
                "ms); longest main-thread work on the way %.1f ms (target under 50 ms)\n",
                contents, contentsCpu, stallMs);
    result("list_built", build, Goal::below, 100, "ms");
    result("refresh_p95", percentile(times, 0.95), Goal::below, 30, "ms");
    result("contents_2mb_shown", contents, Goal::below, 300, "ms");
    result("contents_2mb_shown_cpu", contentsCpu, Goal::below, 300, "ms");
    result("contents_2mb_main_thread_stall", stallMs, Goal::below, 50, "ms");
    return first.isNull() ? 1 : 0;
}
