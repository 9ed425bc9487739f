#pragma once

// How the reading-order benchmark turns its generated sources into PDFs: groff, WeasyPrint,
// ReportLab and pdflatex, several at once, and a folder that keeps each PDF under a hash of its
// source so that a run after a change to the reader only reads again.

#include "PdfReadingOrderComposedScript.h"
#include "PdfReadingOrderDocument.h"
#include "PdfReadingOrderFamilies.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <poppler/cpp/poppler-version.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace quillmere::bench::pdf {

// Runs a program to its end; its output, if wanted, and whether it succeeded.
inline bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
                const QString& workingDirectory = {})
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return false;
    process.waitForFinished(600000);
    const QByteArray out = process.readAllStandardOutput();
    if (output)
        *output = out;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().left(2000).constData());
        return false;
    }
    return true;
}

// Runs each of `count` jobs on one of `parallel` threads; whether all of them succeeded.
template <typename Job> bool runAll(qsizetype count, int parallel, Job job)
{
    std::atomic<qsizetype> next = 0;
    std::atomic<bool> failed = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < std::max(1, parallel); ++t) {
        threads.emplace_back([&] {
            for (qsizetype i = next++; i < count; i = next++) {
                if (!job(i))
                    failed = true;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return !failed;
}

// The source a document was written as.
inline QString sourceOf(const Document& document)
{
    switch (document.producer) {
    case Producer::groff:
        return QFile::exists(document.name + QStringLiteral(".de.ms"))
                   ? document.name + QStringLiteral(".de.ms")
                   : document.name + QStringLiteral(".ms");
    case Producer::weasyprint:
        return document.name + QStringLiteral(".html");
    case Producer::reportlab:
        return document.name + QStringLiteral(".json");
    case Producer::latex:
        return document.name + QStringLiteral(".tex");
    }
    return {};
}

inline bool typesetGroff(const Document& document)
{
    const QString source = sourceOf(document);
    QStringList arguments{QStringLiteral("-k"), QStringLiteral("-t")};
    if (source.endsWith(QStringLiteral(".de.ms")))
        arguments << QStringLiteral("-mde");
    arguments << QStringLiteral("-ms") << QStringLiteral("-Tpdf") << source;
    QByteArray pdf;
    if (!run(QStringLiteral("groff"), arguments, &pdf))
        return false;
    QFile file(document.name + QStringLiteral(".pdf"));
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

inline const char* const weasyprintScript =
    "import sys, logging, weasyprint\n"
    "logging.getLogger('weasyprint').setLevel(logging.ERROR)\n"
    "for name in sys.argv[1:]:\n"
    "    weasyprint.HTML(name + '.html').write_pdf(name + '.pdf')\n";

// WeasyPrint's program is a Python script: one interpreter renders many pages, which saves a
// second of start-up each.
inline bool typesetWeasyPrint(const QList<Document>& documents)
{
    const QString weasyprint = QStandardPaths::findExecutable(QStringLiteral("weasyprint"));
    if (weasyprint.isEmpty())
        return false;
    QFile script(weasyprint);
    if (!script.open(QIODevice::ReadOnly))
        return false;
    const QByteArray firstLine = script.readLine().trimmed();
    if (!firstLine.startsWith("#!"))
        return false;
    QStringList interpreter =
        QString::fromUtf8(firstLine.mid(2)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList arguments = interpreter.mid(1);
    arguments << QStringLiteral("-c") << QString::fromUtf8(weasyprintScript);
    for (const Document& document : documents)
        arguments << document.name;
    return run(interpreter[0], arguments);
}

// ReportLab as Debian packages it lives in the system's interpreter, which need not be the first
// python3 on the path.
inline const QString systemPython = QStringLiteral("/usr/bin/python3");

// The script that sets a ReportLab document: the composed pages' own, or the one of every other
// family.
inline const char* reportlabScriptOf(const Document& document)
{
    return document.family == Family::composedPages ? composedReportlabScript : reportlabScript;
}

// ReportLab documents set by one script.
inline bool typesetReportLab(const QList<Document>& documents)
{
    QStringList arguments{QStringLiteral("-c"),
                          QString::fromUtf8(reportlabScriptOf(documents.first()))};
    for (const Document& document : documents)
        arguments << document.name;
    return run(systemPython, arguments);
}

// pdflatex in batch mode, stopping at the first error and never running a shell command; one
// pass suffices, as nothing refers to a page.
inline const QStringList latexOptions{QStringLiteral("-interaction=batchmode"),
                                      QStringLiteral("-halt-on-error"),
                                      QStringLiteral("-no-shell-escape")};

inline bool typesetLatex(const Document& document)
{
    const QFileInfo source(sourceOf(document));
    if (run(QStringLiteral("pdflatex"), QStringList(latexOptions) << source.fileName(), nullptr,
            source.absolutePath()))
        return true;
    QFile log(source.absolutePath() + QLatin1Char('/') + source.completeBaseName() +
              QStringLiteral(".log"));
    if (log.open(QIODevice::ReadOnly))
        std::fprintf(stderr, "%s: %s\n", qPrintable(source.fileName()),
                     log.readAll().right(1500).constData());
    return false;
}

// Typeset PDFs kept between runs (QUILLMERE_BENCH_CACHE) under a hash of their producer, the
// way it is run and their source, each beside its source.
class TypesetCache
{
public:
    explicit TypesetCache(QString folder) : folder_(std::move(folder))
    {
        if (!folder_.isEmpty())
            QDir().mkpath(folder_);
    }
    bool enabled() const { return !folder_.isEmpty(); }
    const QString& folder() const { return folder_; }

    // Where the document's PDF is kept.
    QString pathOf(const Document& document) const
    {
        return QStringLiteral("%1/%2.pdf").arg(folder_, keyOf(document));
    }

    // A hash of the document's producer, the way it is run and its source: the same for the same
    // PDF, whatever run made it.
    static QString keyOf(const Document& document)
    {
        // A kind's page is made whole by its own script, and keyed by it.
        if (!document.kindPage.key.isEmpty())
            return document.kindPage.key;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(producerName(document.producer).toUtf8());
        hash.addData(QByteArrayView("\n"));
        switch (document.producer) {
        case Producer::groff:
            hash.addData(QByteArrayView("groff -k -t -ms -Tpdf"));
            break;
        case Producer::weasyprint:
            hash.addData(QByteArrayView(weasyprintScript));
            break;
        case Producer::reportlab:
            hash.addData(QByteArrayView(reportlabScriptOf(document)));
            break;
        case Producer::latex:
            hash.addData(latexOptions.join(QLatin1Char(' ')).toUtf8());
            break;
        }
        const QString source = sourceOf(document);
        // The German sources differ from the English by their name alone.
        hash.addData(QFileInfo(source).suffix().toUtf8());
        hash.addData(source.endsWith(QStringLiteral(".de.ms")) ? QByteArrayView("de")
                                                               : QByteArrayView("-"));
        QFile file(source);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
        return QString::fromLatin1(hash.result().toHex().left(32));
    }

    // Keeps a freshly typeset PDF, and its source beside it, whole or not at all: runs that
    // share the folder may look for it at the same time.
    void keep(const Document& document, const QString& path) const
    {
        const QString source = sourceOf(document);
        const QString kept = path.chopped(4) + QLatin1Char('.') + QFileInfo(source).fileName();
        for (const auto& [from, to] :
             {std::pair{document.name + QStringLiteral(".pdf"), path}, std::pair{source, kept}}) {
            const QString partial = partialOf(to, document);
            QFile::remove(partial);
            if (QFile::copy(from, partial) && !QFile::exists(to))
                QFile::rename(partial, to);
            QFile::remove(partial);
        }
    }

    // What a reader that never changes reads of a kept PDF: kept beside it (for this version of
    // poppler, which pdftotext and the references read through) or read now and kept.
    template <typename Read>
    QString reading(const Document& document, const char* reader, Read read) const
    {
        if (!enabled() || !document.pdf.startsWith(folder_ + QLatin1Char('/')))
            return read();
        const QString path = QStringLiteral("%1.%2-poppler-%3.txt")
                                 .arg(document.pdf.chopped(4), QLatin1String(reader),
                                      QString::fromStdString(poppler::version_string()));
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
        const QString text = read();
        const QString partial = partialOf(path, document);
        QFile written(partial);
        if (written.open(QIODevice::WriteOnly) && written.write(text.toUtf8()) >= 0) {
            written.close();
            if (!QFile::exists(path))
                QFile::rename(partial, path);
        }
        QFile::remove(partial);
        return text;
    }

private:
    static QString partialOf(const QString& path, const Document& document)
    {
        return path + QStringLiteral(".part-%1").arg(qHash(document.name));
    }

    QString folder_;
};

// Typesets the documents, `parallel` producers at once, setting each one's PDF: from the cache
// where it holds one for the same source. Counts the documents typeset afresh.
inline bool typesetAll(QList<Document>& documents, const TypesetCache& cache, int parallel,
                       int* typeset)
{
    QList<qsizetype> fresh;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        Document& document = documents[i];
        document.pdf = document.name + QStringLiteral(".pdf");
        if (cache.enabled()) {
            const QString kept = cache.pathOf(document);
            if (QFile::exists(kept)) {
                document.pdf = kept;
                continue;
            }
        }
        fresh << i;
    }
    *typeset = int(fresh.size());
    // Python's interpreters take a share of the documents each, one script's documents.
    QList<QList<Document>> batches;
    QList<qsizetype> singles;
    for (const char* script : {weasyprintScript, reportlabScript, composedReportlabScript}) {
        const Producer producer =
            script == weasyprintScript ? Producer::weasyprint : Producer::reportlab;
        QList<Document> all;
        for (const qsizetype i : std::as_const(fresh)) {
            if (documents[i].producer == producer &&
                (producer == Producer::weasyprint || reportlabScriptOf(documents[i]) == script))
                all << documents[i];
        }
        const qsizetype share = (all.size() + parallel - 1) / std::max(1, parallel);
        for (qsizetype from = 0; from < all.size(); from += share)
            batches << all.mid(from, share);
    }
    for (const qsizetype i : std::as_const(fresh)) {
        if (documents[i].producer == Producer::groff || documents[i].producer == Producer::latex)
            singles << i;
    }
    const bool typesetEvery = runAll(batches.size() + singles.size(), parallel, [&](qsizetype j) {
        if (j < batches.size()) {
            return batches[j].first().producer == Producer::weasyprint
                       ? typesetWeasyPrint(batches[j])
                       : typesetReportLab(batches[j]);
        }
        const Document& document = documents[singles[j - batches.size()]];
        return document.producer == Producer::groff ? typesetGroff(document)
                                                    : typesetLatex(document);
    });
    if (!typesetEvery)
        return false;
    if (cache.enabled()) {
        for (const qsizetype i : std::as_const(fresh)) {
            const QString kept = cache.pathOf(documents[i]);
            cache.keep(documents[i], kept);
            if (QFile::exists(kept))
                documents[i].pdf = kept;
        }
    }
    return true;
}

} // namespace quillmere::bench::pdf
