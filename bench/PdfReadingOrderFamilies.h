/*
 * Builds sample PDF sources together with the text each should yield, so that a reader's output
 * can be compared with what was set. familyDocuments seeds one generator per family and calls a
 * builder for each index; the builder draws the cells or paragraphs, records them in a Document
 * and writes a source file. Tables of all kinds but the glossary pass through writeTable, which
 * emits groff ms, HTML or a JSON description, and the Python script at the end turns that JSON
 * into PDF. The builders share the generator they are handed, so adding, dropping or moving a
 * single draw changes everything drawn after it in that family. A Document and its file must come
 * from the same strings, which is why cells are settled before either is filled.
 */
#pragma once

// The documents the reading-order benchmark makes besides its plain tables and prose: kinds that
// a sales team keeps (price lists, FAQs, customer records, glossaries of contract terms) whose
// cells read like sentences and whose columns stand as far apart as prose columns do, and a third
// producer, ReportLab, with tables and prose columns of its own. Every family draws its words
// from the seed: abbreviations, questions, answers, names and terms in any case, 2-4 columns,
// 3-7 rows or pairs or terms.

#include "PdfReadingOrderDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <numeric>

namespace quillmere::bench::pdf {

// Takes the list by reference so that its length is deduced and no count has to be kept beside it.
// The bounds of between are both inclusive, hence count - 1: a list of 12 is indexed 0 to 11. The
// words are decoded as UTF-8 because several lists hold umlauts. One call uses one draw.
template <std::size_t count> QString pick(Random& random, const char* const (&words)[count])
{
    return QString::fromUtf8(words[between(random, 0, int(count) - 1)]);
}

// The same draw for a list written at the call itself, as std::array{"Price", "Net", "Cost"},
// whose literals deduce to const char*. A braced list alone could not be deduced by the overload
// for plain arrays.
template <std::size_t count>
QString pick(Random& random, const std::array<const char*, count>& words)
{
    return QString::fromUtf8(words[between(random, 0, int(count) - 1)]);
}

// Small, first letter capital, either, or all capitals.
inline QString cased(Random& random, QString text, int casing)
{
    // Casing 3 wins outright; 1 raises the first letter, 2 leaves that to chance for each text,
    // and 0 returns the text as written, so "USB" keeps its capitals. Only casing 2 uses a draw,
    // since the test stops early for the others. The text must not be empty, as its first
    // character is accessed directly.
    if (casing == 3)
        return text.toUpper();
    if (casing == 1 || (casing == 2 && chance(random)))
        text[0] = text[0].toUpper();
    return text;
}

inline const char* const partAdjectives[] = {"desk",       "wireless", "compact", "USB",
                                             "conference", "spare",    "travel",  "studio",
                                             "table",      "ceiling",  "office",  "mobile"};
inline const char* const partNouns[] = {"microphone", "headset", "speaker", "cable",  "stand",
                                        "adapter",    "camera",  "licence", "dock",   "charger",
                                        "hub",        "case",    "mount",   "screen", "remote"};
inline const char* const companyNames[] = {"Acme",      "Nordwind", "Brightline", "Hallmark",
                                           "Bluepeak",  "Kestrel",  "Altmark",    "Riverside",
                                           "Sonnental", "Harbour",  "Lindgren",   "Fairway"};
inline const char* const companyForms[] = {"Ltd.", "GmbH", "Inc.", "AG", "plc", "& Co. KG", "S.A."};
// Opening times and durations in which full stops stand inside and at the end of a cell, so that
// "Mon. to Fri." can look like the end of one sentence and the start of another.
inline const char* const hours[] = {"Mon. to Fri.",  "Mon. to Fri. 9-17",
                                    "Mon. to Sat.",  "Sat. and Sun.",
                                    "approx. 4 h",   "Phone support Mon. to Fri.",
                                    "Mon. to Thu.",  "approx. 2 days",
                                    "Tue. and Thu.", "24 h incl. Sun."};
// Headers with a full stop or an abbreviation in them. abbreviationTable puts one of these over a
// single header cell when the header is where the abbreviation belongs.
inline const char* const abbreviatedHeaders[] = {
    "Item No.", "Art. No.",     "Ref. No.", "Price excl. VAT", "Price incl. VAT",
    "Qty.",     "Cost approx.", "Dept.",    "Mon. to Fri.",    "Supplier Ltd.",
};

// Actions start with a small letter and a bare verb so that they fit behind "Can I", "How do I" or
// "a fee to" alike. A new entry has to read well in every pattern of englishQuestions.
inline const char* const englishActions[] = {
    "cancel the plan",  "add seats",          "change my plan",     "export my notes",
    "pay by invoice",   "move my data",       "invite a colleague", "pause the trial",
    "connect a folder", "delete a recording", "book a training",    "switch the language",
    "keep old calls",   "get a refund",
};
inline const char* const englishWhens[] = {"at any time", "during the trial", "after signing",
                                           "mid-year",    "each month",       "before renewal",
                                           "later on",    "on my own"};
// Patterns for question(): %1 takes an action and %2 a time. A pattern may leave %2 out, and the
// time drawn for it is then simply unused.
inline const char* const englishQuestions[] = {"Can I %1 %2?",          "How do I %1?",
                                               "Is there a fee to %1?", "Who helps me %1?",
                                               "Can we %1 %2?",         "Why can I not %1?"};
// Each answer is a full sentence with its own closing stop, so answer() can join two with a blank
// and add no punctuation. Some hold further stops inside, such as "approx. 5 EUR", which do not
// end a sentence.
inline const char* const englishAnswers[] = {
    "Yes, at any time.",
    "No, not during the trial.",
    "Yes, from the settings.",
    "Write to our support team.",
    "It takes about a day.",
    "There is no fee.",
    "The fee is 20 EUR a month.",
    "Your data stays on your computer.",
    "Open the settings and choose Plan.",
    "Ask your account manager.",
    "We answer within one working day.",
    "Changes apply from the next month.",
    "Invoices go out on the first.",
    "Only the owner can do this.",
    "It works on every plan.",
    "Training is online.",
    "Seats are added in minutes.",
    "Notes are exported as text.",
    "Support is open Mon. to Fri.",
    "It costs approx. 5 EUR a seat.",
    "Prices are excl. VAT.",
    "Yes, for up to a year.",
    "No, that is not possible.",
    "The trial ends after two weeks.",
    "A refund takes five days.",
    "Calls stay on your laptop.",
    "Use the button at the top.",
    "Our team in Dublin helps.",
    "Yes, in four languages.",
    "It is free for schools.",
};
// The object comes before the verb here, because the German patterns put the infinitive last: "Wie
// kann ich" is followed by "den Tarif wechseln".
inline const char* const germanActions[] = {
    "den Tarif wechseln",   "weitere Plätze buchen",  "meine Notizen exportieren",
    "per Rechnung zahlen",  "eine Kollegin einladen", "eine Aufnahme löschen",
    "den Vertrag kündigen", "einen Ordner verbinden", "die Sprache ändern",
};
inline const char* const germanWhens[] = {"jederzeit", "in der Testphase", "nach der Unterschrift",
                                          "zum Monatsende", "vor der Verlängerung"};
// The time comes before the action in these patterns, so %2 stands left of %1. The replacement in
// question() goes by marker and not by position, so the two languages share it.
inline const char* const germanQuestions[] = {"Kann ich %2 %1?", "Wie kann ich %1?",
                                              "Darf ich %2 %1?"};
inline const char* const germanAnswers[] = {
    "Ja, jederzeit.",
    "Nein, erst nach der Testphase.",
    "Das geht in den Einstellungen.",
    "Das dauert etwa einen Tag.",
    "Es fallen keine Kosten an.",
    "Schreiben Sie unserem Support.",
    "Die Änderung gilt ab dem nächsten Monat.",
    "Rechnungen kommen am Monatsersten.",
    "Nur der Inhaber kann das.",
    "Die Schulung findet online statt.",
    "Der Support ist Mo. bis Fr. erreichbar.",
    "Preise verstehen sich zzgl. MwSt.",
    "Ja, bis zu einem Jahr.",
    "Nein, das geht leider nicht.",
    "Ihre Daten bleiben auf Ihrem Rechner.",
    "Fragen Sie Ihren Kundenbetreuer.",
};
inline const char* const englishTopics[] = {"Billing",  "Plans", "Data",  "Support",
                                            "Training", "Trial", "Seats", "Export"};
inline const char* const germanTopics[] = {"Rechnung", "Tarif",     "Daten",  "Support",
                                           "Schulung", "Testphase", "Plätze", "Export"};

inline const char* const firstNames[] = {"Jane",  "Tom",   "Anna",  "Lukas", "Maria",
                                         "Peter", "Sofia", "Jonas", "Emma",  "Felix",
                                         "Clara", "David", "Lena",  "Omar",  "Niamh"};
inline const char* const lastNames[] = {"Doe",   "Berger",    "Novak",   "Schmidt",
                                        "Walsh", "Keller",    "Brennan", "Meyer",
                                        "Costa", "Lindqvist", "Okafor",  "Hughes"};
inline const char* const cities[] = {"Berlin", "Hamburg", "Dublin", "Leeds",  "Vienna",
                                     "Zurich", "Munich",  "Cork",   "Bremen", "Graz"};
inline const char* const countries[] = {"Germany",        "Ireland",     "Austria",   "Switzerland",
                                        "United Kingdom", "Deutschland", "Österreich"};
inline const char* const plans[] = {"Team", "Business", "Enterprise", "Starter", "Schools"};
inline const char* const industries[] = {"Logistics", "Retail",        "Software", "Health care",
                                         "Education", "Manufacturing", "Handel",   "Logistik"};
inline const char* const regions[] = {"North", "DACH", "EMEA", "UK and Ireland", "Süd", "West"};
// Each month is abbreviated with a full stop, which puts a stop in the middle of a written date.
// May has no entry.
inline const char* const months[] = {"Jan.", "Feb.", "Mar.", "Apr.", "Jun.", "Jul.",
                                     "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};

// Glossary terms of contract and product words, English and German.
inline const char* const englishTerms[] = {
    "Renewal date",  "Notice period", "Seat",         "Licence fee",     "Service level",
    "Named contact", "Onboarding",    "Trial",        "Invoice cycle",   "Data export",
    "Retention",     "Fiscal year",   "Kickoff call", "Deal notes",      "Action item",
    "Transcript",    "Summary",       "Folder",       "Enterprise plan", "Discount",
};
// A glossary takes up to seven different terms from the front of the shuffled list, so this list
// and the English one must each keep at least seven entries. They now hold 15 and 20.
inline const char* const germanTerms[] = {
    "Laufzeit",  "Kündigungsfrist", "Verlängerung", "Lizenzgebühr",    "Ansprechpartner",
    "Testphase", "Rechnungszyklus", "Datenexport",  "Aufbewahrung",    "Geschäftsjahr",
    "Auftakt",   "Protokoll",       "Rabatt",       "Zusammenfassung", "Platz",
};

// The name must stay a single word before the first blank: form() cuts the customer at that blank
// to make the domain of the website and of the email address. The legal form may hold blanks of
// its own, as "& Co. KG" does.
inline QString company(Random& random)
{
    return pick(random, companyNames) + QLatin1Char(' ') + pick(random, companyForms);
}

// Exactly one blank parts the two names. form() splits a person at blanks and uses the first two
// parts, so a first name of two words would push the last name out of the email address.
inline QString person(Random& random)
{
    return pick(random, firstNames) + QLatin1Char(' ') + pick(random, lastNames);
}

// Either whole euros or euros with cents. The cents start at 10, so they have two digits without
// padding: 47 and 35 give "47.35 EUR", and "47.5 EUR" cannot come up.
inline QString amount(Random& random)
{
    if (chance(random))
        return QStringLiteral("%1 EUR").arg(between(random, 3, 950));
    return QStringLiteral("%1.%2 EUR").arg(between(random, 3, 950)).arg(between(random, 10, 99));
}

// A prefix, a hyphen and three or four digits, such as "QM-4821". It also serves as the customer
// and contract number in form().
inline QString itemNumber(Random& random)
{
    static const char* const prefixes[] = {"A", "B", "QM", "TX", "K", "SR"};
    return pick(random, prefixes) + QStringLiteral("-%1").arg(between(random, 100, 9999));
}

// The noun is drawn first and an adjective goes before it for three of the four values of the next
// draw. Casing is applied to the joined text, so casing 1 gives "Wireless headset" and not
// "Wireless Headset".
inline QString part(Random& random, int casing)
{
    QString text = pick(random, partNouns);
    if (between(random, 0, 3) > 0)
        text = pick(random, partAdjectives) + QLatin1Char(' ') + text;
    return cased(random, text, casing);
}

// The pattern, the action and the time are drawn every time, even when the pattern has no place
// for a time, so a question uses the same number of draws whichever pattern comes up.
inline QString question(Random& random, bool german)
{
    const QString form = german ? pick(random, germanQuestions) : pick(random, englishQuestions);
    const QString action = german ? pick(random, germanActions) : pick(random, englishActions);
    const QString when = german ? pick(random, germanWhens) : pick(random, englishWhens);
    return QString(form).replace(QLatin1String("%1"), action).replace(QLatin1String("%2"), when);
}

// One or two short sentences.
inline QString answer(Random& random, bool german, int most = 2)
{
    // A limit of 1 skips the draw for a second sentence altogether. Otherwise the second is drawn
    // again until it differs from the first, so no cell says the same thing twice. That loop needs
    // at least two different answers in each language's list to come to an end.
    QString text = german ? pick(random, germanAnswers) : pick(random, englishAnswers);
    if (most > 1 && chance(random)) {
        QString second = german ? pick(random, germanAnswers) : pick(random, englishAnswers);
        while (second == text)
            second = german ? pick(random, germanAnswers) : pick(random, englishAnswers);
        text += QLatin1Char(' ') + second;
    }
    return text;
}

// Estimates the width of a row in characters, with three more per cell for the space between
// columns. "Item No." and "Price" give 8 + 3 + 5 + 3 = 19. It counts characters and not glyph
// widths, so it is compared only with the limits of widestRow.
inline int rowLength(const QStringList& cells)
{
    int length = 0;
    for (const QString& cell : cells)
        length += int(cell.size()) + 3;
    return length;
}

// The characters a row may hold and still fit the page on one line: groff and ReportLab set each
// cell on a single line (a wider row runs off the page or into the next cell, as no one would
// print it); WeasyPrint wraps it within its cells, which no reader can keep on one line.
inline int widestRow(Producer producer)
{
    // The limit includes the three characters per cell that rowLength adds. A row of four cells
    // can therefore hold 72 - 12 = 60 characters of text for groff and ReportLab, and 66 - 12 = 54
    // for WeasyPrint.
    return producer == Producer::weasyprint ? 66 : 72;
}

// Tells groff's preconv the source's encoding: guessed, a lone "Ö" in English text reads as
// Latin-1.
inline const char* const groffOpening = ".\\\" -*- coding: utf-8 -*-\n";

// How a family's table is set.
struct TableSetting
{
    // In groff this allows bold for the first row but does not force it, as a further draw
    // decides. HTML sets the row in th cells, and the ReportLab script sets it in bold.
    bool header = true;   // the first row is a header
    // The labels are taken to be in the even columns counted from zero, so with four columns they
    // are 0 and 2, the layout that form() builds.
    bool labels = false;  // every other column holds labels (a form), set bold
    bool boxed = false;   // ruled
    // Read by the groff branch of writeTable alone, where it picks tbl's numeric alignment. HTML
    // and ReportLab tables keep this column aligned left like the rest.
    bool numbers = false; // the last column holds amounts
    bool spread = false;  // the table takes the page's width
};

// The name becomes the last part of the file name in newDocument, so sources of the same kind and
// index but different producers stay apart. A producer that is not tested for gets "latex".
inline QString producerName(Producer producer)
{
    return producer == Producer::groff        ? QStringLiteral("groff")
           : producer == Producer::weasyprint ? QStringLiteral("weasyprint")
           : producer == Producer::reportlab  ? QStringLiteral("reportlab")
                                              : QStringLiteral("latex");
}

// Non-ASCII letters are written as UTF-8, the encoding the script opens the file with. The object
// does not keep the order in which keys were added, which does no harm because the script looks
// them up by name.
inline void writeJson(const QString& path, const QJsonObject& spec)
{
    writeFile(path, QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact)));
}

// A table between a heading with a paragraph and a closing paragraph, in the producer's source.
inline void writeTable(Random& random, Document& document, const QList<QStringList>& rows,
                       const TableSetting& setting, bool german)
{
    // Fills in the text around the table: intro and outro count as paragraphs, and the heading
    // joins them in pieces. The units, meaning the rows or pairs, are left to the caller, who
    // knows how the cells belong together.
    document.table = true;
    SentenceSource sentences(random, german);
    const QString heading = german ? pick(random, germanHeadings) : pick(random, englishHeadings);
    const QString intro = paragraph(sentences, between(random, 1, 2));
    const QString outro = paragraph(sentences, between(random, 1, 2));
    document.paragraphs << intro << outro;
    document.pieces << heading << intro << outro;
    // The first row sets the column count for the whole table. There must be at least one row, and
    // each later row needs as many cells, since the HTML branch indexes every row up to this
    // count.
    const int columns = int(rows.first().size());
    const int points = between(random, 9, 11);
    if (document.producer == Producer::groff) {
        // Emptying CH removes the page number that ms would print at the head of later pages, text
        // that the Document does not list. PS and VS come before .SH and .LP because ms applies
        // them when a paragraph starts. Line spacing is two points over the type size, so 10 on
        // 12. Heading and intro go in with one arg call, so neither is searched for markers.
        QString source = QString::fromLatin1(groffOpening) +
                         QStringLiteral(".ds CH\n.nr PS %1\n.nr VS %2\n.SH\n%3\n.LP\n%4\n.TS\n")
                             .arg(points)
                             .arg(points + 2)
                             .arg(heading, intro);
        // tbl's options stand on one line that ends in a semicolon, ahead of the column formats.
        // "box" draws only the outer frame and "allbox" rules every cell, so a boxed table comes
        // in two looks. With no option the line is left out.
        QStringList options;
        if (setting.boxed)
            options << (chance(random) ? QStringLiteral("box") : QStringLiteral("allbox"));
        if (setting.spread)
            options << QStringLiteral("expand");
        if (!options.isEmpty())
            source += options.join(QLatin1Char(' ')) + QStringLiteral(";\n");
        // One format per column. Amounts take "n", which lines figures up on the decimal point,
        // and this goes before the label test, so a last column of amounts would not turn bold as
        // a label.
        QStringList formats;
        for (int c = 0; c < columns; ++c) {
            if (setting.numbers && c == columns - 1)
                formats << QStringLiteral("n");
            else
                formats << (setting.labels && c % 2 == 0 ? QStringLiteral("lB")
                                                         : QStringLiteral("l"));
        }
        // tbl gives the first format line to the first row and the last line to all rows that
        // remain. The extra line of "lB" therefore makes just the header bold. When the draw goes
        // the other way, the header is set in the formats of the body.
        if (setting.header && chance(random))
            source += QStringList(columns, QStringLiteral("lB")).join(QLatin1Char(' ')) +
                      QLatin1Char('\n');
        // The full stop ends the format section; without it tbl would read the rows as more
        // formats.
        source += formats.join(QLatin1Char(' ')) + QStringLiteral(".\n");
        // Tabs part the cells and line ends part the rows, so a cell must contain neither. A row
        // must not begin with a full stop either, as troff would take the line for a request.
        for (const QStringList& cells : rows)
            source += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
        source += QStringLiteral(".TE\n.LP\n%1\n").arg(outro);
        // The extension carries the language here, ".de.ms" or ".ms". The HTML branch puts it in
        // the lang attribute, and the JSON description does not record it.
        writeFile(document.name + (german ? QStringLiteral(".de.ms") : QStringLiteral(".ms")),
                  source);
    } else if (document.producer == Producer::weasyprint) {
        // Padding runs from tight to loose, which changes how far apart neighbouring columns stand
        // while the text stays the same.
        const char* const paddings[] = {"1px 4px", "2pt 6pt", "4pt 10pt"};
        // Cells are aligned left and top, so when one cell of a row wraps, the first lines of all
        // its cells still share a height. The label class is always defined, though only tables
        // with label columns use it.
        QString css = QStringLiteral("@page { size: A4; margin: 2cm; }\n"
                                     "body { font-size: %1pt; }\n"
                                     "th, td { text-align: left; vertical-align: top; "
                                     "padding: %2; }\n.label { font-weight: bold; }\n")
                          .arg(points)
                          .arg(QLatin1String(paddings[between(random, 0, 2)]));
        if (setting.boxed)
            css += QStringLiteral("table { border-collapse: collapse; }\n"
                                  "table, th, td { border: 1px solid #444; }\n");
        if (setting.spread)
            css += QStringLiteral("table { width: 100%; }\n");
        QString body =
            QStringLiteral("<h2>%1</h2>\n<p>%2</p>\n<table>\n").arg(html(heading), html(intro));
        // The header test comes first, so in a table with both a header and label columns the
        // first row is made of th cells throughout. Bold labels are the td cells in the even
        // columns.
        for (qsizetype r = 0; r < rows.size(); ++r) {
            body += QStringLiteral("<tr>");
            for (int c = 0; c < columns; ++c) {
                const QString text = html(rows[r][c]);
                if (r == 0 && setting.header)
                    body += QStringLiteral("<th>%1</th>").arg(text);
                else if (setting.labels && c % 2 == 0)
                    body += QStringLiteral("<td class=\"label\">%1</td>").arg(text);
                else
                    body += QStringLiteral("<td>%1</td>").arg(text);
            }
            body += QStringLiteral("</tr>\n");
        }
        body += QStringLiteral("</table>\n<p>%1</p>\n").arg(html(outro));
        // One arg call fills all three markers at once, so a percent sign followed by a digit
        // inside the style or the body is not taken for a marker.
        writeFile(document.name + QStringLiteral(".html"),
                  QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">"
                                 "<style>%2</style></head>\n<body>\n%3</body></html>\n")
                      .arg(german ? u"de" : u"en", css, body));
    } else {
        // Reached by each producer that is neither groff nor WeasyPrint. The rows become an array
        // of string arrays, the form in which ReportLab's Table accepts them.
        QJsonArray cells;
        for (const QStringList& row : rows)
            cells.append(QJsonArray::fromStringList(row));
        // The key names are a contract with the script, which reads most of them by direct lookup
        // and stops on a missing one. "kind" selects its last branch, the one for tables, and
        // "page" must be a key of its pages dictionary. The padding is in points for the left and
        // right of each cell. The script is given the name without ".json" and puts the PDF beside
        // it.
        writeJson(document.name + QStringLiteral(".json"),
                  QJsonObject{{QStringLiteral("kind"), QStringLiteral("table")},
                              {QStringLiteral("page"), QStringLiteral("A4")},
                              {QStringLiteral("fontSize"), points},
                              {QStringLiteral("heading"), heading},
                              {QStringLiteral("intro"), intro},
                              {QStringLiteral("outro"), outro},
                              {QStringLiteral("rows"), cells},
                              {QStringLiteral("headerRow"), setting.header},
                              {QStringLiteral("labelColumns"), setting.labels},
                              {QStringLiteral("boxed"), setting.boxed},
                              {QStringLiteral("spread"), setting.spread},
                              {QStringLiteral("padding"), between(random, 3, 8)}});
    }
}

// Sets what all builders share and makes the path without an extension, such as "out/faq-3-groff".
// The builders in this header each pass a kind of their own, so one folder can take all the
// families. The index keeps the documents of one family apart.
inline Document newDocument(const QString& folder, const char* kind, int index, Family family,
                            Producer producer)
{
    Document document;
    document.family = family;
    document.producer = producer;
    document.name = QStringLiteral("%1/%2-%3-%4")
                        .arg(folder, QLatin1String(kind))
                        .arg(index)
                        .arg(producerName(producer));
    return document;
}

// Draws rows until one fits the page on one line, or keeps the last of 50: WeasyPrint wraps the
// few that stay too wide, as real tables have some.
template <typename Draw> QStringList fittingRow(Producer producer, Draw draw)
{
    // The first draw stands before the loop, so a stubborn row is drawn at most 51 times. Each
    // rejected row has used up draws, so how often a row is retried affects all that follows. The
    // callable must only return cells and not add to the Document, or rejected rows would leave
    // traces there.
    QStringList cells = draw();
    for (int attempt = 0; attempt < 50 && rowLength(cells) > widestRow(producer); ++attempt)
        cells = draw();
    return cells;
}

// A price list or support table where abbreviations ("Item No.", "excl. VAT", "Mon. to Fri.",
// "Ltd."), questions or short sentences stand in whole columns, in one cell, or in the header.
inline Document abbreviationTable(Random& random, const QString& folder, int index,
                                  Producer producer)
{
    // The shape is settled first: columns, rows, casing and where the sentence-like text goes.
    // Then come the kind of each column, the rows, any single cell to be replaced and last the
    // units. For placing 1 or 2, the columns start out plain so that the replaced cell stands out.
    Document document =
        newDocument(folder, "abbreviations", index, Family::abbreviationTables, producer);
    // Kinds are also made by casting a number from 0 to 7, so the values must run from zero
    // without gaps, and that range must grow with the list. Inside this function price means the
    // enumerator and hides the function price that reportlabTable calls.
    enum Kind { item, partName, price, hour, supplier, asked, sentence, words };
    const int columns = between(random, 2, 4);
    const int rowCount = between(random, 3, 7);
    const int casing = between(random, 0, 2);
    const int placing = between(random, 0, 2); // whole columns, one cell, the header
    QList<Kind> kinds;
    for (int c = 0; c < columns; ++c) {
        // For whole columns any kind may come up. Otherwise only prices, part names and plain
        // words are used, and the first column is never a price, so the row starts with text that
        // names something.
        if (placing == 0)
            kinds << Kind(between(random, 0, 7));
        else
            kinds << (c > 0 && chance(random) ? price : chance(random) ? partName : words);
    }
    // At least one column whose cells read like sentences, and at most one of questions or
    // sentences: two such columns beside others would not fit a page's width on one line.
    if (placing == 0) {
        // One column is overwritten with a kind from a list that leaves out part names and plain
        // words. The other columns keep their draws, so several columns may read like sentences.
        kinds[between(random, 0, columns - 1)] =
            Kind(std::array{item, price, hour, supplier, asked, sentence}[between(random, 0, 5)]);
        bool longCells = false;
        // Keeps the first column of questions or answers and turns later ones into hours or item
        // numbers: asked, price, sentence becomes, for instance, asked, price, hour. The
        // replacements are themselves on the list above, so the promise of at least one such
        // column still holds.
        for (Kind& kind : kinds) {
            if (kind == asked || kind == sentence) {
                if (longCells)
                    kind = chance(random) ? hour : item;
                longCells = true;
            }
        }
    }
    // With placing 1 or 2 the price columns carry no "approx." or "VAT", neither in their header
    // nor in their cells, so they do not compete with the one cell that is replaced later. Their
    // cells are then bare amounts, which the numeric alignment below depends on.
    const bool plainPrices = placing != 0;
    // Draws a whole header anew on each call, so that fittingRow can reject one that is too wide.
    // One of five values sets the entire row in capitals; a single cell is never raised alone.
    const auto header = [&] {
        QStringList cells;
        for (Kind kind : kinds) {
            switch (kind) {
            case item:
                cells << pick(random, std::array{"Item No.", "Art. No.", "Ref. No.", "No."});
                break;
            case partName:
                cells << pick(random, std::array{"Part", "Product", "Description", "Item"});
                break;
            case price:
                cells << (plainPrices
                              ? pick(random, std::array{"Price", "Net", "Cost"})
                              : pick(random, std::array{"Price excl. VAT", "Price incl. VAT",
                                                        "Price", "Cost approx."}));
                break;
            case hour:
                cells << pick(random, std::array{"Hours", "Support", "Availability"});
                break;
            case supplier:
                cells << pick(random, std::array{"Supplier", "Vendor", "Partner"});
                break;
            case asked:
                cells << pick(random, std::array{"Question", "Asked", "Topic"});
                break;
            case sentence:
                cells << pick(random, std::array{"Notes", "Remarks", "Details"});
                break;
            case words:
                cells << cellText(random, between(random, 1, 2), 1);
                break;
            }
        }
        if (between(random, 0, 4) == 0)
            for (QString& cell : cells)
                cell = cell.toUpper();
        return cells;
    };
    // Gives one cell per entry of kinds, in the same order as the header, so both have the same
    // number of cells. It must keep to this for new kinds too, as writeTable takes the column
    // count from the header.
    const auto row = [&] {
        QStringList cells;
        for (Kind kind : kinds) {
            switch (kind) {
            case item:
                cells << itemNumber(random);
                break;
            case partName:
                cells << part(random, casing);
                break;
            case price: {
                // The amount is drawn before its wording. Forms 1 to 3 add "approx." in front or a
                // VAT note behind, and 0 leaves the amount bare. Plain prices skip the draw for
                // the form.
                const QString sum = amount(random);
                const int form = plainPrices ? 0 : between(random, 0, 3);
                cells << (form == 1   ? QStringLiteral("approx. ") + sum
                          : form == 2 ? sum + QStringLiteral(" excl. VAT")
                          : form == 3 ? sum + QStringLiteral(" incl. VAT")
                                      : sum);
                break;
            }
            case hour:
                cells << pick(random, hours);
                break;
            case supplier:
                cells << company(random);
                break;
            case asked:
                cells << question(random, false);
                break;
            case sentence:
                // With four columns an answer is held to one sentence, because two beside three
                // other cells would seldom fit the limit and would use up the retries.
                cells << answer(random, false, columns <= 3 ? 2 : 1);
                break;
            case words:
                cells << cellText(random, between(random, 1, 3), casing);
                break;
            }
        }
        return cells;
    };
    // The header is row 0, so the data rows are 1 to rowCount and the list holds rowCount + 1
    // rows.
    QList<QStringList> rows{fittingRow(producer, header)};
    for (int r = 0; r < rowCount; ++r)
        rows << fittingRow(producer, row);
    // The row index runs from 0 to rowCount inclusive, which is how the header gets its chance.
    // The cell is changed in place through a reference, so the units and the source below both see
    // the new text.
    if (placing == 1) {
        // One cell anywhere, the header's too, reads like a sentence.
        QString& cell = rows[between(random, 0, rowCount)][between(random, 0, columns - 1)];
        const int kind = between(random, 0, 3);
        cell = kind == 0   ? pick(random, hours)
               : kind == 1 ? company(random)
               : kind == 2 ? question(random, false)
                           : answer(random, false, 1);
    } else if (placing == 2) {
        // Only the header is touched, and only one cell of it, so the abbreviation stands above a
        // column of ordinary cells.
        rows[0][between(random, 0, columns - 1)] = pick(random, abbreviatedHeaders);
    }
    // One unit per row, the header included, with the cells joined by blanks as they read from
    // left to right. This has to follow the replacements above, or the units would list text that
    // is not on the page.
    for (const QStringList& cells : std::as_const(rows))
        document.units << cells.join(QLatin1Char(' '));
    TableSetting setting;
    setting.boxed = chance(random);
    // Numeric alignment is asked for only when the last column holds bare amounts. Cells such as
    // "approx. 20 EUR" are words to tbl and are better set left.
    setting.numbers = kinds.last() == price && plainPrices;
    writeTable(random, document, rows, setting, false);
    return document;
}

// An FAQ: a question beside its answer of one or two short sentences, with a number, a topic
// or both before them in some.
inline Document questionTable(Random& random, const QString& folder, int index, Producer producer)
{
    // One of three values makes the FAQ German, and the choice holds for the header, topics,
    // questions, answers and the text around the table. The columns number two, three or four,
    // depending on what leads the row.
    Document document = newDocument(folder, "faq", index, Family::questionTables, producer);
    const bool german = between(random, 0, 2) == 0;
    const int rowCount = between(random, 3, 7);
    // Values of 2 and up bring a number, and 1 and 3 bring a topic. The header and the rows below
    // test this in the same way and order, so their cells line up: 0 gives two columns, 1 and 2
    // give three, and 3 gives four.
    const int leading = between(random, 0, 3); // none, a topic, a number, both
    const bool header = between(random, 0, 3) > 0;
    QList<QStringList> rows;
    // The header is not passed through fittingRow because it cannot be too wide. The longest,
    // "No.", "Topic", "Questions" and "Our answers", has 28 letters and signs, 40 with the
    // allowance for gaps, against a limit of 66 at the least.
    if (header) {
        QStringList cells;
        if (leading >= 2)
            cells << QStringLiteral("No.");
        if (leading == 1 || leading == 3)
            cells << (german ? QStringLiteral("Thema") : QStringLiteral("Topic"));
        if (german)
            cells << QStringLiteral("Frage") << QStringLiteral("Antwort");
        else if (chance(random))
            cells << QStringLiteral("Question") << QStringLiteral("Answer");
        else
            cells << QStringLiteral("Questions") << QStringLiteral("Our answers");
        if (between(random, 0, 3) == 0)
            for (QString& cell : cells)
                cell = cell.toUpper();
        rows << cells;
    }
    for (int r = 0; r < rowCount; ++r) {
        // The number comes from r and not from a counter inside the callable, so a row that is
        // drawn again keeps its number and the column runs 1, 2, 3 without gaps.
        rows << fittingRow(producer, [&] {
            QStringList cells;
            if (leading >= 2)
                cells << QString::number(r + 1);
            if (leading == 1 || leading == 3)
                cells << (german ? pick(random, germanTopics) : pick(random, englishTopics));
            cells << question(random, german) << answer(random, german);
            // Tries a single-sentence answer before giving the row up, which keeps the question
            // already drawn. If the row is still too wide, fittingRow draws it afresh, question
            // included.
            if (rowLength(cells) > widestRow(producer))
                cells.last() = answer(random, german, 1);
            return cells;
        });
    }
    for (const QStringList& cells : std::as_const(rows))
        document.units << cells.join(QLatin1Char(' '));
    TableSetting setting;
    setting.header = header;
    setting.boxed = chance(random);
    setting.spread = between(random, 0, 2) == 0;
    writeTable(random, document, rows, setting, german);
    return document;
}

// A customer record set two label: value pairs a row.
inline Document form(Random& random, const QString& folder, int index, Producer producer)
{
    // Capitals apply to the labels alone; the values keep their own spelling. The language is
    // chosen once, so the labels, the street form and the surrounding text agree.
    Document document = newDocument(folder, "form", index, Family::forms, producer);
    const bool german = between(random, 0, 2) == 0;
    const bool capitals = between(random, 0, 3) == 0;
    const int rowCount = between(random, 3, 7);
    // Each label with what its value is drawn from.
    enum Value {
        name,
        firm,
        phone,
        mail,
        street,
        city,
        country,
        number,
        plan,
        seats,
        date,
        industry,
        web,
        vatId,
        region
    };
    // Ties a label in both languages to the source of its value. Several labels may share one
    // source: Name, Contact and Owner each draw a person, and both numbers come from itemNumber.
    struct Field
    {
        const char* english;
        const char* german;
        Value value;
    };
    // There are 19 fields and at most 7 rows of two, so a form uses up to 14 of them and no label
    // appears twice.
    static const Field fields[] = {
        {"Name:", "Name:", name},
        {"Company:", "Firma:", firm},
        {"Contact:", "Ansprechpartner:", name},
        {"Phone:", "Telefon:", phone},
        {"Email:", "E-Mail:", mail},
        {"Street:", "Straße:", street},
        {"City:", "Ort:", city},
        {"Country:", "Land:", country},
        {"Customer No.:", "Kundennr.:", number},
        {"Contract No.:", "Vertragsnr.:", number},
        {"Plan:", "Tarif:", plan},
        {"Seats:", "Plätze:", seats},
        {"Renewal:", "Verlängerung:", date},
        {"Start date:", "Beginn:", date},
        {"Industry:", "Branche:", industry},
        {"Website:", "Webseite:", web},
        {"VAT ID:", "USt-IdNr.:", vatId},
        {"Region:", "Region:", region},
        {"Owner:", "Betreuer:", name},
    };
    // Shuffles positions and not the fields themselves, which are static and shared by every form.
    // The list starts as 0, 1, 2 and so on, so each field occurs in it exactly once.
    QList<int> order(std::size(fields));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    // The customer, whose name the email address and the website are made from.
    QString customer = company(random);
    // Drawn once for the whole form, as the customer is, and used for the email address. Fields
    // that ask for a name draw a person of their own.
    const QString contact = person(random);
    // Makes a value when a field is placed, so only fields that appear on the form use draws. The
    // company, the website and the domain of the email address all go back to the same customer
    // and therefore agree with each other.
    const auto valueOf = [&](Value value) -> QString {
        switch (value) {
        case name:
            return person(random);
        case firm:
            return customer;
        case phone:
            return QStringLiteral("+%1 %2 %3 %4")
                .arg(pick(random, std::array{"49", "353", "43", "44", "41"}))
                .arg(between(random, 20, 899))
                .arg(between(random, 1000, 9999))
                .arg(between(random, 100, 999));
        case mail: {
            // The person is put in small letters and split at the blank, and the domain is the
            // first word of the company: "Acme Ltd." gives "acme". The ending is reserved for
            // examples, so no real mailbox can be named by accident.
            const QStringList parts = contact.toLower().split(QLatin1Char(' '));
            return QStringLiteral("%1.%2@%3.example")
                .arg(parts[0], parts[1], customer.section(QLatin1Char(' '), 0, 0).toLower());
        }
        // German puts the house number after the street and English puts it before, so the digits
        // stand at either end of the value depending on the language.
        case street:
            return german ? QStringLiteral("%1straße %2")
                                .arg(pick(random, std::array{"Haupt", "Linden", "Hafen", "Berg"}))
                                .arg(between(random, 1, 120))
                          : QStringLiteral("%1 %2")
                                .arg(between(random, 1, 120))
                                .arg(pick(random, std::array{"Harbour Road", "Mill Lane",
                                                             "High Street", "Park Avenue"}));
        case city:
            return pick(random, cities);
        case country:
            return pick(random, countries);
        case number:
            return itemNumber(random);
        case plan:
            return pick(random, plans);
        case seats:
            return QString::number(between(random, 2, 400));
        // Days stop at 28, so each one exists in any month. One form spells the month with an
        // abbreviation; the other uses digits padded to two places, so day 5 is written "05".
        case date:
            return chance(random) ? QStringLiteral("%1 %2 %3")
                                        .arg(between(random, 1, 28))
                                        .arg(pick(random, months))
                                        .arg(between(random, 2025, 2029))
                                  : QStringLiteral("%1.%2.%3")
                                        .arg(between(random, 1, 28), 2, 10, QLatin1Char('0'))
                                        .arg(between(random, 1, 12), 2, 10, QLatin1Char('0'))
                                        .arg(between(random, 2025, 2029));
        case industry:
            return pick(random, industries);
        case web:
            return QStringLiteral("www.%1.example")
                .arg(customer.section(QLatin1Char(' '), 0, 0).toLower());
        // Both bounds have nine digits, so no padding is needed, and the upper one still fits a
        // 32-bit int.
        case vatId:
            return QStringLiteral("DE %1").arg(between(random, 100000000, 999999999));
        case region:
            return pick(random, regions);
        }
        // Each enumerator returns inside the switch, so this line only satisfies the compiler.
        // With no default case, a compiler can warn when a new Value is left unhandled.
        return {};
    };
    const auto label = [&](const Field& field) {
        const QString text = QString::fromUtf8(german ? field.german : field.english);
        return capitals ? text.toUpper() : text;
    };
    QList<QStringList> rows;
    int next = 0;
    for (int r = 0; r < rowCount; ++r) {
        // Row r takes positions 2r and 2r + 1 of the shuffled order, so row 2 uses 4 and 5. The
        // remainder would start the fields over if a form ever had ten rows or more.
        const Field& left = fields[order[next++ % order.size()]];
        const Field& right = fields[order[next++ % order.size()]];
        // The braces matter: a braced list is evaluated from left to right, so the left value is
        // drawn before the right one.
        const QStringList cells{label(left), valueOf(left.value), label(right),
                                valueOf(right.value)};
        rows << cells;
        // unitRows runs beside units and gives each pair its row. Row 1 adds two units, numbers 2
        // and 3, both marked 1. A pair is a unit of its own because label and value belong
        // together, while the two pairs of a row are independent.
        document.unitRows << r << r;
        document.units << cells[0] + QLatin1Char(' ') + cells[1]
                       << cells[2] + QLatin1Char(' ') + cells[3];
    }
    TableSetting setting;
    // Without a header the first row is data, so the row numbers recorded above match the rows of
    // the table as set.
    setting.header = false;
    setting.labels = chance(random);
    setting.boxed = between(random, 0, 3) == 0;
    setting.spread = chance(random);
    writeTable(random, document, rows, setting, german);
    return document;
}

// A glossary: each term hanging before its definition of one or two sentences, as groff's
// `.IP "Term." 14` or an HTML definition list whose terms float left of their definitions.
inline Document glossary(Random& random, const QString& folder, int index, Producer producer)
{
    // The glossary writes its source itself, because terms and definitions are not rows of cells
    // but hanging paragraphs or a definition list. Only groff and WeasyPrint may be passed in: any
    // other producer would get an HTML file too.
    Document document = newDocument(folder, "glossary", index, Family::glossaries, producer);
    document.table = true;
    // The only builder here that sets this flag. A definition of one or two sentences can wrap
    // beside its term, so a unit may cover several printed lines.
    document.unitsRunOn = true;
    const bool german = between(random, 0, 2) == 0;
    // Two of the four values leave the terms as written, so that spelling is twice as likely as
    // small letters or capitals.
    const int casing = between(random, 0, 3); // as written, small, as written, capitals
    const int ending = between(random, 0, 2); // "Term.", "Term:", "Term"
    const int count = between(random, 3, 7);
    SentenceSource sentences(random, german);
    QStringList pool;
    if (german) {
        for (const char* term : germanTerms)
            pool << QString::fromUtf8(term);
    } else {
        for (const char* term : englishTerms)
            pool << QString::fromUtf8(term);
    }
    // Shuffling and then taking terms from the front avoids repeats without checking for them. The
    // pool is a copy, so the shared lists keep their order.
    std::shuffle(pool.begin(), pool.end(), random);
    const QString heading = german ? QStringLiteral("Begriffe") : QStringLiteral("Glossary");
    const QString intro = paragraph(sentences, between(random, 1, 2));
    QStringList terms, definitions;
    // Casing comes before the ending, and the finished term is used for the unit and the source
    // alike, so the two match to the last sign. Casing 1 makes every letter small, so "Kickoff
    // call" becomes "kickoff call", and German nouns lose their capitals.
    for (int t = 0; t < count; ++t) {
        QString term = casing == 1 ? pool[t].toLower() : casing == 3 ? pool[t].toUpper() : pool[t];
        term += ending == 0 ? QStringLiteral(".") : ending == 1 ? QStringLiteral(":") : QString();
        terms << term;
        definitions << paragraph(sentences, between(random, 1, 2));
        document.units << term + QLatin1Char(' ') + definitions.last();
    }
    const QString outro = paragraph(sentences, 1);
    document.paragraphs << intro << outro;
    document.pieces << heading << intro << outro;
    const int points = between(random, 9, 11);
    if (producer == Producer::groff) {
        QString source =
            QString::fromLatin1(groffOpening) +
            QStringLiteral(".ds CH\n.nr PS %1\n.nr VS %2\n").arg(points).arg(points + 2);
        // PD is the space ms leaves between paragraphs. At zero the entries follow one another
        // with no gap, and only the indent tells them apart. It is set before the first paragraph
        // so that it holds for the whole page.
        if (chance(random))
            source += QStringLiteral(".nr PD 0\n");
        source += QStringLiteral(".SH\n%1\n.LP\n%2\n").arg(heading, intro);
        // One indent serves all entries of a glossary, so the definitions share a left edge. .IP
        // reads the bare number in ens. The quotes around the term are needed because many terms
        // hold a blank: without them "Notice period" would give "period" as the indent.
        const int indent = between(random, 12, 18);
        for (int t = 0; t < count; ++t)
            source +=
                QStringLiteral(".IP \"%1\" %2\n%3\n").arg(terms[t]).arg(indent).arg(definitions[t]);
        source += QStringLiteral(".LP\n%1\n").arg(outro);
        writeFile(document.name + (german ? QStringLiteral(".de.ms") : QStringLiteral(".ms")),
                  source);
    } else {
        // The definition's left margin is the term's width plus 0 to 2 em, so it never starts
        // inside the box of the term: with 9 it stands at 9, 10 or 11 em. Clearing left makes each
        // term start below the one before instead of floating up beside it.
        const int width = between(random, 8, 11);
        const QString css =
            QStringLiteral("@page { size: %1; margin: 2cm; }\nbody { font-size: %2pt; }\n"
                           "dt { float: left; clear: left; width: %3em; font-weight: %4; }\n"
                           "dd { margin: 0 0 %5pt %6em; }\n")
                .arg(chance(random) ? u"A4" : u"letter")
                .arg(points)
                .arg(width)
                .arg(chance(random) ? u"bold" : u"normal")
                .arg(between(random, 0, 8))
                .arg(width + between(random, 0, 2));
        QString body =
            QStringLiteral("<h2>%1</h2>\n<p>%2</p>\n<dl>\n").arg(html(heading), html(intro));
        for (int t = 0; t < count; ++t)
            body += QStringLiteral("<dt>%1</dt><dd>%2</dd>\n")
                        .arg(html(terms[t]), html(definitions[t]));
        body += QStringLiteral("</dl>\n<p>%1</p>\n").arg(html(outro));
        writeFile(document.name + QStringLiteral(".html"),
                  QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">"
                                 "<style>%2</style></head>\n<body>\n%3</body></html>\n")
                      .arg(german ? u"de" : u"en", css, body));
    }
    return document;
}

// ReportLab's Table of short cells between two paragraphs, as the plain tables are drawn.
inline Document reportlabTable(Random& random, const QString& folder, int index)
{
    // Unlike abbreviationTable, this one takes its cells from cellText and price, so it serves as
    // the ordinary case for ReportLab. The producer is fixed and not passed in.
    Document document =
        newDocument(folder, "table", index, Family::reportlabTables, Producer::reportlab);
    const int columns = between(random, 2, 4);
    const int rowCount = between(random, 3, 7);
    const bool priced = chance(random);
    const int casing = between(random, 0, 2);
    // Shares about 13 words among the columns with six at most: two columns allow 6 words a cell,
    // three allow 4 and four allow 3. The lower bound of 1 would matter only past 13 columns.
    const int maxWords = std::max(1, std::min(6, 13 / columns));
    // The flag lets one callable make both sorts of row, so their cell counts agree. Headers have
    // one or two words with a capital, and a priced table gets an ordinary header over its last
    // column too.
    const auto row = [&](bool header) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            if (header)
                cells << cellText(random, between(random, 1, 2), 1);
            else if (priced && c == columns - 1)
                cells << price(random);
            else
                cells << cellText(random, between(random, 1, maxWords), casing);
        }
        return cells;
    };
    QList<QStringList> rows{fittingRow(Producer::reportlab, [&] { return row(true); })};
    for (int r = 0; r < rowCount; ++r)
        rows << fittingRow(Producer::reportlab, [&] { return row(false); });
    // Taken after fitting, so only rows that were kept become units; the header is the first of
    // them.
    for (const QStringList& cells : std::as_const(rows))
        document.units << cells.join(QLatin1Char(' '));
    TableSetting setting;
    setting.boxed = chance(random);
    setting.spread = between(random, 0, 3) == 0;
    writeTable(random, document, rows, setting, false);
    return document;
}

// ReportLab's prose in two or three frames under a full-width title.
inline Document reportlabProse(Random& random, const QString& folder, int index)
{
    // Prose has no table and no units. What it records are paragraphs, the body text alone, and
    // pieces, which hold the title and headings too in the order in which they are set.
    Document document =
        newDocument(folder, "prose", index, Family::reportlabProse, Producer::reportlab);
    const int columns = between(random, 2, 3);
    const bool german = chance(random);
    const bool tight = chance(random);
    const bool justified = chance(random);
    SentenceSource sentences(random, german);
    const QString title = german ? QStringLiteral("Quillmere für Vertriebsteams")
                                 : QStringLiteral("Quillmere for sales teams");
    document.pieces << title;
    QJsonArray blocks; // a heading is marked by a leading '#'
    // Three columns may have up to 14 paragraphs and two up to 10. The loop also ends when the
    // source runs out of sentences, so a document can turn out shorter than the count drawn.
    const int count = between(random, 6, columns == 2 ? 10 : 14);
    for (int p = 0; p < count && !sentences.empty(); ++p) {
        // No heading comes directly after the title, and each heading is followed by a paragraph
        // in the same pass, so none is left standing last with nothing under it.
        if (p > 0 && between(random, 0, 3) == 0) {
            const QString heading =
                german ? pick(random, germanHeadings) : pick(random, englishHeadings);
            // The script takes the mark off before setting the heading, so it goes into the block
            // but not into pieces. A paragraph must not begin with '#', or it would be set as a
            // heading with its first character gone.
            blocks.append(QLatin1Char('#') + heading);
            document.pieces << heading;
        }
        const QString text = paragraph(sentences, between(random, 1, 3));
        blocks.append(text);
        document.paragraphs << text;
        document.pieces << text;
    }
    // "prose" selects the script's branch with frames, and each page name must be a key of its
    // pages dictionary. The gap is the distance between columns in points, as little as 12. With
    // tight spacing, paragraphs follow one another without extra space.
    writeJson(document.name + QStringLiteral(".json"),
              QJsonObject{{QStringLiteral("kind"), QStringLiteral("prose")},
                          {QStringLiteral("page"),
                           pick(random, std::array{"A4", "letter", "A4 landscape"})},
                          {QStringLiteral("fontSize"), between(random, 9, 12)},
                          {QStringLiteral("justified"), justified},
                          {QStringLiteral("spaceAfter"), tight ? 0 : 6},
                          {QStringLiteral("columns"), columns},
                          {QStringLiteral("gap"), between(random, 12, 28)},
                          {QStringLiteral("title"), title},
                          {QStringLiteral("blocks"), blocks}});
    return document;
}

// The documents of one family, from their own seeded draws: a family's documents stay the same
// whatever the counts of the others. The table families take groff, WeasyPrint and ReportLab in
// turn, the glossaries groff and WeasyPrint.
inline QList<Document> familyDocuments(Family family, int count, int seed, const QString& folder)
{
    // The family's number is part of the seed, so renumbering the enum gives a family other
    // documents. The generator is made anew for each call and runs on from one document to the
    // next, so a larger count adds documents at the end and leaves the earlier ones as they were.
    // Builders that use std::shuffle repeat exactly only with the same standard library, as its
    // algorithm is not fixed by the standard.
    std::seed_seq sequence{seed, int(family)};
    Random random(sequence);
    QList<Document> documents;
    for (int i = 0; i < count; ++i) {
        switch (family) {
        case Family::abbreviationTables:
            // The cast relies on the producers being numbered from zero with latex after those
            // used here. The index also goes into the file name, so each name is unique even
            // though the producers repeat.
            documents << abbreviationTable(random, folder, i, Producer(i % producersBeforeLatex));
            break;
        case Family::questionTables:
            documents << questionTable(random, folder, i, Producer(i % producersBeforeLatex));
            break;
        case Family::forms:
            documents << form(random, folder, i, Producer(i % producersBeforeLatex));
            break;
        case Family::glossaries:
            // Two and not producersBeforeLatex, because glossary has no JSON form. The first two
            // producers have to stay groff and WeasyPrint.
            documents << glossary(random, folder, i, Producer(i % 2));
            break;
        case Family::reportlabTables:
            documents << reportlabTable(random, folder, i);
            break;
        case Family::reportlabProse:
            documents << reportlabProse(random, folder, i);
            break;
        // Asking for one of these gives an empty list and writes no file, whatever the count. They
        // are spelled out and not covered by a default, so a compiler can point to a newly added
        // family that has no case here.
        case Family::tables:
        case Family::prose:
        case Family::shortProse:
        case Family::priceLists:
        case Family::sideNotes:
        case Family::invoices:
        case Family::quotes:
        case Family::orderForms:
        case Family::labelSheets:
        case Family::letters:
        case Family::statements:
        case Family::repeatedPhrases:
        case Family::greetingQuotes:
        case Family::repeatedItems:
        case Family::records:
        case Family::labelValues:
        case Family::contracts:
        case Family::composedPages:
        case Family::kinds:
            break;
        }
    }
    return documents;
}

// Typesets every ReportLab document named on its command line from its .json description.
inline const char* const reportlabScript = R"(
import sys, json
from xml.sax.saxutils import escape
from reportlab.lib import colors
from reportlab.lib.enums import TA_JUSTIFY, TA_LEFT, TA_RIGHT
from reportlab.lib.pagesizes import A4, letter, landscape
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.units import cm
from reportlab.pdfbase.pdfmetrics import stringWidth
from reportlab.lib.pagesizes import A5
from reportlab.platypus import (BaseDocTemplate, Frame, FrameBreak, NextPageTemplate,
                                PageTemplate, Paragraph, Table, TableStyle)
from reportlab.platypus.doctemplate import LayoutError
from reportlab.platypus import Spacer
import io
try:
    import pyphen
except ImportError:
    pyphen = None
pages = {'A4': A4, 'letter': letter, 'A4 landscape': landscape(A4),
         'A5 landscape': landscape(A5), 'slide': (720, 405)}

# A short page: frames side by side at the head of the page, as high as the least that holds
# the text, so that it balances across them.
def short_page(name, spec):
    size, font = spec['fontSize'], spec['font']
    bold = {'Helvetica': 'Helvetica-Bold', 'Times-Roman': 'Times-Bold'}[font]
    body = ParagraphStyle('body', fontName=font, fontSize=size, leading=size * 1.2,
                          spaceAfter=spec['spaceAfter'], firstLineIndent=spec['indent'],
                          alignment=TA_JUSTIFY if spec['justified'] else TA_LEFT)
    # Hyphenated where pyphen has the language's patterns.
    language = {'en': 'en_US', 'de': 'de_DE'}.get(spec['hyphenation'])
    if language and pyphen and pyphen.language_fallback(language):
        body.hyphenationLang = language
        body.embeddedHyphenation = 1
    title = ParagraphStyle('title', fontName=bold, fontSize=size + 6, leading=(size + 6) * 1.2)
    width, height = pages[spec['page']]
    margin, columns, gap = spec['margin'], spec['columns'], spec['gap']
    inner = width - 2 * margin
    column = (inner - gap * (columns - 1)) / columns
    head = (size + 6) * 1.2 + 12 if spec['title'] else 0
    def build(target, high):
        doc = BaseDocTemplate(target, pagesize=(width, height), leftMargin=margin,
                              rightMargin=margin, topMargin=margin, bottomMargin=margin)
        top = height - margin
        frames = [Frame(margin + i * (column + gap), top - head - high, column, high,
                        leftPadding=0, rightPadding=0, topPadding=0, bottomPadding=0)
                  for i in range(columns)]
        story = []
        if head:
            frames.insert(0, Frame(margin, top - head, inner, head, leftPadding=0,
                                   rightPadding=0, topPadding=0, bottomPadding=0))
            story += [Paragraph(escape(spec['title']), title), FrameBreak()]
        doc.addPageTemplates([PageTemplate('page', frames)])
        story += [Paragraph(escape(text), body) for text in spec['paragraphs']]
        try:
            doc.build(story)
        except LayoutError:
            return 2
        return doc.page
    low, high = 2 * size, int(height - 2 * margin - head)
    while low < high:
        middle = (low + high) // 2
        if build(io.BytesIO(), middle) == 1:
            high = middle
        else:
            low = middle + 1
    build(name + '.pdf', high + 1)

# A business page: blocks of lines, a block beside another (a Table of two cells), tables of
# items set right where they hold figures, labels with their values, fields two pairs a row,
# paragraphs and lists, one under the other.
def business_page(name, spec):
    size, font = spec['fontSize'], spec['font']
    bold = {'Helvetica': 'Helvetica-Bold', 'Times-Roman': 'Times-Bold'}[font]
    body = ParagraphStyle('body', fontName=font, fontSize=size, leading=size * spec['leading'],
                          spaceAfter=spec['spaceAfter'],
                          alignment=TA_JUSTIFY if spec['justified'] else TA_LEFT)
    cell = ParagraphStyle('cell', parent=body, spaceAfter=0, alignment=TA_LEFT)
    flush = ParagraphStyle('flush', parent=cell, alignment=TA_RIGHT)
    label = ParagraphStyle('label', parent=cell, fontName=bold if spec['boldLabels'] else font)
    item = ParagraphStyle('item', parent=body, leftIndent=14, bulletIndent=2)
    heading = ParagraphStyle('heading', parent=body, fontName=bold, fontSize=size + 4,
                             leading=(size + 4) * 1.25, spaceAfter=8, alignment=TA_LEFT)
    width, height = pages[spec['page']]
    margin, pad, above = spec['margin'], spec['padding'], spec['paddingAbove']
    inner = width - 2 * margin
    doc = BaseDocTemplate(name + '.pdf', pagesize=(width, height), leftMargin=margin,
                          rightMargin=margin, topMargin=margin, bottomMargin=margin)
    doc.addPageTemplates([PageTemplate('page', [Frame(margin, margin, inner, height - 2 * margin,
                                                      leftPadding=0, rightPadding=0,
                                                      topPadding=0, bottomPadding=0)])])
    def lines(texts, style):
        return Paragraph('<br/>'.join(escape(t) for t in texts), style)
    def padded(style, ruled):
        style += [('VALIGN', (0, 0), (-1, -1), 'TOP'),
                  ('LEFTPADDING', (0, 0), (-1, -1), pad),
                  ('RIGHTPADDING', (0, 0), (-1, -1), pad),
                  ('TOPPADDING', (0, 0), (-1, -1), above),
                  ('BOTTOMPADDING', (0, 0), (-1, -1), above)]
        if ruled:
            style.append(('GRID', (0, 0), (-1, -1), 0.5, colors.grey))
        return TableStyle(style)
    story = []
    parts = spec['elements']
    for at, part in enumerate(parts):
        kind = part['type']
        # No space under a table that a block is set right against.
        gap = [] if at + 1 < len(parts) and parts[at + 1]['close'] else [Spacer(1, size)]
        if kind == 'heading':
            story.append(Paragraph(escape(part['lines'][0]), heading))
        elif kind == 'block':
            story.append(lines(part['lines'], cell if part['close'] else body))
        elif kind == 'paragraph':
            story.append(Paragraph(escape(part['lines'][0]), cell if part['close'] else body))
        elif kind == 'list':
            story += [Paragraph(escape(text), item, bulletText='\u2022')
                      for text in part['lines']]
        elif kind == 'side':
            share = part['share'] / 100
            table = Table([[lines(part['lines'], cell),
                            lines(part['right'], flush if part['rightAligned'] else cell)]],
                          colWidths=[inner * (1 - share), inner * share])
            table.setStyle(TableStyle([('VALIGN', (0, 0), (-1, -1), 'TOP'),
                                       ('LEFTPADDING', (0, 0), (-1, -1), 0),
                                       ('RIGHTPADDING', (0, 0), (-1, -1), 0)]))
            story += [table, Spacer(1, 2 * size)]
        elif kind == 'table':
            rows = part['rows']
            style = [('FONT', (0, 0), (-1, -1), font, size)]
            for c, figures in enumerate(part['numeric']):
                if figures:
                    style.append(('ALIGN', (c, 0), (c, -1), 'RIGHT'))
            if part['header']:
                style.append(('FONT', (0, 0), (-1, 0), bold, size))
            table = Table(rows, hAlign='LEFT')
            table.setStyle(padded(style, part['ruled']))
            story += [table] + gap
        elif kind == 'labels':
            share = part['share'] / 100
            rows = [[Paragraph(escape(row[0]), label), lines(row[1:], cell)]
                    for row in part['rows']]
            table = Table(rows, colWidths=[inner * share, inner * (1 - share)], hAlign='LEFT')
            table.setStyle(padded([], part['ruled'] or part['layout'] == 1))
            story += [table] + gap
        elif kind == 'fields':
            style = [('FONT', (0, 0), (-1, -1), font, size)]
            if spec['boldLabels']:
                style += [('FONT', (0, 0), (0, -1), bold, size),
                          ('FONT', (2, 0), (2, -1), bold, size)]
            table = Table(part['rows'], hAlign='LEFT',
                          colWidths=[inner / 4] * 4 if part['spread'] else None)
            table.setStyle(padded(style, False))
            story += [table] + gap
    doc.build(story)

for name in sys.argv[1:]:
    with open(name + '.json', encoding='utf-8') as f:
        spec = json.load(f)
    if spec['kind'] == 'short':
        short_page(name, spec)
        continue
    if spec['kind'] == 'business':
        business_page(name, spec)
        continue
    size = spec['fontSize']
    body = ParagraphStyle('body', fontName='Helvetica', fontSize=size, leading=size * 1.25,
                          spaceAfter=spec.get('spaceAfter', 6),
                          alignment=TA_JUSTIFY if spec.get('justified') else TA_LEFT)
    heading = ParagraphStyle('heading', parent=body, fontName='Helvetica-Bold',
                             fontSize=size + 2, leading=(size + 2) * 1.3, spaceBefore=6,
                             spaceAfter=4, alignment=TA_LEFT, keepWithNext=1)
    title = ParagraphStyle('title', parent=heading, fontSize=18, leading=22, spaceAfter=10)
    width, height = pages[spec['page']]
    margin = 2 * cm
    doc = BaseDocTemplate(name + '.pdf', pagesize=(width, height), leftMargin=margin,
                          rightMargin=margin, topMargin=margin, bottomMargin=margin)
    inner = width - 2 * margin
    story = []
    if spec['kind'] == 'prose':
        columns, gap = spec['columns'], spec['gap']
        column = (inner - gap * (columns - 1)) / columns
        top = 1.5 * cm
        def frames(below):
            return [Frame(margin + i * (column + gap), margin, column,
                          height - 2 * margin - below, leftPadding=0, rightPadding=0,
                          topPadding=0, bottomPadding=0) for i in range(columns)]
        head = Frame(margin, height - margin - top, inner, top, leftPadding=0,
                     rightPadding=0, topPadding=0, bottomPadding=0)
        doc.addPageTemplates([PageTemplate('first', [head] + frames(top)),
                              PageTemplate('later', frames(0))])
        story += [Paragraph(escape(spec['title']), title), NextPageTemplate('later'),
                  FrameBreak()]
        for block in spec['blocks']:
            if block.startswith('#'):
                story.append(Paragraph(escape(block[1:]), heading))
            else:
                story.append(Paragraph(escape(block), body))
    else:
        doc.addPageTemplates([PageTemplate('page', [Frame(margin, margin, inner,
                                                          height - 2 * margin)])])
        story.append(Paragraph(escape(spec['heading']), heading))
        story.append(Paragraph(escape(spec['intro']), body))
        rows = spec['rows']
        columns = len(rows[0])
        padding = spec['padding']
        widths = None
        if spec['spread']:
            # Each column as wide as its widest cell, the spare width shared out among them.
            widths = [max(stringWidth(row[c], 'Helvetica-Bold', size) for row in rows)
                      + 2 * padding for c in range(columns)]
            widths = [w * max(1, inner / sum(widths)) for w in widths]
        table = Table(rows, hAlign='LEFT', colWidths=widths)
        style = [('FONT', (0, 0), (-1, -1), 'Helvetica', size),
                 ('VALIGN', (0, 0), (-1, -1), 'TOP'),
                 ('LEFTPADDING', (0, 0), (-1, -1), padding),
                 ('RIGHTPADDING', (0, 0), (-1, -1), padding)]
        if spec['headerRow']:
            style.append(('FONT', (0, 0), (-1, 0), 'Helvetica-Bold', size))
        if spec['labelColumns']:
            for c in range(0, columns, 2):
                style.append(('FONT', (c, 0), (c, -1), 'Helvetica-Bold', size))
        if spec.get('rules'):
            style.append(('LINEBELOW', (0, 0), (-1, -2), 0.5, colors.grey))
        if spec['boxed']:
            style.append(('GRID', (0, 0), (-1, -1), 0.5, colors.grey))
        table.setStyle(TableStyle(style))
        story += [table, Paragraph(escape(spec['outro']), body)]
    doc.build(story)
)";

} // namespace quillmere::bench::pdf
