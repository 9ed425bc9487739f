#pragma once

// What the PDF reading-order benchmark generates its documents from: the words it draws on, the
// seeded draws, and a document as generated with the pieces of text a reading has to keep whole.

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <random>
#include <span>

namespace quillmere::bench::pdf {

inline const char* const englishSentences[] = {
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

inline const char* const germanSentences[] = {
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

// Sentences short enough to stand as a paragraph of one line in a narrow column.
inline const char* const englishShortSentences[] = {
    "Doors open at nine.",         "Coffee is served all day.",  "Parking is free.",
    "Bring your questions.",       "Every seat is covered.",     "Ask us for a survey.",
    "The first talk starts soon.", "Support stays included.",    "Training is online.",
    "Prices are per unit.",        "Delivery takes two days.",   "Returns are free.",
    "Call us at any time.",        "Your data stays with you.",  "Seats can be added later.",
    "The trial needs no card.",    "Notes are kept for a year.", "Every plan includes updates.",
    "Schools pay half the price.", "We answer within a day.",
};
inline const char* const germanShortSentences[] = {
    "Einlass ist ab neun Uhr.",
    "Kaffee gibt es den ganzen Tag.",
    "Parken ist kostenlos.",
    "Bringen Sie Ihre Fragen mit.",
    "Jeder Platz wird erfasst.",
    "Fragen Sie nach einer Beratung.",
    "Der erste Vortrag beginnt bald.",
    "Der Support ist inbegriffen.",
    "Die Schulung findet online statt.",
    "Preise gelten pro Stück.",
    "Die Lieferung dauert zwei Tage.",
    "Rücksendungen sind kostenlos.",
    "Rufen Sie uns jederzeit an.",
    "Ihre Daten bleiben bei Ihnen.",
    "Plätze lassen sich nachbuchen.",
    "Die Testphase ist kostenlos.",
    "Notizen bleiben ein Jahr.",
    "Jeder Tarif enthält Updates.",
    "Schulen zahlen die Hälfte.",
    "Wir antworten binnen eines Tages.",
};

inline const char* const englishHeadings[] = {"Getting started", "Support",          "Pricing",
                                              "Training",        "Renewals",         "Your data",
                                              "Calls and notes", "Connected folders"};
inline const char* const germanHeadings[] = {"Erste Schritte", "Support",          "Preise",
                                             "Schulungen",     "Verlängerung",     "Ihre Daten",
                                             "Gespräche",      "Verbundene Ordner"};

inline const char* const cellWords[] = {
    "basic",  "support", "plan",    "email",    "phone",    "working", "days",    "team",
    "school", "campus",  "within",  "three",    "hours",    "named",   "contact", "person",
    "weekly", "review",  "seats",   "monthly",  "licence",  "setup",   "fee",     "training",
    "online", "session", "renewal", "reminder", "offer",    "export",  "notes",   "summary",
    "large",  "small",   "company", "urgent",   "tickets",  "answers", "reports", "calendar",
    "access", "data",    "Tarif",   "Schulung", "Anfragen", "Woche",   "Kunden",  "Preis",
};

using Random = std::mt19937;

inline int between(Random& random, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}

inline bool chance(Random& random)
{
    return between(random, 0, 1) == 1;
}

// The kinds of document generated, each scored on its own.
enum class Family {
    tables,             // groff/tbl and WeasyPrint tables of short cells
    prose,              // groff -ms and WeasyPrint prose columns
    abbreviationTables, // tables with abbreviations, questions or sentences in their cells
    questionTables,     // Question | Answer tables
    forms,              // label: value forms, two pairs a row
    glossaries,         // terms hanging before their definitions
    reportlabTables,    // ReportLab's tables of short cells
    reportlabProse,     // ReportLab's prose columns
    shortProse,         // short pages of prose in two to four columns: flyers, slides, last pages
    priceLists,         // plain tables of phrases of like widths: item, product, description, price
    sideNotes,          // a manual's paragraphs with notes in the margin beside some of them
    invoices,           // a sender beside a number and date block, a bill-to address, the items
    quotes,             // a table of two to four columns with a short line or two by it
    orderForms,         // fields two pairs a row, then a sentence and a list
    labelSheets,     // data sheets and résumés: labels whose values run over one to three lines
    letters,         // an address beside a date and reference block, a salutation, paragraphs
    statements,      // an address beside a statement block, dated rows whose dates may wrap
    repeatedPhrases, // tables with one phrase repeated down a column
    greetingQuotes,  // a greeting of two lines above a quote's table, sentences below it
    repeatedItems,   // invoices billing one item on several rows
    records,         // labels set right or left beside their values
    labelValues,     // labels beside values of one to three lines
    contracts,       // numbered clauses, each number before its clause
    composedPages,   // pages drawn from parts at random: tables, blocks, entries, prose
    kinds,           // pages of kinds made by other hands (PdfReadingOrderKinds.h)
};

enum class Producer { groff, weasyprint, reportlab, latex };
inline constexpr int producerCount = 4;
// The families made before LaTeX was a producer take the first three in turn.
inline constexpr int producersBeforeLatex = 3;

// A page of the kinds made by other hands, with what its JSON says must read whole: rows whose
// cells come out in order on one line, texts whole, and blocks whole with no line holding words
// of two of them.
struct KindPage
{
    QString kind; // empty: no such page
    QString key;  // its key in the typeset cache and the floor
    QList<QStringList> rows;
    QStringList texts;
    QList<QStringList> blocks;
};

// A document as generated, with the pieces of text that a reading has to keep whole.
//
// What a reading keeps: a table's rows (cells joined by a space, empty ones left out), a form's
// pairs and a label with its whole value (the value's lines joined by a space) each on one line
// that holds no other row's unit; a glossary's terms each followed by its definition, lines read
// as running on (a definition fills lines of its own); a block of lines that stand together (an
// address, a sender, a number and date block, the short lines by a table, closing lines) where
// its lines come one after another in the reading, each a line of its own with nothing else on
// it, blank lines between them allowed, so that a block woven with another or broken by
// another's lines is lost; and paragraphs whole. A line of a reading that is no piece of the
// document's text mixes two columns; on a business page (`piecesApart`) a line mixes two pieces
// unless it lies within one of them (a row, a label with its value, a block's line, a paragraph).
struct Document
{
    QString name;
    Family family = Family::tables;
    Producer producer = Producer::groff;
    bool table = false; // scored by its units, not by lines mixing columns (but see piecesApart)
    QStringList units;
    bool unitsRunOn = false;
    // The row each unit stands in, where a row holds more than one (a form's two pairs); a line
    // that holds whole units of two rows keeps neither. Empty: a row each.
    QList<int> unitRows;
    QList<QStringList> blocks; // each block's lines, in order
    QStringList paragraphs;    // paragraphs (and around a table, its intro and outro)
    // The paragraphs count only where they come in their order (beside side notes, which may
    // stand anywhere but must not move the body's paragraphs).
    bool ordered = false;
    QStringList pieces; // title, headings, paragraphs (and notes) in order; rows and block lines
    bool piecesApart = false;
    QString pdf; // where its PDF is, once typeset
    // A composed page: what it was made of, in a few words, and the kinds it is counted under,
    // so that the pages that read worse can be told apart by the part that reads worse.
    QString composition;
    QStringList kinds;
    KindPage kindPage;
};

inline QString cellText(Random& random, int words, int casing)
{
    QStringList chosen;
    for (int w = 0; w < words; ++w)
        chosen << QString::fromUtf8(cellWords[between(random, 0, std::size(cellWords) - 1)]);
    QString text = chosen.join(QLatin1Char(' '));
    if (casing == 1 || (casing == 2 && chance(random)))
        text[0] = text[0].toUpper();
    return text;
}

inline QString price(Random& random)
{
    return QStringLiteral("%1 EUR").arg(between(random, 3, 250));
}

// Sentences of one language drawn without repeating, so that a paragraph occurs once.
class SentenceSource
{
public:
    SentenceSource(Random& random, bool german)
        : SentenceSource(random, german ? std::span<const char* const>(germanSentences)
                                        : std::span<const char* const>(englishSentences))
    {}
    SentenceSource(Random& random, std::span<const char* const> sentences)
    {
        for (const char* s : sentences)
            sentences_ << QString::fromUtf8(s);
        std::shuffle(sentences_.begin(), sentences_.end(), random);
    }
    bool empty() const { return next_ >= sentences_.size(); }
    QString take() { return sentences_[next_++]; }

private:
    QStringList sentences_;
    qsizetype next_ = 0;
};

inline QString paragraph(SentenceSource& source, int sentences)
{
    QStringList chosen;
    for (int s = 0; s < sentences && !source.empty(); ++s)
        chosen << source.take();
    return chosen.join(QLatin1Char(' '));
}

// A plain table's rows: a header of one or two words a cell, then `rowCount` rows of cells of
// one to `maxWords` words, the last a price where `priced`. Each row is a unit of `document`.
inline QList<QStringList> plainTableRows(Random& random, Document& document, int columns,
                                         int rowCount, bool priced, int casing, int maxWords)
{
    QStringList header;
    for (int c = 0; c < columns; ++c)
        header << cellText(random, between(random, 1, 2), 1);
    QList<QStringList> rows{header};
    for (int r = 0; r < rowCount; ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            if (priced && c == columns - 1)
                cells << price(random);
            else
                cells << cellText(random, between(random, 1, maxWords), casing);
        }
        rows << cells;
    }
    for (const QStringList& cells : std::as_const(rows))
        document.units << cells.join(QLatin1Char(' '));
    return rows;
}

// The English heading and the paragraphs before and after a plain table, added to `document`.
struct AroundTable
{
    QString heading, intro, outro;
};

inline AroundTable aroundTable(Random& random, Document& document)
{
    SentenceSource sentences(random, false);
    AroundTable around;
    around.heading = QString::fromUtf8(englishHeadings[between(random, 0, 7)]);
    around.intro = paragraph(sentences, between(random, 1, 3));
    around.outro = paragraph(sentences, between(random, 1, 3));
    document.paragraphs << around.intro << around.outro;
    document.pieces << around.heading << around.intro << around.outro;
    return around;
}

inline QString html(const QString& text)
{
    return text.toHtmlEscaped();
}

// Text as LaTeX source: its special characters written as themselves.
inline QString latex(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
        case '%':
        case '$':
        case '#':
        case '_':
        case '{':
        case '}':
            escaped += QLatin1Char('\\') + c;
            break;
        case '~':
            escaped += QStringLiteral("\\textasciitilde{}");
            break;
        case '^':
            escaped += QStringLiteral("\\textasciicircum{}");
            break;
        case '\\':
            escaped += QStringLiteral("\\textbackslash{}");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

inline bool writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text.toUtf8()) >= 0;
}

// A page of a heading, a paragraph, a table of `rows` (the first of them header cells where
// `header`) and a paragraph, as English HTML styled by `css`.
inline bool writeHtmlTable(const QString& path, const QString& css, const QString& heading,
                           const QString& intro, const QList<QStringList>& rows, bool header,
                           const QString& outro)
{
    QString body =
        QStringLiteral("<h2>%1</h2>\n<p>%2</p>\n<table>\n").arg(html(heading), html(intro));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QString cell = r == 0 && header ? QStringLiteral("th") : QStringLiteral("td");
        body += QStringLiteral("<tr>");
        for (const QString& text : std::as_const(rows[r]))
            body += QStringLiteral("<%1>%2</%1>").arg(cell, html(text));
        body += QStringLiteral("</tr>\n");
    }
    body += QStringLiteral("</table>\n<p>%1</p>\n").arg(html(outro));
    return writeFile(
        path, QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                             "<style>%1</style></head>\n<body>\n%2</body></html>\n")
                  .arg(css, body));
}

} // namespace quillmere::bench::pdf
