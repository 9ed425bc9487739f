// Imports 200 mixed documents (plain text, Markdown, RTF, Word and text PDF, 40 of each) through
// the application model's import queue into a knowledge base on the llama-server stand-in, and
// prints documents per second and the longest stall of the main thread meanwhile (a 1 ms timer
// whose late ticks show how long the event loop was held). The stand-in embeds at once; a real
// embedding model is far slower, so the rate is an upper bound and the stall the figure to watch.

#include "app/AppModel.h"
#include "app/DocumentLibrary.h"
#include "knowledge/KnowledgeBase.h"
#include "runtime/ModelServer.h"
#include "runtime/OnDemandModelServer.h"

#include "BenchAppModel.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchTargets.h"
#include "MainThreadStalls.h"

#include "support/StandinRuntime.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTimer>

#include <zip.h>

#include <cstdio>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

// Writes its own documents, then follows them through the import queue on a single event loop.
// makeDocuments creates the files in five formats, main passes their URLs to ingestFiles, and the
// stall timer's ticks check whether the queue has drained and leave the loop. Document generation,
// server start and a warm-up document come before the clock starts, so they stay out of the
// figures. The exit code tells whether the run finished, not whether the stall target was met.
QString paragraph(int document, int index)
{
    // The document and part numbers make each paragraph's text unique. Prices stay within 10 to
    // 49: document 7, part 3 gets 10 + 52 % 40 = 22.
    return QStringLiteral("Document %1, part %2: the Team plan costs %3 EUR per seat and "
                          "includes onboarding, audit logs and priority support.")
        .arg(document)
        .arg(index)
        .arg(10 + (document * 7 + index) % 40);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Builds a minimal Word file: a zip archive with the content types and one document part, in which
// each string becomes a paragraph. The text is escaped because it is placed inside XML.
void writeDocx(const QString& path, const QStringList& paragraphs)
{
    QByteArray body;
    for (const QString& text : paragraphs)
        body += "<w:p><w:r><w:t>" + text.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p>";
    const QByteArray xml =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:body>)" +
        body + "</w:body></w:document>";
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return;
    // libzip reads source buffers only when the archive is closed, and the final 0 leaves their
    // ownership here. This array and `xml` must therefore outlive zip_close. The size leaves out
    // the string's terminating null.
    static const char types[] =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    zip_file_add(archive, "[Content_Types].xml",
                 zip_source_buffer(archive, types, sizeof(types) - 1, 0), ZIP_FL_OVERWRITE);
    zip_file_add(archive, "word/document.xml",
                 zip_source_buffer(archive, xml.constData(), zip_uint64_t(xml.size()), 0),
                 ZIP_FL_OVERWRITE);
    // The archive is written to disk here; until then the entries are only registered.
    zip_close(archive);
}

void writePdf(const QString& path, const QStringList& paragraphs)
{
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point. The eight paragraphs that makeDocuments
    // passes end at 60 + 7 * 64 + 60 = 568, which fits on one A4 page, so no page break is needed.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    int y = 60;
    for (const QString& text : paragraphs) {
        painter.drawText(QRect(40, y, 520, 60), Qt::TextWordWrap, text);
        y += 64;
    }
    painter.end();
}

QList<QUrl> makeDocuments(const QString& folder)
{
    QDir().mkpath(folder);
    QList<QUrl> urls;
    for (int d = 0; d < 200; ++d) {
        QStringList paragraphs;
        for (int p = 0; p < 8; ++p)
            paragraphs.append(paragraph(d, p));
        // Numbers are padded to three digits, as in doc-007.
        const QString base = folder + QStringLiteral("/doc-%1").arg(d, 3, 10, QLatin1Char('0'));
        QString path;
        // The remainder cycles through the five formats, so 200 documents give 40 of each.
        switch (d % 5) {
        case 0:
            path = base + QStringLiteral(".txt");
            writeBytes(path, paragraphs.join(QStringLiteral("\n\n")).toUtf8());
            break;
        case 1:
            path = base + QStringLiteral(".md");
            writeBytes(path, ("# Handbook " + QString::number(d) + "\n\n## Plans\n\n" +
                              paragraphs.join(QStringLiteral("\n\n")))
                                 .toUtf8());
            break;
        case 2: {
            path = base + QStringLiteral(".rtf");
            QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 ";
            // The paragraphs are plain ASCII without braces or backslashes, so they need neither
            // RTF escapes nor characters beyond Latin-1.
            for (const QString& text : paragraphs)
                rtf += text.toLatin1() + "\\par\n";
            writeBytes(path, rtf + "}");
            break;
        }
        case 3:
            path = base + QStringLiteral(".docx");
            writeDocx(path, paragraphs);
            break;
        default:
            path = base + QStringLiteral(".pdf");
            writePdf(path, paragraphs);
            break;
        }
        urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    // The cache goes under the test root, so this follows the isolated environment's setup.
    qputenv("QUILLMERE_KB_CACHE_DIR", QFile::encodeName(test::testRoot() + "/kb-cache"));
    QApplication app(argc, argv);
    test::installStandins({QStringLiteral("llama-server")});
    const QString model = test::testRoot() + QStringLiteral("/embed.gguf");
    writeBytes(model, "model\n");

    OnDemandModelServer embed(
        std::make_shared<ModelServer>(test::freePort(), model, ModelServer::embeddingArgs()), false,
        false);
    OnDemandModelServer gen(std::make_shared<ModelServer>(test::freePort(), model, QStringList{}),
                            false, false);
    embed.setStartTimeout(20);

    const QList<QUrl> documents = makeDocuments(test::testRoot() + QStringLiteral("/documents"));

    int result = 0;
    {
        AppModel appModel(benchServices());
        appModel.adoptKnowledgeBase(std::make_unique<KnowledgeBase>(&embed, &gen));

        // The embedding server starts before the clock does.
        appModel.documentLibrary().setDocumentText(QStringLiteral("Warm-up text."));
        // Leaves one document in the library, which the imported count below subtracts.
        appModel.documentLibrary().ingestDocument();
        test::waitUntil([&] { return !appModel.documentLibrary().isIngesting(); }, 60000);

        MainThreadStalls stalls;
        QElapsedTimer clock;
        QEventLoop loop;
        // The picked files are copied into the store first; the run starts once they are queued.
        bool queued = false;
        double queuedAfterMs = 0;
        // Only the first change of the total sets the time; later ones, such as the return to 0,
        // leave it alone.
        QObject::connect(&appModel.documentLibrary(), &DocumentLibrary::importTotalChanged, [&] {
            if (!queued)
                queuedAfterMs = double(clock.nsecsElapsed()) / 1e6;
            queued = true;
        });
        // The total is 0 before the files are queued as well as after the run. Without `queued`,
        // the first tick could take the untouched queue for a finished one and leave the loop at
        // once.
        const auto runEnded = [&] {
            return queued && appModel.documentLibrary().importTotal() == 0 &&
                   appModel.documentLibrary().processingDocumentNames().isEmpty();
        };
        stalls.setOnTick([&] {
            if (runEnded())
                loop.quit();
        });
        // Gives up after ten minutes. The loop then ends with runEnded still false, which becomes
        // exit code 1.
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);

        // Started before ingestFiles, so the documents per second include that call and the
        // copying of the files.
        clock.start();
        // The call below is timed on its own.
        stalls.start(MainThreadStalls::OwnWorkFrom::firstTick);
        QElapsedTimer call;
        call.start();
        appModel.documentLibrary().ingestFiles(documents);
        const double callMs = double(call.nsecsElapsed()) / 1e6;
        loop.exec();
        // Tells a drained queue from the timeout, since both leave the loop the same way.
        const bool finished = runEnded();
        stalls.stop();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        // Less the warm-up document: 201 in the library means 200 imported.
        const qsizetype imported = appModel.documentLibrary().knowledgeBaseDocuments().size() - 1;

        std::printf("import queue: %lld of %lld documents in %.2f s: %.1f documents/s\n",
                    static_cast<long long>(imported), static_cast<long long>(documents.size()),
                    seconds, double(imported) / seconds);
        std::printf("longest main-thread stall: %.1f ms of its own work between two 1 ms ticks "
                    "(target under %.0f ms), %.2f s into the run\n",
                    double(stalls.longestBusyNs()) / 1e6, targets::mainThreadStallMs,
                    double(stalls.longestBusyAtNs()) / 1e9);
        // The 1 ms subtracted is the timer's normal interval: 6 ms between two ticks means the
        // loop was held for about 5 ms.
        std::printf("main thread, wall clock (includes time the system gave to other programs): "
                    "longest gap %.1f ms\n",
                    double(stalls.longestGapNs()) / 1e6 - 1.0);
        std::printf("ingestFiles of the 200 picked files returned after %.2f ms; their copies "
                    "were stored (on the thread pool) and queued after %.1f ms\n",
                    callMs, queuedAfterMs);
        stalls.printStalls();
        if (appModel.documentLibrary().documentUploadError())
            std::printf("message: %s\n",
                        qPrintable(*appModel.documentLibrary().documentUploadError()));
        bench::result("main_thread_stall", double(stalls.longestBusyNs()) / 1e6, bench::Goal::below,
                      targets::mainThreadStallMs, "ms");
        result = finished ? 0 : 1;
    }
    // The knowledge base was given pointers to both servers, so they are stopped only after the
    // block above has destroyed the model that owns it.
    embed.stop();
    gen.stop();
    return result;
}
