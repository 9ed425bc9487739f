// Reads generated PDFs the way a new user's documents come, and prints how well the extractor
// keeps their reading order beside two earlier reading orders and poppler's pdftotext.
//
// What it makes, every document afresh from the seed:
//   tables       groff/tbl, WeasyPrint and LaTeX tabular tables: two to four columns, cells of
//                one to six words in any case, with and without a price column, boxed, ruled or
//                plain, between two paragraphs;
//   prose        two and three columns under a full-width title, with headings (groff -ms,
//                WeasyPrint, LaTeX multicols and the two-column class; English and German, with
//                space between paragraphs and without, left and justified);
//   the documents a sales team keeps (PdfReadingOrderFamilies.h), from groff/tbl, WeasyPrint
//                and ReportLab in turn: tables with abbreviations, questions or sentences in
//                their cells, FAQ tables, label: value forms two pairs a row, glossaries, and
//                ReportLab's own tables and prose columns;
//   short_prose  short pages of prose in two to four columns: flyers, a newsletter's balanced
//                last page, slides with boxes of text side by side (groff, WeasyPrint, ReportLab,
//                LaTeX);
//   price_lists  plain tables of phrases of like widths (item, product, description, a price
//                such as "39.38 EUR per unit"), with and without a header, rules and a box or
//                grid (groff, WeasyPrint, ReportLab, LaTeX);
//   side_notes   a manual's paragraphs with notes in the margin beside some of them (WeasyPrint
//                floats, LaTeX \marginpar on either side);
//   business pages (PdfReadingOrderBusinessFamilies.h), from WeasyPrint, groff (-ms, tbl), LaTeX
//                and ReportLab in turn: invoices (a sender beside a number and date block, a
//                bill-to address or none, the items, closing lines or a paragraph), quotes (a
//                table of two to four columns with a short line or two before it, after it or
//                both), order forms (fields two pairs a row, a sentence, a list), label sheets
//                (data sheets and résumés: labels whose values run over one to three lines, as a
//                table, a grid or floats) and letters (an address beside a date and reference
//                block, a salutation, a paragraph or two);
//   more business pages (PdfReadingOrderStatementFamilies.h, PdfReadingOrderRecordFamilies.h),
//                the same producers in turn, their rows set close on most: bank and card
//                statements (an address beside a statement block set flush right or left, or
//                none; dated rows, their dates wrapping in a narrow column on some, their
//                descriptions repeating), tables repeating one phrase down a column, quotes with
//                a greeting over two lines above the table and sentences below it, invoices
//                billing one item on several rows, records and forms (labels set right or left,
//                with colons or without), label/value tables whose values run one to three lines,
//                and contracts (numbered clauses, each number before its clause);
//   composed_pages business pages composed from parts at random (PdfReadingOrderComposedPages.h):
//                tables of two to six columns of kinds drawn for each (names, roles, items, a
//                repeated phrase, labels, sentences, figures, money, dates), each column set
//                left, right or centred, at the width of their text, the page's or set widths
//                with cells that wrap, with lines above and below; an address beside details; a
//                résumé's entries; prose in one or two columns; a table beside a paragraph. Each
//                page says what it was made of after every line about it, and the page's figures
//                are tallied by producer and by kind too;
//   kinds        pages of 68 kinds a sales team keeps, made by other hands: 22 by kinds.py of
//                ../shared/pdf-kinds beside the checkout, run where it lies, and 46 by
//                bench/pdf-kinds/office-pages.py, team-pages.py, customer-pages.py,
//                service-pages.py, account-pages.py and field-pages.py, each run with the system
//                Python, 20 pages a kind (--kinds says how many), each scored as score.py beside
//                kinds.py scores it (PdfReadingOrderKinds.h) and tallied by kind. Where a script is
//                missing the run says so and reads the rest.
// The groff and WeasyPrint tables and prose come first from the seed's one stream, as they
// always have; their LaTeX documents and every other family draw from streams of their own, so
// adding one never changes another.
//
// How it reads them: by the extractor; by two frozen earlier reading orders, the cell reference
// (PdfReadingOrderCellReference.h: tables put back from columns that line up as cells) and the
// sentence reference (PdfReadingOrderSentenceReference.h: prose gutters, and rows of level lines
// without a sentence); by pdftotext, with -layout and without; and, through the floor
// (PdfReadingOrderFloor.h), by earlier commits' reading orders built from the repository's
// history: what they read of each document is kept in bench/pdf-reading-order-floor.txt, or read
// afresh by the readers QUILLMERE_BENCH_READERS names.
//
// What it prints, per family and per producer within it:
//   tables, forms, glossaries, price lists: the units read whole (a row, a pair on one line; a
//           term followed by its definition), against what pdftotext -layout keeps;
//   prose, short prose, side notes: the paragraphs read whole (beside side notes: whole and in
//           their order), against pdftotext's own order, and the lines that mix two columns (a
//           line that is no piece of the document's text);
//   business pages: the units kept (a row, a label with its whole value, a pair on one line; a
//           contract's clause after its number, its lines running on; a block such as an
//           address, each of its lines a line of its own, one after another),
//           against what pdftotext -layout keeps, the paragraphs whole and the lines that mix
//           two pieces (a line within none of the page's rows, block lines and paragraphs);
//   the documents the extractor reads worse: on a business page, worse than the better of the
//           floor's earlier readers (fewer units or paragraphs whole than the most of them, or
//           more mixed lines than the fewest); on every other page, worse than the better of the
//           cell and sentence references on that document, and apart from that, worse than
//           53446fe's reader of the floor; and, for prose, those with a line mixing columns
//           where pdftotext's own order has none; each such document is named with its PDF, and
//           so is each document the floor holds no scores of.
// Then it times the extractor's reading order against the sentence reference's (dc6719f's reader,
// kept byte for byte) on made-up dense pages (one column of long lines, and rows of many narrow
// cells) in thread CPU time, each reader handed the page's words as poppler found them beforehand.
// RESULT lines follow.
//
//   bench_PdfReadingOrderBench [tables] [prose pages] [seed] [documents per family]
//                              [dense lines] [dense words] [--families name,...]
//                              [--composed pages] [--kinds pages]
//
// Defaults: 40 tables and 40 prose pages from groff and WeasyPrint (LaTeX adds half as many
// again of each), seed 1, 24 documents of each further family (the business ones too, and the
// composed pages unless --composed says how many), dense pages of 300 lines of 60 words;
// scripts/bench runs these. The composed pages of a seed are drawn one after another, so a
// shorter run's are the first of a longer one's. The dense pages' full size is 1000
// lines of 100 words (scripts/bench --full; poppler alone takes up to half a minute to find such
// a page's words):
//   bench_PdfReadingOrderBench 40 40 1 24 1000 100 --families dense_pages
// --families runs only the families named, by their RESULT names (dense_pages: the timing).
// bench/pdf-reading-order-seeds runs many seeds at once and adds up their figures.
//
// QUILLMERE_BENCH_CACHE=<folder> keeps each typeset PDF there under a hash of its source and
// takes it from there when the source comes again, so a run after the extractor is rebuilt only
// reads (what pdftotext and the references read of each PDF is kept beside it too).
// QUILLMERE_BENCH_JOBS sets how many typesetters and readers run at once (at most 4
// unless set). QUILLMERE_BENCH_SHOW_MIXED=<reader> (extractor, cell-reference,
// sentence-reference, layout, pdftotext or an earlier reader that is read with) prints the lines
// of that reader that mix two columns; QUILLMERE_BENCH_SHOW_UNITS=<reader> the units that reader
// does not keep whole;
// QUILLMERE_BENCH_KEEP=1 keeps the generated documents (their folder is in those lines).
// QUILLMERE_BENCH_FLOOR=<file> reads the floor from another file than
// bench/pdf-reading-order-floor.txt; QUILLMERE_BENCH_READERS=name=program,... reads every
// document with those earlier readers too (bench/pdf-reading-order-history builds them and prints
// the pairs); QUILLMERE_BENCH_WRITE_FLOOR=<folder> writes what they read of each document to
// seed-<seed>.txt there (bench/pdf-reading-order-floor gathers the floor from such files).
//
// Needs groff (with tbl), WeasyPrint, ReportLab for Debian's python3, pdflatex and pdftotext;
// scripts/bench installs LaTeX before it runs this.

#include "knowledge/documents/DocumentTextExtractor.h"
#include "knowledge/documents/PdfReadingOrder.h"

#include "BenchArguments.h"
#include "BenchResult.h"
#include "PdfReadingOrderBusinessFamilies.h"
#include "PdfReadingOrderCellReference.h"
#include "PdfReadingOrderColumnFamilies.h"
#include "PdfReadingOrderComposedPages.h"
#include "PdfReadingOrderDensePages.h"
#include "PdfReadingOrderDocument.h"
#include "PdfReadingOrderFamilies.h"
#include "PdfReadingOrderFloor.h"
#include "PdfReadingOrderKinds.h"
#include "PdfReadingOrderRecordFamilies.h"
#include "PdfReadingOrderSentenceReference.h"
#include "PdfReadingOrderStatementFamilies.h"
#include "PdfReadingOrderTypesetting.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <random>

using namespace quillmere;
using namespace quillmere::bench;
using namespace quillmere::bench::pdf;

namespace {
// Words found beforehand for the next calls on this thread, or none.
thread_local std::vector<std::vector<poppler::text_box>> foundWords;
} // namespace

// Both readers find a page's words through this, which on a dense page takes most of their time
// and is the same for both. Defined here, it takes the place of poppler's own for the whole
// program, the extractor's library too: it hands out words found beforehand where the timing
// below has some, and otherwise asks poppler as the readers always do.
std::vector<poppler::text_box> poppler::page::text_list() const
{
    if (foundWords.empty())
        return text_list(0);
    std::vector<poppler::text_box> words = std::move(foundWords.back());
    foundWords.pop_back();
    return words;
}

namespace {

// A table between two paragraphs, as groff/tbl source or as HTML.
Document table(Random& random, const QString& folder, int index, bool groff)
{
    Document document;
    document.table = true;
    document.producer = groff ? Producer::groff : Producer::weasyprint;
    document.name = QStringLiteral("%1/table-%2-%3")
                        .arg(folder)
                        .arg(index)
                        .arg(groff ? u"groff" : u"weasyprint");
    const int columns = between(random, 2, 4);
    const int rowCount = between(random, 2, 7);
    const bool priced = chance(random);
    const bool boxed = chance(random);
    const int casing = between(random, 0, 2); // small, capitals, either
    // groff sets every cell on one line: wide rows run off the page, as no one would print them.
    const int maxWords = groff ? std::max(1, std::min(6, 13 / columns)) : 6;
    const QList<QStringList> rows =
        plainTableRows(random, document, columns, rowCount, priced, casing, maxWords);
    const auto [heading, intro, outro] = aroundTable(random, document);
    if (groff) {
        QString source = QStringLiteral(".ds CH\n.SH\n%1\n.LP\n%2\n.TS\n").arg(heading, intro);
        if (boxed)
            source +=
                between(random, 0, 1) ? QStringLiteral("box;\n") : QStringLiteral("allbox;\n");
        QStringList formats;
        for (int c = 0; c < columns; ++c)
            formats << (priced && c == columns - 1 ? QStringLiteral("n") : QStringLiteral("l"));
        source += formats.join(QLatin1Char(' ')) + QStringLiteral(".\n");
        for (const QStringList& cells : std::as_const(rows))
            source += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
        source += QStringLiteral(".TE\n.LP\n%1\n").arg(outro);
        writeFile(document.name + QStringLiteral(".ms"), source);
    } else {
        const char* const paddings[] = {"1px", "2pt 6pt", "4pt 10pt"};
        QString css =
            QStringLiteral("@page { size: A4; margin: 2cm; }\n"
                           "body { font-size: %1pt; }\nth, td { text-align: left; padding: %2; }\n")
                .arg(between(random, 9, 12))
                .arg(QLatin1String(paddings[between(random, 0, 2)]));
        if (boxed)
            css += QStringLiteral("table { border-collapse: collapse; }\n"
                                  "table, th, td { border: 1px solid #444; }\n");
        writeHtmlTable(document.name + QStringLiteral(".html"), css, heading, intro, rows, true,
                       outro);
    }
    return document;
}

// Prose in columns under a full-width title, with a heading before some paragraphs.
Document prose(Random& random, const QString& folder, int index, bool groff)
{
    Document document;
    document.family = Family::prose;
    document.producer = groff ? Producer::groff : Producer::weasyprint;
    const int columns = between(random, 2, 3);
    const bool german = chance(random);
    const bool tight = chance(random);
    const bool justified = chance(random);
    document.name = QStringLiteral("%1/prose-%2-%3col-%4-%5-%6-%7")
                        .arg(folder)
                        .arg(index)
                        .arg(columns)
                        .arg(german ? u"de" : u"en", tight ? u"tight" : u"spaced",
                             justified ? u"justified" : u"left", groff ? u"groff" : u"weasyprint");
    SentenceSource sentences(random, german);
    const QString title = german ? QStringLiteral("Quillmere für Vertriebsteams")
                                 : QStringLiteral("Quillmere for sales teams");
    document.pieces << title;
    const char* const* headings = german ? germanHeadings : englishHeadings;
    QStringList blocks; // in order: a heading is marked by a leading '#'
    const int count = between(random, 6, columns == 2 ? 10 : 14);
    for (int p = 0; p < count && !sentences.empty(); ++p) {
        if (p > 0 && between(random, 0, 3) == 0) {
            const QString heading = QString::fromUtf8(headings[between(random, 0, 7)]);
            blocks << QLatin1Char('#') + heading;
            document.pieces << heading;
        }
        const QString text = paragraph(sentences, between(random, 1, 3));
        blocks << text;
        document.paragraphs << text;
        document.pieces << text;
    }
    const int points = between(random, 9, 12);
    if (groff) {
        QString source =
            QStringLiteral(".ds CH\n.nr PS %1\n.nr VS %2\n").arg(points).arg(points + 2);
        if (tight)
            source += QStringLiteral(".nr PD 0\n");
        source += QStringLiteral(".TL\n%1\n").arg(title);
        source +=
            columns == 2 ? QStringLiteral(".MC 3.1i 0.3i\n") : QStringLiteral(".MC 2i 0.25i\n");
        for (const QString& block : std::as_const(blocks)) {
            if (block.startsWith(QLatin1Char('#')))
                source += QStringLiteral(".SH\n%1\n").arg(block.mid(1));
            else
                source += QStringLiteral("%1\n%2%3\n")
                              .arg(tight ? QStringLiteral(".PP") : QStringLiteral(".LP"),
                                   justified ? QString() : QStringLiteral(".na\n"), block);
        }
        writeFile(document.name + (german ? QStringLiteral(".de.ms") : QStringLiteral(".ms")),
                  source);
    } else {
        const char* const pages[] = {"A4", "A5 landscape", "letter"};
        QString css =
            QStringLiteral("@page { size: %1; margin: 1.5cm; }\n"
                           "body { columns: %2; column-gap: %3em; font-size: %4pt; "
                           "text-align: %5; }\nh1 { column-span: all; font-size: 16pt; }\n"
                           "h2 { font-size: 1.1em; margin: 8pt 0 4pt; }\n")
                .arg(QLatin1String(pages[between(random, 0, 2)]))
                .arg(columns)
                .arg(between(random, 1, 2))
                .arg(points)
                .arg(justified ? u"justify" : u"left");
        css +=
            tight ? QStringLiteral("p { margin: 0; }\n") : QStringLiteral("p { margin: 6pt 0; }\n");
        if (justified && chance(random))
            css += QStringLiteral("p { hyphens: auto; }\n");
        QString body = QStringLiteral("<h1>%1</h1>\n").arg(html(title));
        for (const QString& block : std::as_const(blocks)) {
            if (block.startsWith(QLatin1Char('#')))
                body += QStringLiteral("<h2>%1</h2>\n").arg(html(block.mid(1)));
            else
                body += QStringLiteral("<p>%1</p>\n").arg(html(block));
        }
        writeFile(document.name + QStringLiteral(".html"),
                  QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">"
                                 "<style>%2</style></head>\n<body>\n%3</body></html>\n")
                      .arg(german ? u"de" : u"en", css, body));
    }
    return document;
}

// The documents of a business family.
QList<Document> businessPages(Family family, int count, int seed, const QString& folder)
{
    BusinessPage make = nullptr;
    switch (family) {
    case Family::invoices:
        make = invoice;
        break;
    case Family::quotes:
        make = quote;
        break;
    case Family::orderForms:
        make = orderForm;
        break;
    case Family::labelSheets:
        make = labelSheet;
        break;
    case Family::letters:
        make = letter;
        break;
    case Family::statements:
        make = statement;
        break;
    case Family::repeatedPhrases:
        make = repeatedPhraseTable;
        break;
    case Family::greetingQuotes:
        make = greetingQuote;
        break;
    case Family::repeatedItems:
        make = repeatedItemInvoice;
        break;
    case Family::records:
        make = record;
        break;
    case Family::labelValues:
        make = labelValueTable;
        break;
    case Family::contracts:
        make = contract;
        break;
    case Family::composedPages:
        make = composedPage;
        break;
    default:
        return {};
    }
    return businessDocuments(make, family, count, seed, folder);
}

QString withoutLigatures(QString text)
{
    static const char* const letters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    for (char16_t ligature = 0xFB00; ligature <= 0xFB06; ++ligature)
        text.replace(QChar(ligature), QLatin1String(letters[ligature - 0xFB00]));
    return text;
}

QString pdftotext(const QString& path, bool layout)
{
    QStringList arguments;
    if (layout)
        arguments << QStringLiteral("-layout");
    arguments << QStringLiteral("-enc") << QStringLiteral("UTF-8") << path << QStringLiteral("-");
    QByteArray out;
    if (!run(QStringLiteral("pdftotext"), arguments, &out))
        return {};
    return QString::fromUtf8(out).remove(QLatin1Char('\f'));
}

// A frozen reading order's text of every page.
template <typename PageText> QString referenceReading(const QString& path, PageText pageText)
{
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    QString text;
    for (int index = 0; document && index < document->pages(); ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (page)
            text += pageText(*page) + QStringLiteral("\n\n");
    }
    return text;
}

QString extractor(const QString& path)
{
    try {
        return DocumentTextExtractor::extractPDF(path);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), error.what());
        return {};
    }
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

enum Reader { ours, cells, sentences, layout, own, readers };
const char* const readerNames[] = {"extractor", "cell-reference", "sentence-reference", "layout",
                                   "pdftotext"};

// Scores a reading; the units it breaks and the lines it mixes go to `shown` when asked for.
Score score(const Document& document, const QString& read, const QString& reader, QString& shown,
            const QString& poppler)
{
    if (!document.kindPage.kind.isEmpty())
        return scoreKindPage(document.kindPage, read, poppler);
    Score score;
    // groff and WeasyPrint may set a hyphen as U+2010; the generated text has ASCII ones.
    const QString text = withoutLigatures(read).replace(QChar(0x2010), QLatin1Char('-'));
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines << line.simplified();
    // A word broken at a line's end reads whole; the generated paragraphs and definitions hold
    // no hyphen of their own.
    static const QRegularExpression broken(QStringLiteral("(\\p{L})-\\s*\\n\\s*(\\p{L})"));
    const QString flowing = QString(text).replace(broken, QStringLiteral("\\1\\2")).simplified();
    const bool showUnits = qEnvironmentVariable("QUILLMERE_BENCH_SHOW_UNITS") == reader;
    const auto rowOf = [&](qsizetype unit) {
        return document.unitRows.isEmpty() ? int(unit) : document.unitRows[unit];
    };
    // A line that runs two rows together keeps neither.
    const auto keeps = [&](const QString& line, qsizetype unit) {
        if (!line.contains(document.units[unit]))
            return false;
        for (qsizetype other = 0; other < document.units.size(); ++other) {
            if (rowOf(other) != rowOf(unit) && line.contains(document.units[other]))
                return false;
        }
        return true;
    };
    for (qsizetype unit = 0; unit < document.units.size(); ++unit) {
        const bool whole = document.unitsRunOn
                               ? flowing.contains(document.units[unit])
                               : std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                                     return keeps(line, unit);
                                 });
        score.unitsWhole += whole;
        if (!whole && showUnits)
            shown += QStringLiteral("UNIT %1: %2\n")
                         .arg(QFileInfo(document.name).fileName(), document.units[unit]);
    }
    // A block is kept where its lines come one after another, each a line of its own; blank
    // lines between them do not count.
    QStringList filled;
    for (const QString& line : std::as_const(lines)) {
        if (!line.isEmpty())
            filled << line;
    }
    for (const QStringList& block : document.blocks) {
        bool kept = false;
        for (qsizetype at = 0; !kept && at + block.size() <= filled.size(); ++at)
            kept = std::equal(block.begin(), block.end(), filled.begin() + at);
        score.unitsWhole += kept;
        if (!kept && showUnits)
            shown += QStringLiteral("BLOCK %1: %2\n")
                         .arg(QFileInfo(document.name).fileName(), block.join(u" / "));
    }
    if (document.ordered) {
        // Paragraphs in their order: the most whole paragraphs that follow one another in the
        // reading as they do in the document (the longest chain of whole paragraphs whose places
        // in the reading rise), so a paragraph moved ahead of others costs itself alone. No
        // sentence comes twice in a document, so a whole paragraph has one place.
        QList<qsizetype> places;
        for (const QString& paragraph : document.paragraphs) {
            const qsizetype at = flowing.indexOf(paragraph);
            if (at >= 0)
                places << at;
        }
        QList<int> chain(places.size(), 1);
        for (qsizetype i = 0; i < places.size(); ++i) {
            for (qsizetype j = 0; j < i; ++j) {
                if (places[j] < places[i])
                    chain[i] = std::max(chain[i], chain[j] + 1);
            }
            score.paragraphsWhole = std::max(score.paragraphsWhole, chain[i]);
        }
    } else {
        for (const QString& paragraph : document.paragraphs)
            score.paragraphsWhole += flowing.contains(paragraph);
    }
    if (!document.table || document.piecesApart) {
        const QString whole = document.pieces.join(QLatin1Char(' '));
        // On a business page a line lies within one piece; a list's bullet is none of its text.
        static const QRegularExpression bullet(QStringLiteral("^[\\x{2022}\\x{2013}\\x{00B7}*-] "));
        const auto within = [&](QString line) {
            if (!document.piecesApart)
                return whole.contains(line);
            line.remove(bullet);
            return std::any_of(document.pieces.begin(), document.pieces.end(),
                               [&](const QString& piece) { return piece.contains(line); });
        };
        const bool showMixed = qEnvironmentVariable("QUILLMERE_BENCH_SHOW_MIXED") == reader;
        for (QString line : std::as_const(lines)) {
            if (line.endsWith(QLatin1Char('-')))
                line.chop(1);
            if (!line.isEmpty() && !within(line)) {
                ++score.mixedLines;
                if (showMixed)
                    shown += QStringLiteral("MIX %1: %2\n")
                                 .arg(QFileInfo(document.name).fileName(), line);
            }
        }
    }
    return score;
}

// The earlier readers a run holds documents to and shows: the floor's, whose scores come from its
// file or, where QUILLMERE_BENCH_READERS names them too, from reading; then the further readers
// QUILLMERE_BENCH_READERS names, shown beside them.
struct Earlier
{
    Floor floor;
    QStringList names;            // the floor's readers, then the further ones
    QList<EarlierReader> readers; // those read with in this run
    const EarlierReader* reader(const QString& name) const
    {
        const auto found = std::find_if(readers.begin(), readers.end(),
                                        [&](const EarlierReader& r) { return r.name == name; });
        return found == readers.end() ? nullptr : &*found;
    }
};

// The figures of one family, or one producer's part of it, over its documents.
struct Tally
{
    int documents = 0;
    int units = 0;
    int paragraphs = 0;
    int worse = 0;     // read worse than the better of the cell and sentence references
    int behind = 0;    // read worse than the earlier readers the family is held to
    int unfloored = 0; // documents the floor holds no scores of
    int mixing = 0;    // a line mixing columns where pdftotext's own order has none
    Score scores[readers];
    QList<Score> earlier; // by the earlier readers, in their order

    void add(const Tally& other)
    {
        documents += other.documents;
        units += other.units;
        paragraphs += other.paragraphs;
        worse += other.worse;
        behind += other.behind;
        unfloored += other.unfloored;
        mixing += other.mixing;
        const auto sum = [](Score& to, const Score& from) {
            to.unitsWhole += from.unitsWhole;
            to.paragraphsWhole += from.paragraphsWhole;
            to.mixedLines += from.mixedLines;
            to.wordsLost += from.wordsLost;
        };
        for (int r = 0; r < readers; ++r)
            sum(scores[r], other.scores[r]);
        earlier.resize(std::max(earlier.size(), other.earlier.size()));
        for (qsizetype r = 0; r < other.earlier.size(); ++r)
            sum(earlier[r], other.earlier[r]);
    }
};

void printTally(const char* label, const Tally& tally, const char* unit, qsizetype earlierCount)
{
    const Score* s = tally.scores;
    QList<Score> earlier = tally.earlier;
    earlier.resize(earlierCount);
    // Each count by the extractor, the cell and sentence references, the earlier readers, then
    // poppler (-layout for units, and its own order).
    const auto counts = [&](int Score::*count, bool withLayout) {
        QString text = QStringLiteral("%1 %2 %3")
                           .arg(s[ours].*count, 5)
                           .arg(s[cells].*count, 5)
                           .arg(s[sentences].*count, 5);
        for (const Score& score : std::as_const(earlier))
            text += QStringLiteral(" %1").arg(score.*count, 5);
        if (withLayout)
            text += QStringLiteral(" %1").arg(s[layout].*count, 5);
        return text + QStringLiteral(" %1").arg(s[own].*count, 5);
    };
    std::printf("%-22s %4d %5d %-10s %s   %s   %s   %5d %6d %6d\n", label, tally.documents,
                tally.units > 0 ? tally.units : tally.paragraphs, unit,
                qPrintable(counts(&Score::unitsWhole, true)),
                qPrintable(counts(&Score::paragraphsWhole, false)),
                qPrintable(counts(&Score::mixedLines, true)), tally.worse, tally.behind,
                tally.mixing);
}

struct FamilyName
{
    Family family;
    const char* name; // the RESULT lines' prefix
    const char* unit; // what a unit of it is
    bool prose;       // scored by its paragraphs and mixed lines, not by units
    // A business page, held to the better of every earlier reader of the floor alone. The
    // other families are held to the better of the cell and sentence references, and to
    // olderFamiliesReader: the older ones read pages a sales team keeps worse.
    bool business = false;
};
// In the order of Family, which indexes it.
constexpr FamilyName familyNames[] = {
    {Family::tables, "tables", "rows", false},
    {Family::prose, "prose", "paragraphs", true},
    {Family::abbreviationTables, "abbreviation_tables", "rows", false},
    {Family::questionTables, "qa_tables", "rows", false},
    {Family::forms, "forms", "pairs", false},
    {Family::glossaries, "glossaries", "terms", false},
    {Family::reportlabTables, "reportlab_tables", "rows", false},
    {Family::reportlabProse, "reportlab_prose", "paragraphs", true},
    {Family::shortProse, "short_prose", "paragraphs", true},
    {Family::priceLists, "price_lists", "rows", false},
    {Family::sideNotes, "side_notes", "paragraphs", true},
    {Family::invoices, "invoices", "units", false, true},
    {Family::quotes, "quotes", "units", false, true},
    {Family::orderForms, "order_forms", "units", false, true},
    {Family::labelSheets, "label_sheets", "units", false, true},
    {Family::letters, "letters", "units", false, true},
    {Family::statements, "statements", "units", false, true},
    {Family::repeatedPhrases, "repeated_phrases", "units", false, true},
    {Family::greetingQuotes, "greeting_quotes", "units", false, true},
    {Family::repeatedItems, "repeated_items", "units", false, true},
    {Family::records, "records", "units", false, true},
    {Family::labelValues, "label_values", "units", false, true},
    {Family::contracts, "contracts", "units", false, true},
    {Family::composedPages, "composed_pages", "units", false, true},
    {Family::kinds, "kinds", "units", false, true},
};

// The earlier reader the families other than the business pages are held to: 53446fe's, the
// last before business pages were read as blocks side by side, which read their tables and prose
// as well as any later one. The readers after it joined the floor for the business pages.
constexpr const char* olderFamiliesReader = "53446fe";
static_assert([] {
    for (std::size_t f = 0; f < std::size(familyNames); ++f) {
        if (std::size_t(familyNames[f].family) != f)
            return false;
    }
    return true;
}());

// One line a family with every figure as name=value, for bench/pdf-reading-order-seeds to add
// up over seeds; the earlier readers by their names. `line` says what the line tallies: TOTALS a
// family, COMPOSED a group of the composed pages (`name`: a producer or a kind).
void printTotals(const char* line, const char* name, const FamilyName& family, const Tally& tally,
                 const QStringList& earlier)
{
    std::printf("%s %s scored=%s%s documents=%d units=%d paragraphs=%d earlier=%s", line, name,
                family.prose ? "paragraphs" : "units", family.business ? " business=1" : "",
                tally.documents, tally.units, tally.paragraphs,
                earlier.isEmpty() ? "-" : qPrintable(earlier.join(u',')));
    static const char* const keys[] = {"ext", "cell", "sentence", "layout", "own"};
    const auto print = [](const QString& key, const Score& score) {
        std::printf(" units_%s=%d paragraphs_%s=%d mixed_%s=%d lost_%s=%d", qPrintable(key),
                    score.unitsWhole, qPrintable(key), score.paragraphsWhole, qPrintable(key),
                    score.mixedLines, qPrintable(key), score.wordsLost);
    };
    for (int r = 0; r < readers; ++r)
        print(QLatin1String(keys[r]), tally.scores[r]);
    for (qsizetype r = 0; r < earlier.size(); ++r)
        print(earlier[r], tally.earlier.value(r));
    std::printf(" worse=%d behind=%d unfloored=%d mixing=%d\n", tally.worse, tally.behind,
                tally.unfloored, tally.mixing);
}

// The ratio of units kept whole to what pdftotext -layout keeps; where it keeps none there is
// nothing to fall short of.
double unitsVsLayout(const Tally& tally)
{
    const int kept = tally.scores[layout].unitsWhole;
    return kept == 0 ? 1.0 : double(tally.scores[ours].unitsWhole) / kept;
}

// One document read by every reader and scored; what it prints comes back as text, so that
// documents can be read at once and printed in order.
struct Reading
{
    Score scores[readers];
    QList<Score> earlier; // by the earlier readers, in their order
    bool floored = true;  // the floor holds its scores by every one of its readers
    double extractorSeconds = 0;
    bool worse = false;
    bool behind = false;
    bool mixing = false;
    QString printed;
};

Reading readDocument(const Document& document, const TypesetCache& cache, const Earlier& earlier)
{
    Reading reading;
    const QString& path = document.pdf;
    const double start = threadSeconds();
    const QString read = extractor(path);
    reading.extractorSeconds = threadSeconds() - start;
    Score* scores = reading.scores;
    QString& printed = reading.printed;
    // A kind's page counts the words each reading lost against pdftotext's.
    const QString poppler =
        document.kindPage.kind.isEmpty()
            ? QString()
            : cache.reading(document, readerNames[own], [&] { return pdftotext(path, false); });
    scores[ours] = score(document, read, QLatin1String(readerNames[ours]), printed, poppler);
    // The other readers never change: what they read of a kept PDF is kept beside it.
    const auto kept = [&](const QString& reader, auto readIt) {
        return score(document, cache.reading(document, qPrintable(reader), readIt), reader, printed,
                     poppler);
    };
    const auto frozen = [&](Reader reader, auto readIt) {
        return kept(QLatin1String(readerNames[reader]), readIt);
    };
    scores[cells] = frozen(cells, [&] { return referenceReading(path, cellReference::pageText); });
    scores[sentences] =
        frozen(sentences, [&] { return referenceReading(path, sentenceReference::pageText); });
    scores[layout] = frozen(layout, [&] { return pdftotext(path, true); });
    scores[own] = frozen(own, [&] { return pdftotext(path, false); });
    const QList<std::optional<Score>>* floored = earlier.floor.find(floorKey(cache, document));
    QList<bool> known; // whether each earlier reader's score of the document is known
    for (qsizetype r = 0; r < earlier.names.size(); ++r) {
        const QString& name = earlier.names[r];
        if (const EarlierReader* reader = earlier.reader(name)) {
            reading.earlier << kept(name, [&] { return earlierReading(*reader, path); });
            known << true;
        } else {
            reading.floored = reading.floored && floored;
            const std::optional<Score> score = floored ? floored->value(r) : std::nullopt;
            reading.earlier << score.value_or(Score{});
            known << score.has_value();
        }
    }
    const Score& now = scores[ours];
    const QString file = QFileInfo(document.name).fileName();
    const FamilyName& family = familyNames[int(document.family)];
    // The earlier readers the document is held to: a business page to every one of the floor's,
    // another to olderFamiliesReader where the floor holds it; each where its score is known.
    const qsizetype floorReaders = earlier.floor.readers().size();
    const qsizetype older = earlier.floor.readers().indexOf(QLatin1String(olderFamiliesReader));
    QList<Score> held;
    for (qsizetype r = 0; r < floorReaders; ++r) {
        if (known[r] && (family.business || r == older))
            held << reading.earlier[r];
    }
    // What a composed page was made of, after each line about it.
    const QString about = document.composition.isEmpty()
                              ? QString()
                              : QStringLiteral(" [%1]").arg(document.composition);
    if (!reading.floored) {
        printed += QStringLiteral("no floor: %1 %2%3\n").arg(file, path, about);
    } else if (!held.isEmpty() && now.behind(bestOf(held))) {
        const Score best = bestOf(held);
        reading.behind = true;
        printed += QStringLiteral("read worse than earlier readers: %1 (units %2, earlier %3; "
                                  "paragraphs %4, earlier %5; mixed lines %6, earlier %7) %8%9\n")
                       .arg(file)
                       .arg(now.unitsWhole)
                       .arg(best.unitsWhole)
                       .arg(now.paragraphsWhole)
                       .arg(best.paragraphsWhole)
                       .arg(now.mixedLines)
                       .arg(best.mixedLines)
                       .arg(path, about);
    }
    if (!family.business) {
        const Score &a = scores[cells], &b = scores[sentences];
        if (now.behind(bestOf({a, b}))) {
            reading.worse = true;
            printed += QStringLiteral("read worse than the references: %1 (units %2, references "
                                      "%3 %4; paragraphs %5, references %6 %7; mixed lines %8, "
                                      "references %9 %10) %11%12\n")
                           .arg(file)
                           .arg(now.unitsWhole)
                           .arg(a.unitsWhole)
                           .arg(b.unitsWhole)
                           .arg(now.paragraphsWhole)
                           .arg(a.paragraphsWhole)
                           .arg(b.paragraphsWhole)
                           .arg(now.mixedLines)
                           .arg(a.mixedLines)
                           .arg(b.mixedLines)
                           .arg(path, about);
        }
    }
    if (!document.table && now.mixedLines > 0 && scores[own].mixedLines == 0) {
        reading.mixing = true;
        printed += QStringLiteral("mixing columns where pdftotext does not: %1 (mixed lines %2) "
                                  "%3%4\n")
                       .arg(file)
                       .arg(now.mixedLines)
                       .arg(path, about);
    }
    if (now.mixedLines > 0 || now.unitsWhole < scores[layout].unitsWhole ||
        (!document.table && now.paragraphsWhole < scores[own].paragraphsWhole))
        printed += QStringLiteral("short of poppler: %1 (units %2, layout %3; paragraphs %4, "
                                  "pdftotext %5; mixed lines %6)%7\n")
                       .arg(file)
                       .arg(now.unitsWhole)
                       .arg(scores[layout].unitsWhole)
                       .arg(now.paragraphsWhole)
                       .arg(scores[own].paragraphsWhole)
                       .arg(now.mixedLines)
                       .arg(about);
    return reading;
}

// The least thread CPU time of a few runs of `read`, each handed the page's words found
// beforehand; below 0 where the reader did not take them.
template <typename Read> double fastest(const poppler::page& page, int runs, Read read)
{
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < runs; ++r) {
        foundWords.clear();
        foundWords.push_back(page.text_list(0));
        const double start = threadSeconds();
        read();
        best = std::min(best, threadSeconds() - start);
        if (!foundWords.empty()) {
            foundWords.clear();
            return -1;
        }
    }
    return best;
}

// Times the extractor's reading order against the sentence reference's on dense pages of both
// shapes, each reading the same page with the same words; the larger of the two ratios, or
// below 0 where a page could not be made or read.
double timeDensePages(const QString& folder, int lines, int words)
{
    double worst = 0;
    for (const DenseShape shape : {DenseShape::lines, DenseShape::cells}) {
        const bool column = shape == DenseShape::lines;
        const QString path =
            QStringLiteral("%1/dense-%2.pdf").arg(folder, column ? u"lines" : u"cells");
        if (!writeDensePage(path, shape, lines, words))
            return -1;
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
        std::unique_ptr<poppler::page> page(document ? document->create_page(0) : nullptr);
        if (!page)
            return -1;
        const double start = threadSeconds();
        const std::size_t found = page->text_list(0).size();
        const double poppler = threadSeconds() - start;
        // Small pages are read a few times over, for the least time of each reader.
        const int runs = qint64(lines) * words > 50'000 ? 2 : 9;
        qsizetype oursLength = 0, referenceLength = 0;
        const double ours =
            fastest(*page, runs, [&] { oursLength = PdfReadingOrder::pageText(*page).size(); });
        const double reference = fastest(
            *page, runs, [&] { referenceLength = sentenceReference::pageText(*page).size(); });
        if (ours < 0 || reference < 0) {
            std::fprintf(stderr, "a reader did not take the words found beforehand\n");
            return -1;
        }
        const double ratio = ours / std::max(reference, 1e-6);
        std::printf("dense page, %s: %d lines of %d words, %zu words as poppler finds them in "
                    "%.2f s; read in %.3f s by the extractor, %.3f s by the sentence reference "
                    "(%lld and %lld characters), ratio %.2f\n",
                    column ? "one column" : "narrow cells", lines, words, found, poppler, ours,
                    reference, (long long)oursLength, (long long)referenceLength, ratio);
        worst = std::max(worst, ratio);
    }
    return worst;
}

// QUILLMERE_BENCH_WRITE_FLOOR=<folder>: writes the scores of every document by the earlier
// readers read with in this run to seed-<seed>.txt there, for bench/pdf-reading-order-floor to
// gather into the floor.
bool writeFloor(const QList<Document>& documents, const QList<Reading>& readings,
                const TypesetCache& cache, const Earlier& earlier, int seed)
{
    const QString folder = qEnvironmentVariable("QUILLMERE_BENCH_WRITE_FLOOR");
    if (folder.isEmpty())
        return true;
    const QString path = QStringLiteral("%1/seed-%2.txt").arg(folder).arg(seed);
    QList<qsizetype> read;
    QStringList names;
    for (qsizetype r = 0; r < earlier.names.size(); ++r) {
        if (earlier.reader(earlier.names[r])) {
            read << r;
            names << earlier.names[r];
        }
    }
    QString text = QStringLiteral("readers %1\n").arg(names.join(QLatin1Char(' ')));
    for (qsizetype i = 0; i < documents.size(); ++i) {
        text += floorKey(cache, documents[i]);
        for (const qsizetype r : std::as_const(read))
            text += QLatin1Char(' ') +
                    scoreText(readings[i].earlier[r], !documents[i].kindPage.kind.isEmpty());
        text += QLatin1Char('\n');
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "could not write the floor's scores to %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QList<const char*> numbers;
    QStringList picked;
    const char* composedCount = nullptr;
    const char* kindCount = nullptr;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--families") == 0 && a + 1 < argc)
            picked = QString::fromUtf8(argv[++a]).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (std::strcmp(argv[a], "--composed") == 0 && a + 1 < argc)
            composedCount = argv[++a];
        else if (std::strcmp(argv[a], "--kinds") == 0 && a + 1 < argc)
            kindCount = argv[++a];
        else
            numbers << argv[a];
    }
    const auto number = [&](qsizetype at, const char* name, int fallback) {
        return numbers.size() > at ? wholeNumber(numbers[at], name) : fallback;
    };
    const int tables = number(0, "tables", 40);
    const int pages = number(1, "prose pages", 40);
    const int seed = number(2, "seed", 1);
    const int perFamily = number(3, "documents per family", 24);
    const int denseLines = number(4, "dense lines", 300);
    const int denseWords = number(5, "dense words", 60);
    const int composedPages =
        composedCount ? wholeNumber(composedCount, "composed pages") : perFamily;
    const int kindPagesEach = kindCount ? wholeNumber(kindCount, "pages a kind") : 20;
    for (const QString& name : std::as_const(picked)) {
        const bool known =
            name == u"dense_pages" || std::any_of(std::begin(familyNames), std::end(familyNames),
                                                  [&](const FamilyName& family) {
                                                      return name == QLatin1String(family.name);
                                                  });
        if (!known) {
            std::fprintf(stderr, "no family is called %s\n", qPrintable(name));
            return 2;
        }
    }
    const auto wanted = [&](const char* name) {
        return picked.isEmpty() || picked.contains(QLatin1String(name));
    };
    for (const char* program : {"groff", "pdftotext", "pdflatex"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed%s\n", program,
                         std::strcmp(program, "pdflatex") == 0
                             ? " (scripts/bench installs LaTeX: texlive-latex-base, "
                               "texlive-fonts-recommended, texlive-lang-german, lmodern)"
                             : "");
            return 1;
        }
    }
    if (!run(systemPython, {QStringLiteral("-c"), QStringLiteral("import reportlab")})) {
        std::fprintf(stderr, "ReportLab is not installed (Debian's python3-reportlab)\n");
        return 1;
    }
    Earlier earlier;
    const QString floorPath =
        qEnvironmentVariableIsSet("QUILLMERE_BENCH_FLOOR")
            ? qEnvironmentVariable("QUILLMERE_BENCH_FLOOR")
            : QString::fromUtf8(QUILLMERE_BENCH_SOURCE_DIR "/pdf-reading-order-floor.txt");
    if (!earlier.floor.load(floorPath)) {
        std::fprintf(stderr, "%s is no floor of the reading order\n", qPrintable(floorPath));
        return 1;
    }
    bool named = false;
    earlier.readers = earlierReadersNamed(qEnvironmentVariable("QUILLMERE_BENCH_READERS"), &named);
    if (!named)
        return 2;
    earlier.names = earlier.floor.readers();
    for (const EarlierReader& reader : std::as_const(earlier.readers)) {
        if (!earlier.names.contains(reader.name))
            earlier.names << reader.name;
    }
    const int parallel = qEnvironmentVariableIsSet("QUILLMERE_BENCH_JOBS")
                             ? std::max(1, qEnvironmentVariableIntValue("QUILLMERE_BENCH_JOBS"))
                             : std::clamp(QThread::idealThreadCount(), 1, 4);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // QUILLMERE_BENCH_KEEP=1 keeps the generated documents to look at.
    folder.setAutoRemove(!qEnvironmentVariableIsSet("QUILLMERE_BENCH_KEEP"));
    // The plain tables and prose come first from the seed's one stream, as they always have, so
    // that their figures compare with earlier runs; their LaTeX documents and each further
    // family draw from streams of their own.
    Random random{std::uint32_t(seed)};
    QList<Document> all;
    for (int i = 0; i < tables; ++i)
        all << table(random, folder.path(), i, i % 2 == 0);
    for (int i = 0; i < pages; ++i)
        all << prose(random, folder.path(), i, i % 2 == 0);
    all << latexDocuments(Family::tables, (tables + 1) / 2, tables, seed, folder.path());
    all << latexDocuments(Family::prose, (pages + 1) / 2, pages, seed, folder.path());
    for (const FamilyName& family : familyNames) {
        if (family.business)
            all << businessPages(family.family,
                                 family.family == Family::composedPages ? composedPages : perFamily,
                                 seed, folder.path());
        else if (family.family != Family::tables && family.family != Family::prose)
            all << documentsOf(family.family, perFamily, seed, folder.path());
    }
    QList<Document> documents;
    for (const Document& document : std::as_const(all)) {
        if (wanted(familyNames[int(document.family)].name))
            documents << document;
    }
    QElapsedTimer timer;
    timer.start();
    const TypesetCache cache(qEnvironmentVariable("QUILLMERE_BENCH_CACHE"));
    int typeset = 0;
    if (!typesetAll(documents, cache, parallel, &typeset)) {
        std::fprintf(stderr, "the documents could not be typeset\n");
        return 1;
    }
    std::printf("seed %d: %d documents (%d typeset, %d kept from earlier runs) in %.1f s\n", seed,
                int(documents.size()), typeset, int(documents.size()) - typeset,
                timer.elapsed() / 1000.0);
    if (wanted(familyNames[int(Family::kinds)].name) && kindPagesEach > 0) {
        timer.restart();
        int made = 0;
        const QList<Document> kinds =
            kindPages(seed, kindPagesEach, folder.path(), cache, parallel, &made);
        documents << kinds;
        std::printf("seed %d: %d pages of %d kinds (%d kinds made, the others kept from earlier "
                    "runs) in %.1f s\n",
                    seed, int(kinds.size()), int(pageKinds().size()), made,
                    timer.elapsed() / 1000.0);
    }

    timer.restart();
    QList<Reading> readings(documents.size());
    runAll(documents.size(), parallel, [&](qsizetype i) {
        readings[i] = readDocument(documents[i], cache, earlier);
        return true;
    });
    // Per family and producer.
    Tally parts[std::size(familyNames)][producerCount];
    QList<Tally> alone(documents.size()); // each document's own
    double extractorSeconds = 0;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const Document& document = documents[i];
        const Reading& reading = readings[i];
        std::fputs(reading.printed.toUtf8().constData(), stdout);
        extractorSeconds += reading.extractorSeconds;
        Tally one;
        one.documents = 1;
        const KindPage& kind = document.kindPage;
        one.units = int(document.units.size() + document.blocks.size() + kind.rows.size());
        one.paragraphs = int(document.paragraphs.size() + kind.texts.size() + kind.blocks.size());
        one.worse = reading.worse;
        one.behind = reading.behind;
        one.unfloored = !reading.floored;
        one.mixing = reading.mixing;
        std::copy(std::begin(reading.scores), std::end(reading.scores), one.scores);
        one.earlier = reading.earlier;
        parts[int(document.family)][int(document.producer)].add(one);
        alone[i] = one;
    }
    // The composed pages' groups: each producer, then each kind in the order the composer
    // lists them.
    QList<std::pair<QString, Tally>> composed;
    for (int p = 0; p < producerCount; ++p)
        composed.append({producerName(Producer(p)), Tally()});
    for (const char* kind : composedKinds)
        composed.append({QLatin1String(kind), Tally()});
    for (qsizetype i = 0; i < documents.size(); ++i) {
        if (documents[i].family != Family::composedPages)
            continue;
        for (auto& [group, tally] : composed) {
            if (group == producerName(documents[i].producer) || documents[i].kinds.contains(group))
                tally.add(alone[i]);
        }
    }
    composed.removeIf([](const auto& group) { return group.second.documents == 0; });
    // The pages of the kinds made by other hands, by kind.
    QList<std::pair<QString, Tally>> byKind;
    for (const QString& kind : pageKinds())
        byKind.append({kind, Tally()});
    for (qsizetype i = 0; i < documents.size(); ++i) {
        for (auto& [kind, tally] : byKind) {
            if (kind == documents[i].kindPage.kind)
                tally.add(alone[i]);
        }
    }
    byKind.removeIf([](const auto& group) { return group.second.documents == 0; });
    Tally tallies[std::size(familyNames)];
    for (std::size_t f = 0; f < std::size(familyNames); ++f) {
        for (const Tally& part : parts[f])
            tallies[f].add(part);
    }
    // Every family, then each producer's part of it.
    QString names;
    for (const QString& name : std::as_const(earlier.names))
        names += QLatin1Char(' ') + name.left(5);
    std::printf("\n%-22s %4s %5s %-10s units whole: ext cell sent%s lay own   paragraphs: ext "
                "cell sent%s own   mixed: ext cell sent%s lay own   worse behind mixing\n",
                "", "docs", "count", "of", qPrintable(names), qPrintable(names), qPrintable(names));
    for (const FamilyName& family : familyNames) {
        const Tally& tally = tallies[int(family.family)];
        if (tally.documents == 0)
            continue;
        printTally(family.name, tally, family.unit, earlier.names.size());
        for (int p = 0; p < producerCount; ++p) {
            const Tally& part = parts[int(family.family)][p];
            if (part.documents > 0 && part.documents < tally.documents)
                printTally(qPrintable(QStringLiteral("  ") + producerName(Producer(p))), part,
                           family.unit, earlier.names.size());
        }
    }
    std::printf("(worse: documents read worse than the better of the cell and sentence "
                "references; behind: documents read worse than the better of the earlier readers "
                "of the floor, for pages other than business pages 53446fe's; mixing: "
                "documents with a line mixing columns where pdftotext has none)\n");
    for (const FamilyName& family : familyNames) {
        if (tallies[int(family.family)].documents > 0)
            printTotals("TOTALS", family.name, family, tallies[int(family.family)], earlier.names);
    }
    // The composed pages by producer and by kind, a page counted under every kind it has.
    if (tallies[int(Family::composedPages)].documents > 0) {
        const FamilyName& family = familyNames[int(Family::composedPages)];
        std::printf("\ncomposed pages by producer and by kind (a page under each kind it has):\n");
        for (const auto& [group, tally] : composed) {
            printTally(qPrintable(QStringLiteral("  ") + group), tally, family.unit,
                       earlier.names.size());
            printTotals("COMPOSED", qPrintable(group), family, tally, earlier.names);
        }
    }
    // The kinds' pages by kind, each a line of totals as a family has.
    if (!byKind.isEmpty()) {
        const FamilyName& family = familyNames[int(Family::kinds)];
        std::printf("\npages of kinds made by other hands, by kind (units: rows kept; "
                    "paragraphs: texts and blocks whole; mixed: lines holding two blocks):\n");
        for (const auto& [kind, tally] : byKind) {
            printTally(qPrintable(QStringLiteral("  ") + kind), tally, family.unit,
                       earlier.names.size());
            printTotals("TOTALS", qPrintable(QStringLiteral("kind_") + kind), family, tally,
                        earlier.names);
        }
    }
    if (!writeFloor(documents, readings, cache, earlier, seed))
        return 1;
    std::printf("extractor: %.2f s for %d documents; all readers %.1f s\n", extractorSeconds,
                int(documents.size()), timer.elapsed() / 1000.0);
    double denseRatio = -1;
    if (picked.isEmpty() || picked.contains(QStringLiteral("dense_pages"))) {
        denseRatio = timeDensePages(folder.path(), denseLines, denseWords);
        if (denseRatio < 0) {
            std::fprintf(stderr, "the dense pages could not be made or read\n");
            return 1;
        }
    }

    // The plain tables' and prose's lines as they were, then each family's own.
    const Tally& plainTables = tallies[int(Family::tables)];
    if (plainTables.documents > 0)
        result("table_rows_vs_pdftotext_layout", unitsVsLayout(plainTables), Goal::atLeast, 0.95,
               "ratio");
    int unfloored = 0;
    for (const FamilyName& family : familyNames) {
        const Tally& tally = tallies[int(family.family)];
        if (tally.documents == 0)
            continue;
        const std::string name = family.name;
        unfloored += tally.unfloored;
        // The kinds are held by kind, below.
        if (family.family == Family::kinds)
            continue;
        if (family.prose) {
            result(name + "_lines_mixing_columns", tally.scores[ours].mixedLines, Goal::atMost, 0,
                   "lines");
            result(name + "_paragraphs_whole_beyond_pdftotext",
                   tally.scores[ours].paragraphsWhole - tally.scores[own].paragraphsWhole,
                   Goal::atLeast, 0, "paragraphs");
            result(name + "_documents_mixing_columns_where_pdftotext_does_not", tally.mixing,
                   Goal::atMost, 0, "documents");
        } else if (&tally != &plainTables) {
            result(name + "_" + family.unit + "_vs_pdftotext_layout", unitsVsLayout(tally),
                   Goal::atLeast, 0.95, "ratio");
        }
        if (!family.business)
            result(name + "_documents_read_worse_than_references", tally.worse, Goal::atMost, 0,
                   "documents");
        result(name + "_documents_read_worse_than_earlier_readers", tally.behind, Goal::atMost, 0,
               "documents");
    }
    // A kind may have one page in 50 behind the earlier readers, and no page may lose a word.
    for (const auto& [kind, tally] : byKind)
        result("kind_" + kind.toStdString() + "_share_read_worse_than_earlier_readers",
               double(tally.behind) / tally.documents, Goal::atMost, 0.02, "ratio");
    if (!byKind.isEmpty())
        result("kinds_words_lost_against_pdftotext",
               tallies[int(Family::kinds)].scores[ours].wordsLost, Goal::atMost, 0, "words");
    // A document the floor does not hold was held to no earlier reader.
    result("documents_without_floor", unfloored, Goal::atMost, 0, "documents");
    if (denseRatio >= 0)
        result("dense_pages_time_vs_sentence_reference", denseRatio, Goal::atMost, 1.2, "ratio");
    return 0;
}
