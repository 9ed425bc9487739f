// Imports a 50-page text PDF as the demo does: the application model starts its embedding server
// (the llama-server stand-in with the demo's embedding model), the file is picked, and the import
// queue extracts its text and embeds every passage. Prints the time from the pick to the listed
// document, how much of it the text extraction takes, and the embedding requests' rate.
//
// The passages are embedded one request after the other, so the import time is the number of
// passages times one request's round trip: a reply that waits for the delayed acknowledgement of
// its first packet costs about 40 ms and makes the import last half a minute.
//
// Then a PDF of 6,000 pages that all draw one content stream of about 20,000 characters: a file
// of about 1 MB whose text passes the 16-million-character limit some 800 pages in, so its
// extraction fails as too large. Prints the time until that error, against the time the pages
// that hold the limit take to read (timed on 50 pages of the same kind), and the peak memory
// meanwhile.

#include "app/AppModel.h"
#include "app/DocumentLibrary.h"
#include "knowledge/KnowledgeBase.h"
#include "knowledge/documents/Chunking.h"
#include "knowledge/documents/DocumentTextExtractor.h"
#include "runtime/BundledRuntime.h"

#include "BenchAppModel.h"
#include "BenchEnvironment.h"
#include "BenchMemory.h"
#include "BenchResult.h"

#include "support/SharedPagePdf.h"
#include "support/StandinRuntime.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

constexpr int pages = 50;
constexpr double targetSeconds = 5.0;
constexpr int tooLargePages = 6000;
// Pages of the same PDF read whole, for the time a page takes on this machine.
constexpr int samplePages = 50;
// The text at the limit is 32 MB as UTF-16; it and a copy or two while it is trimmed fit.
constexpr double tooLargeTargetMB = 100.0;

// About 450 words a page: a price list and its terms, as a prospect's questions would need.
QString line(int page, int index)
{
    static const QStringList patterns{
        QStringLiteral("Plan %1 costs %2 EUR per seat and month when billed yearly."),
        QStringLiteral("Section %1.%2: every plan comes with a free trial of 14 days."),
        QStringLiteral("Customers on tier %1 get support replies within %2 business hours."),
        QStringLiteral("Contract %1 renews after %2 months unless it is cancelled in writing."),
        QStringLiteral("Region %1 keeps all data in the data centre number %2 of the EU."),
        QStringLiteral("Add-on %1 adds audit logs and single sign-on for %2 EUR a month."),
    };
    return patterns[(page + index) % patterns.size()].arg(page + 1).arg(10 +
                                                                        (page * 31 + index) % 90);
}

void writePdf(const QString& path)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QPoint(40, 40),
                         QStringLiteral("Price list and terms, page %1").arg(page + 1));
        for (int i = 0; i < 40; ++i)
            painter.drawText(QPoint(40, 70 + i * 18), line(page, i));
    }
    painter.end();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    QApplication app(argc, argv);
    test::installStandins({QStringLiteral("llama-server")});
    // The demo's embedding model: the stand-in reads how to behave from the file (scripts/run).
    const QString models = BundledRuntime::modelsDirectory();
    QDir().mkpath(models);
    writeBytes(models + QLatin1Char('/') + QLatin1String(BundledRuntime::embeddingModelFile),
               "demo model for the stand-ins: nomic-embed-v2.gguf\nstandin: grounded\n");

    const QString pdf = test::testRoot() + QStringLiteral("/price-list.pdf");
    writePdf(pdf);

    // The text alone, as the import extracts it, and the passages it becomes.
    QElapsedTimer extraction;
    extraction.start();
    const QString text = DocumentTextExtractor::extractText(pdf);
    const double extractionSeconds = double(extraction.nsecsElapsed()) / 1e9;
    const qsizetype passages =
        Chunking::sentenceChunks(text,
                                 Chunking::documentTitle(text, QStringLiteral("price-list.pdf")))
            .size();

    int status = 0;
    {
        AppModel model(benchServices());
        model.startServersIfNeeded();
        if (!test::waitUntil([&] { return model.serversReady() || model.serverError(); }, 60000) ||
            !model.serversReady()) {
            std::printf("the embedding server did not start: %s\n",
                        qPrintable(model.serverError().value_or(QString())));
            return 1;
        }

        QElapsedTimer clock;
        clock.start();
        model.documentLibrary().ingestFiles({QUrl::fromLocalFile(pdf)});
        // The pick copies the file into the document store first; the run ends with the document
        // listed or a message.
        const bool finished = test::waitUntil(
            [&] {
                return (!model.documentLibrary().knowledgeBaseDocuments().isEmpty() ||
                        model.documentLibrary().documentUploadError()) &&
                       model.documentLibrary().importTotal() == 0;
            },
            600000);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const bool listed = model.documentLibrary().knowledgeBaseDocuments().size() == 1;

        std::printf(
            "%d-page text PDF: %lld characters of text extracted in %.2f s, %lld passages\n", pages,
            static_cast<long long>(text.size()), extractionSeconds,
            static_cast<long long>(passages));
        std::printf("import from the pick to the listed document: %.2f s (%s), %.1f passages/s, "
                    "%.1f ms per passage beside the extraction\n",
                    seconds, listed ? "listed" : "NOT listed", double(passages) / seconds,
                    1000.0 * (seconds - extractionSeconds) /
                        double(std::max<qsizetype>(passages, 1)));
        if (model.documentLibrary().documentUploadError())
            std::printf("message: %s\n",
                        qPrintable(*model.documentLibrary().documentUploadError()));
        // A run that did not list the document has no import time to show.
        result("import_seconds", finished && listed ? seconds : 1e9, Goal::below, targetSeconds,
               "s");
        status = finished && listed ? 0 : 1;
    }

    // The page count grows the file by a few bytes a page; the text read grows by 20,000
    // characters a page.
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << line(i, 0) + QLatin1Char(' ') + line(i, 1) + QLatin1Char(' ') + line(i, 2);
    const QString sample = test::testRoot() + QStringLiteral("/sample-pages.pdf");
    writeBytes(sample, test::sharedPagePdf(samplePages, lines));
    QElapsedTimer sampleClock;
    sampleClock.start();
    const qsizetype sampleCharacters = DocumentTextExtractor::extractText(sample).size();
    const double secondsPerPage = double(sampleClock.nsecsElapsed()) / 1e9 / samplePages;
    // The error may come once the pages that hold the limit are read, and a little after.
    const double pagesToLimit = 16e6 / (double(sampleCharacters) / samplePages);
    const double targetSeconds = 1.5 * pagesToLimit * secondsPerPage;

    const QString tooLarge = test::testRoot() + QStringLiteral("/many-pages.pdf");
    writeBytes(tooLarge, test::sharedPagePdf(tooLargePages, lines));
    const qint64 residentBefore = processStatusBytes("VmRSS:");
    resetPeakMemory();
    QElapsedTimer tooLargeClock;
    tooLargeClock.start();
    QString failure = QStringLiteral("no error");
    try {
        DocumentTextExtractor::extractText(tooLarge);
    } catch (const DocumentTextExtractor::ExtractionError& error) {
        failure = error.message();
    }
    const double tooLargeSeconds = double(tooLargeClock.nsecsElapsed()) / 1e9;
    const double peakMB = double(processStatusBytes("VmHWM:") - residentBefore) / 1e6;
    const bool refused =
        failure == QStringLiteral("Couldn't read this document: the document is too large");
    std::printf("%d-page PDF of %.2f MB, %.0f characters and %.1f ms a page (%d pages read "
                "whole), so the limit %.0f pages in\n",
                tooLargePages, double(QFileInfo(tooLarge).size()) / 1e6,
                double(sampleCharacters) / samplePages, 1000 * secondsPerPage, samplePages,
                pagesToLimit);
    std::printf("\"%s\" after %.2f s (target under %.2f s: 1.5 times the reading up to the "
                "limit); peak memory %.0f MB above the %.0f MB in use before\n",
                qPrintable(failure), tooLargeSeconds, targetSeconds, peakMB,
                double(residentBefore) / 1e6);
    result("too_large_pdf_seconds", refused ? tooLargeSeconds : 1e9, Goal::below, targetSeconds,
           "s");
    result("too_large_pdf_peak_memory", refused ? peakMB : 1e9, Goal::below, tooLargeTargetMB,
           "MB");
    return refused ? status : 1;
}
