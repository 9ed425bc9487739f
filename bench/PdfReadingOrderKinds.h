#pragma once

// Kinds of business pages made apart from the benchmark's own families, by other hands: the
// kinds.py of pdf-kinds beside the checkout (<top>/../shared/pdf-kinds), used where it lies and
// never copied in, and more scripts of other hands to the same command line and JSON, kept in
// bench/pdf-kinds with the page machinery they share (bench/pdf-kinds/pagekit). Each page comes
// with a JSON of what must read whole: rows whose cells come out in order on one line, texts
// whole and blocks whole with no line holding words of two of them. They are scored as
// pdf-kinds' own score.py scores them, so that the figures agree with it on the same text.

#include "PdfReadingOrderDocument.h"
#include "PdfReadingOrderFloor.h"
#include "PdfReadingOrderTypesetting.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>

namespace quillmere::bench::pdf {

// A script that makes kinds of pages (`script KIND SEED COUNT OUTDIR`), and the kinds it makes.
struct PageMaker
{
    QString script;
    QStringList kinds;
};

// Every script's kinds, no two of the same name: kinds.py where it lies, beside the checkout the
// benchmark was built from, its kinds in the order its README lists them; then the repository's
// own, in the order their docstrings list them.
inline const QList<PageMaker>& pageMakers()
{
    static const QString bench = QStringLiteral(QUILLMERE_BENCH_SOURCE_DIR);
    static const QList<PageMaker> makers = {
        {QDir::cleanPath(bench + QStringLiteral("/../../shared/pdf-kinds/kinds.py")),
         {"billship", "shipping",  "letter",   "keyvals",   "twowrap",  "wrapcaps",
          "services", "pricelist", "invoice2", "statement", "delivery", "notes",
          "contract", "form",      "grid",     "twolevel",  "runhead",  "newsbox",
          "faq",      "margin",    "sidehead", "lowercase"}},
        {bench + QStringLiteral("/pdf-kinds/office-pages.py"),
         {"timesheet", "expenses", "commission", "ratecard", "pipeline", "schedule", "payslip",
          "renewal"}},
        {bench + QStringLiteral("/pdf-kinds/team-pages.py"),
         {"agenda", "onboarding", "sla", "rates", "escalation", "hours", "claims", "notices",
          "features", "rota"}},
        {bench + QStringLiteral("/pdf-kinds/customer-pages.py"),
         {"purchase", "credit", "rma", "shiprates", "pricechange", "booking", "casesum", "qbr"}},
        {bench + QStringLiteral("/pdf-kinds/service-pages.py"),
         {"minutes", "rfq", "specsheet", "returns", "cases", "directory", "warranty", "venue"}},
        {bench + QStringLiteral("/pdf-kinds/account-pages.py"),
         {"deliveries", "territory", "proforma", "remittance", "reminder", "stock"}},
        {bench + QStringLiteral("/pdf-kinds/field-pages.py"),
         {"leads", "visit", "usage", "forecast", "tender", "conformity"}},
    };
    return makers;
}

// The kinds of every script, in turn.
inline QStringList pageKinds()
{
    QStringList kinds;
    for (const PageMaker& maker : pageMakers())
        kinds << maker.kinds;
    return kinds;
}

inline QStringList jsonStrings(const QJsonValue& value)
{
    QStringList strings;
    for (const QJsonValue& item : value.toArray())
        strings << item.toString();
    return strings;
}

inline QList<QStringList> jsonRows(const QJsonValue& value)
{
    QList<QStringList> rows;
    for (const QJsonValue& row : value.toArray())
        rows << jsonStrings(row);
    return rows;
}

// A kind's page from its JSON, its PDF at `pdf`; false where the JSON is unreadable.
inline bool readKindPage(const QString& json, Document& document)
{
    QFile file(json);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject meta = QJsonDocument::fromJson(file.readAll()).object();
    if (meta.isEmpty())
        return false;
    KindPage& page = document.kindPage;
    page.rows = jsonRows(meta.value(QLatin1String("units")));
    page.texts = jsonStrings(meta.value(QLatin1String("paras")));
    page.blocks = jsonRows(meta.value(QLatin1String("blocks")));
    const QString maker = meta.value(QLatin1String("maker")).toString();
    // kinds.py says "weasy" and "rl", the repository's scripts the makers' whole names.
    document.producer = maker == u"groff"                         ? Producer::groff
                        : maker == u"rl" || maker == u"reportlab" ? Producer::reportlab
                        : maker == u"latex"                       ? Producer::latex
                                                                  : Producer::weasyprint;
    document.composition = maker;
    return true;
}

// A page's key in the typeset cache and the floor: its script's own text with the machinery it
// imports, so that a changed script makes new pages, and the page's kind, seed and number. A
// script draws a kind's pages of a seed one after another, so a page is the same whatever number
// of them was asked for.
inline QString kindPageKey(const QByteArray& script, const QString& kind, int seed, int index)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("pdf-kinds\n"));
    hash.addData(script);
    hash.addData(QStringLiteral("\n%1 %2 %3").arg(kind).arg(seed).arg(index).toUtf8());
    return QString::fromLatin1(hash.result().toHex().left(32));
}

// The page machinery a script imports from the package beside it (pagekit/*.py), which a page's
// key holds too: a change there makes new pages as a change to the script does. Nothing for a
// script that imports none of it, whose pages keep their keys.
inline QByteArray sharedMachinery(const QString& script, const QByteArray& text)
{
    if (!text.contains("import pagekit") && !text.contains("from pagekit"))
        return {};
    QByteArray machinery;
    const QDir package(QFileInfo(script).absolutePath() + QStringLiteral("/pagekit"));
    QStringList names = package.entryList({QStringLiteral("*.py")}, QDir::Files);
    names.sort();
    for (const QString& name : std::as_const(names)) {
        QFile module(package.filePath(name));
        if (module.open(QIODevice::ReadOnly))
            machinery += "\n" + name.toUtf8() + "\n" + module.readAll();
    }
    return machinery;
}

// Copies a file whole or not at all: runs that share the cache may look for it at once.
inline void keepWhole(const QString& from, const QString& to)
{
    if (QFile::exists(to))
        return;
    const QString partial = to + QStringLiteral(".part-%1").arg(qHash(from));
    QFile::remove(partial);
    if (QFile::copy(from, partial))
        QFile::rename(partial, to);
    QFile::remove(partial);
}

// The pages of every kind for a seed, `count` a kind: from the cache where it holds them, else
// made by the kind's script in `folder` (and kept in the cache), `parallel` kinds at once. None
// of a script's kinds, and a line saying so, where the script is missing; a kind its script fails
// on is told and left out.
inline QList<Document> kindPages(int seed, int count, const QString& folder,
                                 const TypesetCache& cache, int parallel, int* made)
{
    *made = 0;
    // Each kind with its script's path and text.
    struct Made
    {
        QString kind;
        QString script;
        QByteArray text;
    };
    QList<Made> kinds;
    for (const PageMaker& maker : pageMakers()) {
        QFile file(maker.script);
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("no kinds of pages from %s: it is missing; reading the rest\n",
                        qPrintable(maker.script));
            continue;
        }
        QByteArray text = file.readAll();
        text += sharedMachinery(maker.script, text);
        for (const QString& kind : maker.kinds)
            kinds.append({kind, maker.script, text});
    }
    QList<QList<Document>> byKind(kinds.size());
    std::atomic<int> fresh = 0;
    runAll(kinds.size(), parallel, [&](qsizetype k) {
        const QString& kind = kinds[k].kind;
        const QString script = QFileInfo(kinds[k].script).fileName();
        const QString out = QStringLiteral("%1/kinds-%2-%3").arg(folder, kind).arg(seed);
        const auto nameOf = [&](int i) {
            return QStringLiteral("%1-%2-%3").arg(kind).arg(seed).arg(i, 3, 10, QLatin1Char('0'));
        };
        const auto keyOf = [&](int i) { return kindPageKey(kinds[k].text, kind, seed, i); };
        const auto kept = [&](int i, const char* suffix) {
            return QStringLiteral("%1/%2.%3").arg(cache.folder(), keyOf(i), QLatin1String(suffix));
        };
        bool cached = cache.enabled();
        for (int i = 0; cached && i < count; ++i)
            cached = QFile::exists(kept(i, "pdf")) && QFile::exists(kept(i, "json"));
        if (!cached) {
            if (!run(systemPython,
                     {kinds[k].script, kind, QString::number(seed), QString::number(count), out})) {
                std::printf("%s could not make the %s pages of seed %d\n", qPrintable(script),
                            qPrintable(kind), seed);
                return false;
            }
            ++fresh;
        }
        for (int i = 0; i < count; ++i) {
            QString pdf = QStringLiteral("%1/%2.pdf").arg(out, nameOf(i));
            QString json = pdf.chopped(4) + QStringLiteral(".json");
            if (!cached && cache.enabled() && QFile::exists(pdf)) {
                keepWhole(json, kept(i, "json"));
                keepWhole(pdf, kept(i, "pdf"));
            }
            if (cache.enabled() && QFile::exists(kept(i, "pdf"))) {
                pdf = kept(i, "pdf");
                json = kept(i, "json");
            }
            Document document;
            document.family = Family::kinds;
            document.table = true;
            document.name = QStringLiteral("%1/%2").arg(out, nameOf(i));
            document.kindPage.kind = kind;
            document.kindPage.key = keyOf(i);
            document.pdf = pdf;
            if (!QFile::exists(pdf) || !readKindPage(json, document)) {
                std::printf("%s made no page %s\n", qPrintable(script), qPrintable(nameOf(i)));
                continue;
            }
            byKind[k] << document;
        }
        return true;
    });
    *made = fresh;
    QList<Document> pages;
    for (const QList<Document>& kind : std::as_const(byKind))
        pages << kind;
    return pages;
}

// Text as score.py normalises it: every run of white space one space.
inline QString normalised(const QString& text)
{
    return text.simplified();
}

// The words of a text as score.py counts them, a word broken by a hyphen at a line's end whole.
inline QHash<QString, int> wordCounts(QString text)
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}_]+"));
    text.remove(QStringLiteral("-\n"));
    QHash<QString, int> counts;
    for (auto match = word.globalMatch(text); match.hasNext();)
        ++counts[match.next().captured()];
    return counts;
}

// Whether a line holds a row's cells in order, apart by white space alone, with nothing but
// white space or the line's ends on either side.
inline bool rowKept(const QStringList& lines, const QStringList& row)
{
    QStringList cells;
    for (const QString& cell : row) {
        if (!cell.isEmpty())
            cells << QRegularExpression::escape(cell).replace(QStringLiteral("\\ "),
                                                              QStringLiteral("\\s+"));
    }
    const QRegularExpression pattern(
        QStringLiteral("(^|\\s)%1(\\s|$)").arg(cells.join(QStringLiteral("\\s+"))),
        QRegularExpression::UseUnicodePropertiesOption);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& line) { return pattern.match(line).hasMatch(); });
}

// A reading of a kind's page scored as score.py scores it: rows kept, texts and blocks whole,
// lines holding words of two blocks, and words of pdftotext's reading (`poppler`) it lost.
inline Score scoreKindPage(const KindPage& page, const QString& text, const QString& poppler)
{
    Score score;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QStringList& row : page.rows)
        score.unitsWhole += rowKept(lines, row);
    const QString flat = normalised(QString(text).remove(QStringLiteral("-\n")));
    for (const QString& whole : page.texts)
        score.paragraphsWhole += flat.contains(normalised(whole));
    for (const QStringList& block : page.blocks)
        score.paragraphsWhole += flat.contains(normalised(block.join(QLatin1Char(' '))));
    if (page.blocks.size() >= 2) {
        for (const QString& line : lines) {
            const auto holds = [&](const QStringList& block) {
                return std::any_of(block.begin(), block.end(), [&](const QString& piece) {
                    return piece.size() > 6 && line.contains(piece);
                });
            };
            score.mixedLines +=
                std::count_if(page.blocks.begin(), page.blocks.end(), holds) >= 2 ? 1 : 0;
        }
    }
    const QHash<QString, int> read = wordCounts(text);
    const QHash<QString, int> found = wordCounts(poppler);
    for (auto word = found.cbegin(); word != found.cend(); ++word)
        score.wordsLost += std::max(0, word.value() - read.value(word.key()));
    return score;
}

} // namespace quillmere::bench::pdf
