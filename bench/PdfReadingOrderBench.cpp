// Reads generated PDFs the way a new user's documents come: tables typeset by groff/tbl and by
// WeasyPrint (two to four columns, cells of one to six words in any case, with and without a
// price column, boxed and not, between two paragraphs), and prose set in two and three columns
// (groff -ms and WeasyPrint, English and German, with space between paragraphs and without, left
// and justified, under a full-width title, with headings). Every document is made afresh from
// the seed on each run.
//
// Each document is read by the extractor, by the extractor's reading order as it stood before
// tables and prose columns were told apart by their rows and sentences (the reference), and by
// poppler's own pdftotext, with -layout and without. Prints, per class:
//   tables: the rows read whole on one line, against what pdftotext -layout keeps;
//   prose:  the paragraphs read whole, against pdftotext's own order, and the lines that mix two
//           columns (a line that is no piece of the document's text);
// and the documents the extractor reads worse than the reference does.
//
//   bench_PdfReadingOrderBench [tables] [prose pages] [seed]
//
// Defaults: 40 tables, 40 prose pages, seed 1. QUILLMERE_BENCH_SHOW_MIXED=<reader> (extractor,
// reference, layout or pdftotext) prints the lines of that reader that mix two columns;
// QUILLMERE_BENCH_KEEP=1 keeps the generated documents (their folder is in those lines).
//
// Needs groff (with tbl), WeasyPrint and pdftotext.

#include "knowledge/documents/DocumentTextExtractor.h"

#include "BenchArguments.h"
#include "BenchResult.h"
#include "PdfReadingOrderReference.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

const char* const englishSentences[] = {
    "The kickoff call sets the goals of the rollout and names the people who take part.",
    "Most teams finish the setup within three days of signing.",
    "The account manager walks the customer through the first week.",
    "Pricing questions go to the sales team before the offer is sent.",
    "A discount applies when the customer signs for two years or more.",
    "Support is included in every plan we sell.",
    "Tickets are answered within one working day.",
    "Urgent problems reach an engineer within four hours, even at night.",
    "Customers on the enterprise plan have a named contact who knows their history.",
    "Training takes place online and lasts about an hour.",
    "Each session covers one part of the product, from recording a call to searching notes.",
    "Recordings of the sessions stay available for a whole year.",
    "Renewal reminders go out sixty days before the contract ends.",
    "A customer who leaves keeps access to their data for thirty days.",
    "The summary of each call lists the open questions and the next steps.",
    "Notes written during the call are kept next to the transcript.",
    "Nothing leaves the computer unless the user sends it somewhere.",
    "The assistant answers questions from the documents the user added.",
    "Price lists and product sheets are the documents people add first.",
    "A new folder can be connected at any time from the settings.",
    "Changed files are read again when the app starts.",
    "Large documents take a minute or two to index on an older laptop.",
    "The transcript marks who spoke and when each turn began.",
    "Calls in German and English are transcribed in their own language.",
    "Sales managers like to review the deal notes on Friday afternoon.",
    "The first review takes place two weeks after the kickoff call.",
    "Questions about invoices are answered by the billing team in Dublin.",
    "Every plan can be cancelled at the end of a month.",
    "The microphone level is shown while a call is being recorded.",
    "Action items are sent to the calendar with one click.",
    "The search finds a phrase even when the call used other words for it.",
    "Older recordings are removed after the period the user chose.",
    "Teams of more than fifty people get a second contact for support.",
    "The offer stands until the end of the fiscal year.",
    "Onboarding material is available in four languages.",
    "A trial lasts fourteen days and needs no credit card.",
    "Customers in schools and universities pay half the usual price.",
    "The roadmap is shared with customers twice a year.",
    "Feedback from calls helps the product team decide what comes next.",
    "Security reviews are welcome and usually take about a week.",
    "Meetings that were not recorded can still get notes and a summary.",
    "The weekly report shows how much of each call the seller spoke.",
};

const char* const germanSentences[] = {
    "Das Auftaktgespräch legt die Ziele der Einführung fest und nennt die Beteiligten.",
    "Die meisten Teams schließen die Einrichtung innerhalb von drei Tagen ab.",
    "Der Kundenbetreuer begleitet den Kunden durch die erste Woche.",
    "Fragen zu Preisen gehen an das Vertriebsteam, bevor das Angebot verschickt wird.",
    "Ein Rabatt gilt, wenn der Kunde für zwei Jahre oder länger unterschreibt.",
    "Der Support ist in jedem Tarif enthalten.",
    "Anfragen werden innerhalb eines Arbeitstages beantwortet.",
    "Dringende Probleme erreichen innerhalb von vier Stunden einen Techniker.",
    "Kunden im Unternehmenstarif haben einen festen Ansprechpartner.",
    "Die Schulungen finden online statt und dauern etwa eine Stunde.",
    "Jede Sitzung behandelt einen Teil des Produkts, von der Aufnahme bis zur Suche.",
    "Aufzeichnungen der Sitzungen bleiben ein ganzes Jahr lang verfügbar.",
    "Erinnerungen an die Verlängerung gehen sechzig Tage vor Vertragsende hinaus.",
    "Wer kündigt, behält dreißig Tage lang Zugriff auf seine Daten.",
    "Die Zusammenfassung jedes Gesprächs nennt offene Fragen und nächste Schritte.",
    "Notizen aus dem Gespräch werden neben dem Protokoll gespeichert.",
    "Nichts verlässt den Rechner, solange der Nutzer es nicht selbst verschickt.",
    "Der Assistent beantwortet Fragen aus den Dokumenten des Nutzers.",
    "Preislisten und Produktblätter werden meist zuerst hinzugefügt.",
    "Ein neuer Ordner lässt sich jederzeit in den Einstellungen verbinden.",
    "Geänderte Dateien werden beim Start der Anwendung neu gelesen.",
    "Große Dokumente brauchen auf einem älteren Laptop ein bis zwei Minuten.",
    "Das Protokoll zeigt, wer gesprochen hat und wann jeder Beitrag begann.",
    "Gespräche auf Deutsch und Englisch werden in ihrer eigenen Sprache erfasst.",
    "Vertriebsleiter sehen sich die Notizen zum Abschluss gern am Freitag an.",
    "Die erste Überprüfung findet zwei Wochen nach dem Auftakt statt.",
    "Fragen zu Rechnungen beantwortet die Buchhaltung in Hamburg.",
    "Jeder Tarif kann zum Monatsende gekündigt werden.",
    "Der Pegel des Mikrofons wird während der Aufnahme angezeigt.",
    "Aufgaben landen mit einem Klick im Kalender.",
    "Die Suche findet einen Satz auch dann, wenn im Gespräch andere Worte fielen.",
    "Ältere Aufnahmen werden nach der gewählten Frist gelöscht.",
    "Teams mit mehr als fünfzig Personen bekommen einen zweiten Ansprechpartner.",
    "Das Angebot gilt bis zum Ende des Geschäftsjahres.",
    "Unterlagen zur Einführung gibt es in vier Sprachen.",
    "Eine Testphase dauert vierzehn Tage und braucht keine Kreditkarte.",
    "Schulen und Hochschulen zahlen die Hälfte des üblichen Preises.",
    "Die Planung für das Produkt wird zweimal im Jahr mit den Kunden geteilt.",
    "Rückmeldungen aus Gesprächen helfen bei der Entscheidung über neue Funktionen.",
    "Sicherheitsprüfungen sind willkommen und dauern meist etwa eine Woche.",
    "Auch Besprechungen ohne Aufnahme bekommen Notizen und eine Zusammenfassung.",
    "Der Wochenbericht zeigt, wie viel der Verkäufer in jedem Gespräch sprach.",
};

const char* const englishHeadings[] = {"Getting started", "Support",          "Pricing",
                                       "Training",        "Renewals",         "Your data",
                                       "Calls and notes", "Connected folders"};
const char* const germanHeadings[] = {"Erste Schritte", "Support",          "Preise",
                                      "Schulungen",     "Verlängerung",     "Ihre Daten",
                                      "Gespräche",      "Verbundene Ordner"};

const char* const cellWords[] = {
    "basic",  "support", "plan",    "email",    "phone",    "working", "days",    "team",
    "school", "campus",  "within",  "three",    "hours",    "named",   "contact", "person",
    "weekly", "review",  "seats",   "monthly",  "licence",  "setup",   "fee",     "training",
    "online", "session", "renewal", "reminder", "offer",    "export",  "notes",   "summary",
    "large",  "small",   "company", "urgent",   "tickets",  "answers", "reports", "calendar",
    "access", "data",    "Tarif",   "Schulung", "Anfragen", "Woche",   "Kunden",  "Preis",
};

using Random = std::mt19937;

int between(Random& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

bool chance(Random& random)
{
    return between(random, 0, 1) == 1;
}

// A document as generated, with the pieces of text that a reading has to keep whole.
struct Document
{
    QString name;
    bool table = false;
    QList<QStringList> rows; // each table row's cells
    QStringList paragraphs;  // paragraphs (and around a table, its intro and outro)
    QStringList pieces;      // title, headings and paragraphs in order
};

QString cellText(Random& random, int words, int casing)
{
    QStringList chosen;
    for (int w = 0; w < words; ++w)
        chosen << QString::fromUtf8(cellWords[between(random, 0, std::size(cellWords) - 1)]);
    QString text = chosen.join(QLatin1Char(' '));
    if (casing == 1 || (casing == 2 && chance(random)))
        text[0] = text[0].toUpper();
    return text;
}

QString price(Random& random)
{
    return QStringLiteral("%1 EUR").arg(between(random, 3, 250));
}

// Sentences of one language drawn without repeating, so that a paragraph occurs once.
class SentenceSource
{
public:
    SentenceSource(Random& random, bool german)
    {
        if (german) {
            for (const char* s : germanSentences)
                sentences_ << QString::fromUtf8(s);
        } else {
            for (const char* s : englishSentences)
                sentences_ << QString::fromUtf8(s);
        }
        std::shuffle(sentences_.begin(), sentences_.end(), random);
    }
    bool empty() const { return next_ >= sentences_.size(); }
    QString take() { return sentences_[next_++]; }

private:
    QStringList sentences_;
    qsizetype next_ = 0;
};

QString paragraph(SentenceSource& source, int sentences)
{
    QStringList chosen;
    for (int s = 0; s < sentences && !source.empty(); ++s)
        chosen << source.take();
    return chosen.join(QLatin1Char(' '));
}

QString html(const QString& text)
{
    return text.toHtmlEscaped();
}

bool writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text.toUtf8()) >= 0;
}

// A table between two paragraphs, as groff/tbl source or as HTML.
Document table(Random& random, const QString& folder, int index, bool groff)
{
    Document document;
    document.table = true;
    document.name = QStringLiteral("%1/table-%2-%3")
                        .arg(folder)
                        .arg(index)
                        .arg(groff ? u"groff" : u"weasyprint");
    const int columns = between(random, 2, 4);
    const int rows = between(random, 2, 7);
    const bool priced = chance(random);
    const bool boxed = chance(random);
    const int casing = between(random, 0, 2); // small, capitals, either
    // groff sets every cell on one line: wide rows run off the page, as no one would print them.
    const int maxWords = groff ? std::max(1, std::min(6, 13 / columns)) : 6;
    QStringList header;
    for (int c = 0; c < columns; ++c)
        header << cellText(random, between(random, 1, 2), 1);
    document.rows << header;
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            if (priced && c == columns - 1)
                cells << price(random);
            else
                cells << cellText(random, between(random, 1, maxWords), casing);
        }
        document.rows << cells;
    }
    SentenceSource sentences(random, false);
    const QString heading = QString::fromUtf8(englishHeadings[between(random, 0, 7)]);
    const QString intro = paragraph(sentences, between(random, 1, 3));
    const QString outro = paragraph(sentences, between(random, 1, 3));
    document.paragraphs << intro << outro;
    document.pieces << heading << intro << outro;
    if (groff) {
        QString source = QStringLiteral(".ds CH\n.SH\n%1\n.LP\n%2\n.TS\n").arg(heading, intro);
        if (boxed)
            source +=
                between(random, 0, 1) ? QStringLiteral("box;\n") : QStringLiteral("allbox;\n");
        QStringList formats;
        for (int c = 0; c < columns; ++c)
            formats << (priced && c == columns - 1 ? QStringLiteral("n") : QStringLiteral("l"));
        source += formats.join(QLatin1Char(' ')) + QStringLiteral(".\n");
        for (const QStringList& cells : std::as_const(document.rows))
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
        QString body =
            QStringLiteral("<h2>%1</h2>\n<p>%2</p>\n<table>\n").arg(html(heading), html(intro));
        for (qsizetype r = 0; r < document.rows.size(); ++r) {
            const QString cell = r == 0 ? QStringLiteral("th") : QStringLiteral("td");
            body += QStringLiteral("<tr>");
            for (const QString& text : std::as_const(document.rows[r]))
                body += QStringLiteral("<%1>%2</%1>").arg(cell, html(text));
            body += QStringLiteral("</tr>\n");
        }
        body += QStringLiteral("</table>\n<p>%1</p>\n").arg(html(outro));
        writeFile(document.name + QStringLiteral(".html"),
                  QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                                 "<style>%1</style></head>\n<body>\n%2</body></html>\n")
                      .arg(css, body));
    }
    return document;
}

// Prose in columns under a full-width title, with a heading before some paragraphs.
Document prose(Random& random, const QString& folder, int index, bool groff)
{
    Document document;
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

bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
         const QString& input = {})
{
    QProcess process;
    if (!input.isEmpty())
        process.setStandardInputFile(input);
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

bool typesetGroff(const Document& document)
{
    const bool german = QFile::exists(document.name + QStringLiteral(".de.ms"));
    const QString source =
        document.name + (german ? QStringLiteral(".de.ms") : QStringLiteral(".ms"));
    QStringList arguments{QStringLiteral("-k"), QStringLiteral("-t")};
    if (german)
        arguments << QStringLiteral("-mde");
    arguments << QStringLiteral("-ms") << QStringLiteral("-Tpdf") << source;
    QByteArray pdf;
    if (!run(QStringLiteral("groff"), arguments, &pdf))
        return false;
    QFile file(document.name + QStringLiteral(".pdf"));
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

// WeasyPrint's program is a Python script: one interpreter renders every page, which saves
// a second of start-up each.
bool typesetWeasyPrint(const QList<Document>& documents)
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
    arguments << QStringLiteral("-c")
              << QStringLiteral("import sys, logging, weasyprint\n"
                                "logging.getLogger('weasyprint').setLevel(logging.ERROR)\n"
                                "for name in sys.argv[1:]:\n"
                                "    weasyprint.HTML(name + '.html').write_pdf(name + '.pdf')\n");
    for (const Document& document : documents)
        arguments << document.name;
    return run(interpreter[0], arguments);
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

QString referenceReading(const QString& path)
{
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    QString text;
    for (int index = 0; document && index < document->pages(); ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (page)
            text += reference::pageText(*page) + QStringLiteral("\n\n");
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

// The text of one reading, scored against its document.
struct Score
{
    int rowsWhole = 0;
    int paragraphsWhole = 0;
    int mixedLines = 0;
};

const char* showing = "";
Score score(const Document& document, const QString& read)
{
    Score score;
    const QString text = withoutLigatures(read);
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines << line.simplified();
    for (const QStringList& cells : document.rows) {
        const QString row = cells.join(QLatin1Char(' '));
        score.rowsWhole += std::any_of(lines.begin(), lines.end(),
                                       [&](const QString& line) { return line.contains(row); });
    }
    // A word broken at a line's end reads whole; the generated text has no hyphen of its own.
    static const QRegularExpression broken(QStringLiteral("(\\p{L})[-\u2010]\\s*\\n\\s*(\\p{L})"));
    const QString flowing = QString(text).replace(broken, QStringLiteral("\\1\\2")).simplified();
    for (const QString& paragraph : document.paragraphs)
        score.paragraphsWhole += flowing.contains(paragraph);
    if (!document.table) {
        const QString whole = document.pieces.join(QLatin1Char(' '));
        for (QString line : std::as_const(lines)) {
            if (line.endsWith(QLatin1Char('-')) || line.endsWith(QChar(0x2010)))
                line.chop(1);
            if (!line.isEmpty() && !whole.contains(line)) {
                ++score.mixedLines;
                if (qEnvironmentVariable("QUILLMERE_BENCH_SHOW_MIXED") == QLatin1String(showing))
                    std::printf("MIX %s: %s\n", qPrintable(document.name), qPrintable(line));
            }
        }
    }
    return score;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int tables = argc > 1 ? wholeNumber(argv[1], "tables") : 40;
    const int pages = argc > 2 ? wholeNumber(argv[2], "prose pages") : 40;
    const int seed = argc > 3 ? wholeNumber(argv[3], "seed") : 1;
    for (const char* program : {"groff", "pdftotext"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
            std::fprintf(stderr, "%s is not installed\n", program);
            return 1;
        }
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // QUILLMERE_BENCH_KEEP=1 keeps the generated documents to look at.
    folder.setAutoRemove(!qEnvironmentVariableIsSet("QUILLMERE_BENCH_KEEP"));
    Random random{std::uint32_t(seed)};
    QList<Document> documents;
    for (int i = 0; i < tables; ++i)
        documents << table(random, folder.path(), i, i % 2 == 0);
    for (int i = 0; i < pages; ++i)
        documents << prose(random, folder.path(), i, i % 2 == 0);
    QElapsedTimer timer;
    timer.start();
    QList<Document> weasy;
    for (const Document& document : std::as_const(documents)) {
        if (document.name.endsWith(u"groff")) {
            if (!typesetGroff(document))
                return 1;
        } else {
            weasy << document;
        }
    }
    if (!typesetWeasyPrint(weasy)) {
        std::fprintf(stderr, "WeasyPrint could not typeset the documents\n");
        return 1;
    }
    std::printf("seed %d: %d tables and %d prose pages typeset in %.1f s\n", seed, tables, pages,
                timer.elapsed() / 1000.0);

    enum Reader { ours, before, layout, own, readers };
    const char* const names[] = {"extractor", "reference", "pdftotext-layout", "pdftotext"};
    Score tableTotal[readers], proseTotal[readers];
    int rows = 0, paragraphs = 0, worse = 0;
    double extractorSeconds = 0;
    for (const Document& document : std::as_const(documents)) {
        const QString path = document.name + QStringLiteral(".pdf");
        timer.restart();
        const QString read = extractor(path);
        extractorSeconds += timer.nsecsElapsed() / 1e9;
        Score scores[readers];
        showing = "extractor";
        scores[ours] = score(document, read);
        showing = "reference";
        scores[before] = score(document, referenceReading(path));
        showing = "layout";
        scores[layout] = score(document, pdftotext(path, true));
        showing = "pdftotext";
        scores[own] = score(document, pdftotext(path, false));
        Score* total = document.table ? tableTotal : proseTotal;
        for (int r = 0; r < readers; ++r) {
            total[r].rowsWhole += scores[r].rowsWhole;
            total[r].paragraphsWhole += scores[r].paragraphsWhole;
            total[r].mixedLines += scores[r].mixedLines;
        }
        rows += int(document.rows.size());
        paragraphs += document.table ? 0 : int(document.paragraphs.size());
        const Score& now = scores[ours];
        const Score& then = scores[before];
        if (now.rowsWhole < then.rowsWhole || now.paragraphsWhole < then.paragraphsWhole ||
            now.mixedLines > then.mixedLines) {
            ++worse;
            std::printf("read worse than the reference: %s (rows %d/%d, paragraphs %d/%d, mixed "
                        "lines %d/%d)\n",
                        qPrintable(QFileInfo(path).fileName()), now.rowsWhole, then.rowsWhole,
                        now.paragraphsWhole, then.paragraphsWhole, now.mixedLines, then.mixedLines);
        }
        if (now.mixedLines > 0 || now.rowsWhole < scores[layout].rowsWhole ||
            (!document.table && now.paragraphsWhole < scores[own].paragraphsWhole))
            std::printf("short of poppler: %s (rows %d, layout %d; paragraphs %d, pdftotext %d; "
                        "mixed lines %d)\n",
                        qPrintable(QFileInfo(path).fileName()), now.rowsWhole,
                        scores[layout].rowsWhole, now.paragraphsWhole, scores[own].paragraphsWhole,
                        now.mixedLines);
    }
    std::printf("tables: %d rows; prose: %d paragraphs\n", rows, paragraphs);
    for (int r = 0; r < readers; ++r) {
        std::printf("%-17s table rows on one line %4d   prose paragraphs whole %4d   lines mixing "
                    "columns %4d\n",
                    names[r], tableTotal[r].rowsWhole, proseTotal[r].paragraphsWhole,
                    proseTotal[r].mixedLines);
    }
    std::printf("extractor: %.2f s for %d documents\n", extractorSeconds, tables + pages);
    const double layoutRows = std::max(1, tableTotal[layout].rowsWhole);
    result("table_rows_vs_pdftotext_layout", tableTotal[ours].rowsWhole / layoutRows, Goal::atLeast,
           0.95, "ratio");
    result("prose_lines_mixing_columns", proseTotal[ours].mixedLines, Goal::atMost, 0, "lines");
    result("prose_paragraphs_whole_beyond_pdftotext",
           proseTotal[ours].paragraphsWhole - proseTotal[own].paragraphsWhole, Goal::atLeast, 0,
           "paragraphs");
    result("documents_read_worse_than_reference", worse, Goal::atMost, 0, "documents");
    return 0;
}
