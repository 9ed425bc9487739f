#pragma once

// The business pages of the reading-order benchmark: invoices, quotes, order forms, label sheets
// (data sheets and résumés) and letters, set by WeasyPrint, groff (-ms, tbl), LaTeX and
// ReportLab in turn. They hold what a general reader finds hard on such pages: a table with a
// short line or two by it, a column of labels whose values wrap over two or three lines, columns
// of figures set right, and an address beside a date or number block. Each family draws its
// words (companies, people, streets, towns, items, labels, values), sizes, widths, spacing and
// which blocks are present from its own seeded stream.

#include "PdfReadingOrderColumnFamilies.h"

#include <QRegularExpression>

#include <numeric>

namespace quillmere::bench::pdf {

inline const char* const streetNames[] = {
    "Weir Street",   "Mill Lane",   "Harbour Road",  "Station Road", "Park Avenue",
    "Church Street", "Quay Street", "Market Row",    "Lindenweg",    "Hafenstraße",
    "Bergstraße",    "Kings Road",  "Bridge Street", "Elm Grove"};
inline const char* const towns[] = {
    "Norwich NR3 1AB", "York YO1 7HH",   "Leeds LS1 4DY", "Cork T12 X8F2",
    "Dublin D02 Y006", "10115 Berlin",   "20095 Hamburg", "80331 München",
    "1010 Wien",       "8001 Zürich",    "28195 Bremen",  "8010 Graz",
    "Bristol BS1 5TR", "Galway H91 E2K", "Leipzig 04109", "Luzern 6003"};
inline const char* const placeNames[] = {"York",   "Leeds",  "Norwich", "Cork",   "Dublin",
                                         "Berlin", "Bremen", "Hamburg", "Vienna", "Zurich"};
inline const char* const monthNames[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
inline const char* const honorifics[] = {"Dr", "Ms", "Mr", "Prof."};
inline const char* const services[] = {"Call recording seat, annual",
                                       "Onboarding workshop",
                                       "Training session, half day",
                                       "Setup fee",
                                       "Support plan, monthly",
                                       "Data migration",
                                       "Licence renewal",
                                       "Travel costs",
                                       "Spare foam covers",
                                       "Room kit installation",
                                       "Extra storage, 1 TB",
                                       "Transcription hours"};
inline const char* const invoiceClosings[] = {
    "Kindly settle within fourteen days.",
    "Payment within 30 days, no deduction.",
    "Thank you for your order.",
    "All amounts before tax.",
    "Please quote the invoice number with your payment.",
    "Bank: Harbour Bank, IBAN DE12 3456 7890 1234 5678 90",
    "Questions about this invoice go to billing@quillmere.example.",
    "The goods remain ours until paid in full.",
    "VAT is shown separately where it applies.",
};
inline const char* const quoteLines[] = {
    "Valid for 30 days",     "Open until 30 June",      "Prices in EUR",
    "Delivery in two weeks", "All amounts before tax.", "Shipping within a week.",
    "Valid until 31 March",  "Prices exclude VAT",      "Installation on request",
    "Payment on delivery",   "Delivery free of charge", "We look forward to your reply.",
};
inline const char* const orderSentences[] = {
    "Please send the signed form to our sales office.",
    "We confirm each order within one working day.",
    "Orders placed before noon ship the same day.",
    "The prices of the current price list apply.",
    "Changes to an order are possible until it ships.",
    "Delivery is free for orders above 200 EUR.",
};
inline const char* const orderItems[] = {
    "Three desk microphones with foam covers",
    "One onboarding workshop for the sales team",
    "Delivery to the Leeds office",
    "Twelve call recording seats for one year",
    "Installation of the room kit by our team",
    "A spare charging dock",
    "Invoice to the purchasing department",
    "Training in English and German",
    "Two ceiling speakers for the board room",
    "Setup of the connected folders",
};
inline const char* const productSentences[] = {
    "Works with every common video call program on Linux, Windows and macOS without a driver.",
    "Two years from the date of purchase, extended to three years when the product is "
    "registered.",
    "Wipe the grille with a dry cloth and keep the unit away from heat and direct sunlight.",
    "Mount it on the table or under the screen with the bracket that comes in the box.",
    "Picks up voices from every seat of a room for twelve people and cuts the noise of the air "
    "conditioning.",
    "Charges in two hours and lasts a full working day of calls on one charge.",
    "Fits a desk, a shelf or a wall, and turns to face the room in steps of fifteen degrees.",
    "Replace the foam cover once a year, or sooner where the room is dusty.",
};
inline const char* const resumeSentences[] = {
    "Regional sales lead at Harbour Sound, where she took the southern region from nine to "
    "thirty accounts.",
    "Inside sales at Larkspur: answered calls, prepared offers and coached new starters.",
    "Economics at the University of Aarhus, with a thesis on discounts in yearly service plans.",
    "Moved every contract of the region to a monthly plan and halved the time to a signed "
    "offer.",
    "Led a team of six account managers and ran the weekly review of the pipeline.",
    "Business studies in Leeds, then two years of field sales for a maker of office furniture.",
    "Hiking, choir singing and restoring old bicycles with the neighbours on Saturdays.",
    "Opened the Dublin office and hired its first four sellers within a year.",
};
inline const char* const languageNames[] = {"Danish",  "English", "French",    "German",
                                            "Spanish", "Italian", "Polish",    "Dutch",
                                            "Swedish", "Irish",   "Portuguese"};
inline const char* const skillNames[] = {
    "Negotiation",  "CRM systems",   "Public speaking", "Key accounts", "Forecasting",
    "Contract law", "Team coaching", "Cold calling",    "Spreadsheets", "Trade fairs"};
inline const char* const boxContents[] = {"Microphone",   "USB cable",      "Foam cover",
                                          "Quick guide",  "Table bracket",  "Carry case",
                                          "Power supply", "Spare batteries"};
inline const char* const connections[] = {"USB-C", "3.5 mm jack", "Bluetooth 5.2", "Ethernet",
                                          "HDMI",  "Wi-Fi 6",     "USB-A",         "XLR"};

inline QString dateText(Random& random)
{
    return QStringLiteral("%1 %2 %3")
        .arg(between(random, 1, 28))
        .arg(pick(random, monthNames))
        .arg(between(random, 2024, 2027));
}

// An amount of cents as "1,240.00" (grouped) or "1240.00".
inline QString money(qint64 cents, bool grouped)
{
    QString whole = QString::number(cents / 100);
    if (grouped) {
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, QLatin1Char(','));
    }
    return QStringLiteral("%1.%2").arg(whole).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// Some of `pool`, drawn without repeating, in the drawn order.
template <std::size_t count>
QStringList some(Random& random, const char* const (&pool)[count], int wanted)
{
    QStringList all;
    for (const char* text : pool)
        all << QString::fromUtf8(text);
    std::shuffle(all.begin(), all.end(), random);
    return all.mid(0, std::min<qsizetype>(wanted, all.size()));
}

// A street line: "Unit 4, Weir Street", "12 Mill Lane" or "Hafenstraße 12".
inline QString streetLine(Random& random)
{
    const QString street = pick(random, streetNames);
    if (street.endsWith(QStringLiteral("straße")) || street.endsWith(QStringLiteral("weg")))
        return QStringLiteral("%1 %2").arg(street).arg(between(random, 1, 120));
    if (between(random, 0, 3) == 0)
        return QStringLiteral("Unit %1, %2").arg(between(random, 1, 20)).arg(street);
    return QStringLiteral("%1 %2").arg(between(random, 1, 120)).arg(street);
}

// An address of `count` lines (3-5): a company, someone it is for, a street, a town, a country.
inline QStringList addressLines(Random& random, int count)
{
    const bool attention = count >= 5 || (count == 4 && chance(random));
    const bool country = count >= 5 || (count == 4 && !attention);
    QStringList lines{company(random)};
    if (attention) {
        const QString honorific = pick(random, honorifics);
        lines << QStringLiteral("Attn. %1 %2").arg(honorific, person(random));
    }
    lines << streetLine(random) << pick(random, towns);
    if (country)
        lines << pick(random, countries);
    return lines;
}

// How a table's column is set.
enum class Align { left, right, centre };

// How wide a table is set: as its producer's writer draws it (in HTML the page's width on some
// pages, elsewhere as wide as its text), as wide as its text, the page's width, or each column
// as wide as it is told.
enum class TableWidth { drawn, natural, page, set };

// One part of a business page, as every producer sets it.
struct BusinessPart
{
    // entries: a title with its dates set right over a place with its town set right, as a
    // résumé's; columns: paragraphs in two columns; beside: a table beside a paragraph.
    enum Kind {
        heading,
        block,
        side,
        table,
        paragraph,
        list,
        labels,
        fields,
        entries,
        columns,
        beside
    };
    Kind kind = paragraph;
    // heading, paragraph: its text; block: its lines; list: its items; side: the left block;
    // columns: its paragraphs; beside: the paragraph.
    QStringList lines;
    QStringList right; // side: the block beside it, on the right
    // side: that block set flush right; labels: the labels set right, toward their values (not
    // as groff's hanging tags or a numbered list's markers); beside: the table on the right
    bool rightAligned = false;
    // side: flex, table, float (HTML), tbl rows or marked blocks (groff), minipages or a tabular
    // (LaTeX); labels: a table, a grid or a ruled table, floats or hanging tags, and in HTML a
    // numbered list too, whose markers are the labels ("1.", "2.", ...); entries: each line
    // with its two ends apart (a title line in groff) or a table of two columns.
    int layout = 0;
    // table, beside: cells; fields: label, value, label, value; labels: the label, then the
    // value's lines (one value of several lines, or a sentence that wraps); entries: a title,
    // its dates, the place, its town, and a sentence under them or none.
    QList<QStringList> rows;
    bool header = false; // table, beside: the first row is a header; entries: titles set bold
    QList<bool> numeric; // table: columns of figures, set right
    // table, beside: each column set left, right or centred, in place of `numeric`
    QList<Align> aligns;
    TableWidth width = TableWidth::drawn; // table
    QList<double> widths;                 // table set so: each column's share of the line
    QList<bool> wraps; // table set so: the columns whose cells wrap within their width
    // table: the column set as narrow as its widest word, so that a cell of two words (a
    // statement's date, "01 Mar") wraps to a line each; none where below 0.
    int narrow = -1;
    bool ruled = false;  // table, labels: rules or a grid
    bool spread = false; // fields: the table takes the page's width
    int share = 30;      // labels: the label column's percentage of the width; side: the right
                         // block's; beside: the table's
    // block, paragraph: set right against the table or fields before or after it, with no space
    // between them; side: against the part after it (but by ReportLab).
    bool close = false;
};

// How a business page is set: the same for all its parts.
struct BusinessStyle
{
    int points = 10;
    bool loose = false;   // loose line spacing and space between paragraphs, or tight
    double leading = 1.2; // the line spacing, as a multiple of the size
    // A table cell's padding in points: across (1-10) and above and below (0-5), tight to loose.
    int across = 6;
    double above = 1;
    bool serif = false;
    bool justified = false;
    bool letterPaper = false;
    bool smallPaper = false; // A5, as some composed pages are (never groff's)
    int margin = 20;         // millimetres
    bool boldLabels = false;
};

inline QString pageSize(const BusinessStyle& style)
{
    return style.smallPaper    ? QStringLiteral("A5")
           : style.letterPaper ? QStringLiteral("letter")
                               : QStringLiteral("A4");
}

// Registers a part's text with the document: what a reading has to keep of it.
inline void addPart(Document& document, const BusinessPart& part)
{
    const auto row = [&](const QString& unit, int at) {
        document.units << unit;
        document.unitRows << at;
        document.pieces << unit;
    };
    int next = document.unitRows.isEmpty() ? 0 : document.unitRows.last() + 1;
    const auto tableRows = [&] {
        for (const QStringList& cells : part.rows) {
            QStringList filled;
            for (const QString& cell : cells) {
                if (!cell.isEmpty())
                    filled << cell;
            }
            row(filled.join(QLatin1Char(' ')), next++);
        }
    };
    switch (part.kind) {
    case BusinessPart::heading:
        document.pieces << part.lines;
        break;
    case BusinessPart::block:
        document.blocks << part.lines;
        document.pieces << part.lines;
        break;
    case BusinessPart::side:
        document.blocks << part.lines << part.right;
        document.pieces << part.lines << part.right;
        break;
    case BusinessPart::table:
        tableRows();
        break;
    case BusinessPart::beside:
        tableRows();
        document.paragraphs << part.lines;
        document.pieces << part.lines;
        break;
    case BusinessPart::entries:
        // Each line a row, the sentence under them a paragraph.
        for (const QStringList& entry : part.rows) {
            row(entry[0] + QLatin1Char(' ') + entry[1], next++);
            row(entry[2] + QLatin1Char(' ') + entry[3], next++);
            if (!entry.value(4).isEmpty()) {
                document.paragraphs << entry[4];
                document.pieces << entry[4];
            }
        }
        break;
    case BusinessPart::labels:
        for (const QStringList& cells : part.rows)
            row(cells.join(QLatin1Char(' ')), next++);
        break;
    case BusinessPart::fields:
        // Two pairs a row, each a unit; the row is one piece.
        for (const QStringList& cells : part.rows) {
            document.units << cells[0] + QLatin1Char(' ') + cells[1]
                           << cells[2] + QLatin1Char(' ') + cells[3];
            document.unitRows << next << next;
            document.pieces << cells.join(QLatin1Char(' '));
            ++next;
        }
        break;
    case BusinessPart::paragraph:
    case BusinessPart::list:
    case BusinessPart::columns:
        document.paragraphs << part.lines;
        document.pieces << part.lines;
        break;
    }
}

// groff source text: a line that starts with a control character set as text.
inline QString groffText(const QString& text)
{
    QString escaped = QString(text).replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    if (escaped.startsWith(QLatin1Char('.')) || escaped.startsWith(QLatin1Char('\'')))
        escaped.prepend(QStringLiteral("\\&"));
    return escaped;
}

inline QString groffLines(const QStringList& lines)
{
    QStringList escaped;
    for (const QString& line : lines)
        escaped << groffText(line);
    return escaped.join(QStringLiteral("\n.br\n"));
}

inline QString htmlLines(const QStringList& lines)
{
    QStringList escaped;
    for (const QString& line : lines)
        escaped << html(line);
    return escaped.join(QStringLiteral("<br>"));
}

inline QString latexLines(const QStringList& lines)
{
    QStringList escaped;
    for (const QString& line : lines)
        escaped << latex(line);
    return escaped.join(QStringLiteral("\\\\\n"));
}

// How a table sets its column: as told, or its figures right and its words left.
inline Align alignOf(const BusinessPart& part, qsizetype column)
{
    if (!part.aligns.isEmpty())
        return part.aligns.value(column);
    return part.numeric.value(column) ? Align::right : Align::left;
}

// The share of the line a table set to widths takes: its columns' together.
inline double widthsTaken(const BusinessPart& part)
{
    return std::accumulate(part.widths.begin(), part.widths.end(), 0.0);
}

// A table in HTML, `below` ems of space under it. Its width is drawn where its part leaves it to
// the writer.
inline QString htmlTable(Random& random, const BusinessPart& part, double below)
{
    QString width;
    switch (part.width) {
    case TableWidth::drawn:
        width = chance(random) ? QStringLiteral("; width: 100%") : QString();
        break;
    case TableWidth::natural:
        break;
    case TableWidth::page:
        width = QStringLiteral("; width: 100%");
        break;
    case TableWidth::set:
        // The columns' widths on the first row: WeasyPrint keeps to them, and sets no column
        // narrower than its longest word.
        width = QStringLiteral("; width: %1%").arg(std::lround(100 * widthsTaken(part)));
        break;
    }
    QString table =
        QStringLiteral("<table style=\"border-collapse: collapse; margin-bottom: %1em%2\">\n")
            .arg(below)
            .arg(width);
    for (qsizetype r = 0; r < part.rows.size(); ++r) {
        const bool head = r == 0 && part.header;
        table += part.ruled ? QStringLiteral("<tr style=\"border-bottom: 1px solid "
                                             "#555\">")
                            : QStringLiteral("<tr>");
        for (qsizetype c = 0; c < part.rows[r].size(); ++c) {
            const QString tag = head ? QStringLiteral("th") : QStringLiteral("td");
            QString attributes;
            if (part.aligns.isEmpty()) {
                // A column as narrow as a table lets it: its widest word.
                attributes = QStringLiteral("%1%2").arg(
                    part.numeric.value(c) ? QStringLiteral(" class=\"num\"") : QString(),
                    c == part.narrow ? QStringLiteral(" style=\"width: 1px\"") : QString());
            } else {
                static const char* const aligned[] = {"left", "right", "center"};
                attributes = QStringLiteral(" style=\"text-align: %1")
                                 .arg(QLatin1String(aligned[int(alignOf(part, c))]));
                if (part.width == TableWidth::set && r == 0)
                    attributes += QStringLiteral("; width: %1%")
                                      .arg(std::lround(100 * part.widths.value(c) /
                                                       std::max(0.01, widthsTaken(part))));
                attributes += QLatin1Char('"');
            }
            table += QStringLiteral("<%1%2>%3</%1>").arg(tag, attributes, html(part.rows[r][c]));
        }
        table += QStringLiteral("</tr>\n");
    }
    return table + QStringLiteral("</table>\n");
}

inline void writeBusinessHtml(Random& random, const Document& document,
                              const QList<BusinessPart>& parts, const BusinessStyle& style)
{
    const QString padding = QStringLiteral("%1pt %2pt").arg(style.above).arg(style.across);
    QString css =
        QStringLiteral("@page { size: %1; margin: %2mm; }\n"
                       "body { font-family: %3; font-size: %4pt; line-height: %5; }\n"
                       "p { margin: 0 0 %6em; text-align: %7; }\nh2 { font-size: 1.3em; }\n"
                       "td, th { padding: %8; vertical-align: top; text-align: left; }\n"
                       ".num { text-align: right; }\n.label { font-weight: %9; }\n")
            .arg(pageSize(style))
            .arg(style.margin)
            .arg(style.serif ? u"serif" : u"sans-serif")
            .arg(style.points)
            .arg(style.leading)
            .arg(style.loose ? 1.0 : 0.6)
            .arg(style.justified ? u"justify" : u"left")
            .arg(padding)
            .arg(style.boldLabels ? u"bold" : u"normal");
    QString body;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const BusinessPart& part = parts[i];
        const bool closeAfter = i + 1 < parts.size() && parts[i + 1].close;
        switch (part.kind) {
        case BusinessPart::heading:
            body += QStringLiteral("<h2>%1</h2>\n").arg(html(part.lines.first()));
            break;
        case BusinessPart::block:
            body += QStringLiteral("<p%1>%2</p>\n")
                        .arg(part.close ? QStringLiteral(" style=\"margin: 0\"") : QString(),
                             htmlLines(part.lines));
            break;
        case BusinessPart::side: {
            const QString align =
                part.rightAligned ? QStringLiteral("right") : QStringLiteral("left");
            const QString below = part.close ? QStringLiteral("0") : QStringLiteral("1.5em");
            if (part.layout == 0) {
                body += QStringLiteral("<div style=\"display: flex; justify-content: "
                                       "space-between; margin-bottom: %1\"><div>%2</div>"
                                       "<div style=\"text-align: %3\">%4</div></div>\n")
                            .arg(below, htmlLines(part.lines), align, htmlLines(part.right));
            } else if (part.layout == 1) {
                body += QStringLiteral("<table style=\"width: 100%; margin-bottom: %1\"><tr>"
                                       "<td style=\"padding: 0\">%2</td><td style=\"padding: 0; "
                                       "width: %3%; text-align: %4\">%5</td></tr></table>\n")
                            .arg(below, htmlLines(part.lines))
                            .arg(part.share)
                            .arg(align, htmlLines(part.right));
            } else {
                body += QStringLiteral("<div style=\"float: right; text-align: %1\">%2</div>\n"
                                       "<p>%3</p>\n<div style=\"clear: both; height: %4\"></div>\n")
                            .arg(align, htmlLines(part.right), htmlLines(part.lines),
                                 part.close ? QStringLiteral("0") : QStringLiteral("1em"));
            }
            break;
        }
        case BusinessPart::table:
            body += htmlTable(random, part, closeAfter ? 0 : 1);
            break;
        case BusinessPart::beside: {
            // The two side by side in the cells of a table that holds them, as wide as the page:
            // WeasyPrint sets a table in a flex box over the text beside it.
            const QString cell = QStringLiteral("<td style=\"padding: 0 %1em 0 0; width: %2%\">%3"
                                                "</td>");
            const QString table = cell.arg(part.rightAligned ? 0 : part.layout + 1)
                                      .arg(part.share)
                                      .arg(htmlTable(random, part, 0));
            const QString text = cell.arg(part.rightAligned ? part.layout + 1 : 0)
                                     .arg(100 - part.share)
                                     .arg(html(part.lines.first()));
            body += QStringLiteral("<table style=\"width: 100%; border-collapse: collapse; "
                                   "margin-bottom: 1em\"><tr>\n%1\n%2</tr></table>\n")
                        .arg(part.rightAligned ? text : table, part.rightAligned ? table : text);
            break;
        }
        case BusinessPart::entries:
            for (const QStringList& entry : part.rows) {
                const auto ends = [&](const QString& left, const QString& right) {
                    const QString start =
                        part.header ? QStringLiteral("<strong>%1</strong>").arg(html(left))
                                    : html(left);
                    if (part.layout == 0)
                        return QStringLiteral("<div style=\"display: flex; justify-content: "
                                              "space-between\"><span>%1</span><span>%2</span>"
                                              "</div>\n")
                            .arg(start, html(right));
                    return QStringLiteral("<tr><td style=\"padding: 0\">%1</td><td style=\""
                                          "padding: 0; text-align: right\">%2</td></tr>\n")
                        .arg(start, html(right));
                };
                QString lines = ends(entry[0], entry[1]) + ends(entry[2], entry[3]);
                if (part.layout != 0)
                    lines = QStringLiteral("<table style=\"width: 100%; border-collapse: "
                                           "collapse\">\n%1</table>\n")
                                .arg(lines);
                body += QStringLiteral("<div style=\"margin-bottom: 0.8em\">\n%1%2</div>\n")
                            .arg(lines, entry.value(4).isEmpty()
                                            ? QString()
                                            : QStringLiteral("<p style=\"margin: 0.2em 0 0\">%1"
                                                             "</p>\n")
                                                  .arg(html(entry[4])));
            }
            break;
        case BusinessPart::columns:
            body += QStringLiteral("<div style=\"columns: 2; column-gap: %1em\">\n")
                        .arg(part.layout + 1);
            for (const QString& text : part.lines)
                body += QStringLiteral("<p>%1</p>\n").arg(html(text));
            body += QStringLiteral("</div>\n");
            break;
        case BusinessPart::paragraph:
            body += QStringLiteral("<p%1>%2</p>\n")
                        .arg(part.close ? QStringLiteral(" style=\"margin: 0\"") : QString(),
                             html(part.lines.first()));
            break;
        case BusinessPart::list:
            body += QStringLiteral("<ul>\n");
            for (const QString& item : part.lines)
                body += QStringLiteral("<li>%1</li>\n").arg(html(item));
            body += QStringLiteral("</ul>\n");
            break;
        case BusinessPart::labels: {
            const int share = part.share;
            const QString align =
                part.rightAligned ? QStringLiteral("; text-align: right") : QString();
            if (part.layout == 0 || part.layout == 1) {
                const QString rule = part.layout == 1 || part.ruled
                                         ? QStringLiteral("; border-bottom: 1px solid #777")
                                         : QString();
                QString rows;
                for (const QStringList& cells : part.rows) {
                    if (part.layout == 0)
                        rows += QStringLiteral("<tr><td class=\"label\" style=\"width: %1%%2\">"
                                               "%3</td><td style=\"%4\">%5</td></tr>\n")
                                    .arg(share)
                                    .arg(rule + align, html(cells.first()), rule.mid(2),
                                         htmlLines(cells.mid(1)));
                    else
                        rows += QStringLiteral("<div class=\"label\" style=\"padding: 2pt 0%1%2\">"
                                               "%3</div><div style=\"padding: 2pt 0%1\">%4</div>\n")
                                    .arg(rule, align, html(cells.first()), htmlLines(cells.mid(1)));
                }
                body += part.layout == 0
                            ? QStringLiteral("<table style=\"width: 100%; border-collapse: "
                                             "collapse; margin-bottom: 1em\">\n%1</table>\n")
                                  .arg(rows)
                            : QStringLiteral("<div style=\"display: grid; grid-template-columns: "
                                             "%1% 1fr; column-gap: %2pt; margin-bottom: 1em\">\n"
                                             "%3</div>\n")
                                  .arg(share)
                                  .arg(between(random, 4, 12))
                                  .arg(rows);
            } else if (part.layout == 3) {
                body += QStringLiteral("<ol style=\"margin: 0 0 1em; padding-left: %1%\">\n")
                            .arg(share);
                for (const QStringList& cells : part.rows)
                    body += QStringLiteral("<li style=\"margin-bottom: %1em\">%2</li>\n")
                                .arg(style.loose ? 0.6 : 0.2)
                                .arg(htmlLines(cells.mid(1)));
                body += QStringLiteral("</ol>\n");
            } else {
                for (const QStringList& cells : part.rows)
                    body += QStringLiteral("<div style=\"clear: left; margin-bottom: %1em\">"
                                           "<div class=\"label\" style=\"float: left; width: "
                                           "%2%%6\">%4</div><div style=\"margin-left: %3%\">%5"
                                           "</div></div>\n")
                                .arg(style.loose ? 0.6 : 0.2)
                                .arg(share)
                                .arg(share + 3)
                                .arg(html(cells.first()), htmlLines(cells.mid(1)), align);
                body += QStringLiteral("<div style=\"clear: left; height: 1em\"></div>\n");
            }
            break;
        }
        case BusinessPart::fields: {
            body += QStringLiteral("<table style=\"margin-bottom: %1em%2\">\n")
                        .arg(closeAfter ? 0 : 1)
                        .arg(part.spread ? QStringLiteral("; width: 100%") : QString());
            for (const QStringList& cells : part.rows)
                body += QStringLiteral("<tr><td class=\"label\">%1</td><td>%2</td>"
                                       "<td class=\"label\">%3</td><td>%4</td></tr>\n")
                            .arg(html(cells[0]), html(cells[1]), html(cells[2]), html(cells[3]));
            body += QStringLiteral("</table>\n");
            break;
        }
        }
    }
    writeFile(document.name + QStringLiteral(".html"),
              QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                             "<style>%1</style></head>\n<body>\n%2</body></html>\n")
                  .arg(css, body));
}

// A table as tbl source, `gap` ens between its columns. Columns set to widths are given them;
// those whose cells wrap set each cell as a block of text.
inline QString groffTable(Random& random, const BusinessPart& part, const BusinessStyle& style,
                          int gap)
{
    QString source = QStringLiteral(".TS\n");
    if (part.width == TableWidth::page)
        source += part.ruled ? (chance(random) ? QStringLiteral("expand box;\n")
                                               : QStringLiteral("expand allbox;\n"))
                             : QStringLiteral("expand;\n");
    else if (part.ruled)
        source += chance(random) ? QStringLiteral("box;\n") : QStringLiteral("allbox;\n");
    const qsizetype columns = part.rows.first().size();
    const auto width = [&](qsizetype c) {
        // A narrow column is five ens wide, two and a half ems: wider than any month's name or
        // "Date", narrower than a date's two words, which a text block wraps.
        if (c == part.narrow)
            return QStringLiteral("w(5n)");
        if (part.width != TableWidth::set)
            return QString();
        // The -ms line is six inches long; the gap after a column is none of its width.
        const double points =
            432 * part.widths.value(c) - (c + 1 < columns ? gap * style.points / 2.0 : 0);
        return QStringLiteral("w(%1i)").arg(std::max(0.3, points / 72), 0, 'f', 2);
    };
    static const char16_t* const keys[] = {u"l", u"r", u"c"};
    const auto format = [&](bool bold) {
        QStringList row;
        for (qsizetype c = 0; c < columns; ++c)
            row << QStringLiteral("%1%2%3%4")
                       .arg(keys[int(alignOf(part, c))], bold ? u"B" : u"", width(c))
                       .arg(c + 1 < columns ? QString::number(gap) : QString());
        return row.join(QLatin1Char(' '));
    };
    if (part.header)
        source += format(true) + QLatin1Char('\n');
    source += format(false) + QStringLiteral(".\n");
    const auto block = [&](qsizetype c) { return c == part.narrow || part.wraps.value(c); };
    for (qsizetype r = 0; r < part.rows.size(); ++r) {
        QStringList cells = part.rows[r];
        bool blocks = false;
        for (qsizetype c = 0; c < cells.size(); ++c)
            blocks = blocks || (block(c) && !cells[c].isEmpty());
        if (blocks && !(r == 0 && part.header)) {
            for (qsizetype c = 0; c < cells.size(); ++c) {
                cells[c] = groffText(cells[c]);
                if (block(c) && !cells[c].isEmpty())
                    cells[c] = (part.wraps.value(c) ? QStringLiteral("T{\n.na\n%1\nT}")
                                                    : QStringLiteral("T{\n%1\nT}"))
                                   .arg(cells[c]);
            }
            source += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
        } else {
            source += groffText(cells.join(QLatin1Char('\t'))) + QLatin1Char('\n');
        }
    }
    return source + QStringLiteral(".TE\n");
}

inline void writeBusinessGroff(Random& random, const Document& document,
                               const QList<BusinessPart>& parts, const BusinessStyle& style)
{
    QString source = QString::fromLatin1(groffOpening) +
                     QStringLiteral(".ds CH\n.nr PS %1\n.nr VS %2\n.nr HY 0\n.nr PD %3v\n")
                         .arg(style.points)
                         .arg(std::lround(style.points * style.leading))
                         .arg(style.loose ? 0.6 : 0.3);
    const QString ragged = style.justified ? QString() : QStringLiteral(".na\n");
    // tbl's gap between columns in ens (half the size), as wide as two cells' padding.
    const int gap = std::max(1, (4 * style.across + style.points / 2) / style.points);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const BusinessPart& part = parts[i];
        // A table with a block set close before it, and a block set close after a table.
        const bool closeBefore = i > 0 && parts[i - 1].close;
        const bool tableBefore = i > 0 && (parts[i - 1].kind == BusinessPart::table ||
                                           parts[i - 1].kind == BusinessPart::fields);
        switch (part.kind) {
        case BusinessPart::heading:
            source += QStringLiteral(".SH\n%1\n").arg(groffText(part.lines.first()));
            break;
        case BusinessPart::block:
            source += QStringLiteral("%1.na\n%2\n%3")
                          .arg(part.close && tableBefore ? QStringLiteral(".br\n")
                                                         : QStringLiteral(".LP\n"),
                               groffLines(part.lines),
                               part.close && !tableBefore ? QStringLiteral(".sp 0\n") : QString());
            break;
        case BusinessPart::side: {
            if (part.layout == 0) {
                // A table of two columns, a line of each block a row.
                source += QStringLiteral(".LP\n.TS\nexpand;\nl %1.\n")
                              .arg(part.rightAligned ? u"r" : u"l");
                const qsizetype count = std::max(part.lines.size(), part.right.size());
                for (qsizetype i = 0; i < count; ++i)
                    source += groffText(part.lines.value(i)) + QLatin1Char('\t') +
                              groffText(part.right.value(i)) + QLatin1Char('\n');
                source += QStringLiteral(".TE\n");
            } else {
                // The left block, then back up to its first line for the right one.
                const int indent = 100 - part.share;
                source += QStringLiteral(".LP\n.nf\n.mk a\n%1\n.nr b \\n[nl]\n.rt \\nau\n"
                                         ".in %2n\n")
                              .arg(groffLines(part.lines).remove(QStringLiteral("\n.br")))
                              .arg(indent * 72 / 100);
                if (part.rightAligned)
                    source += QStringLiteral(".rj %1\n").arg(part.right.size());
                source += groffLines(part.right).remove(QStringLiteral("\n.br")) +
                          QStringLiteral("\n.in 0\n.if \\n[nl]<\\nb .sp |\\nbu\n.fi\n");
            }
            break;
        }
        case BusinessPart::table:
            source += closeBefore ? QString() : QStringLiteral(".LP\n");
            source += groffTable(random, part, style, gap);
            break;
        case BusinessPart::beside: {
            // The left one set first, then back up to its first line for the right one, the
            // paragraph on a line as long as its share.
            const double inches = 6.0 * part.share / 100;
            const QString text = groffText(part.lines.first());
            source += QStringLiteral(".LP\n.mk a\n");
            if (part.rightAligned)
                source += QStringLiteral(".ll %1i\n.na\n%2\n.br\n.nr b \\n[nl]\n.ll 6i\n"
                                         ".rt \\nau\n.in %3i\n%4.in 0\n")
                              .arg(6.0 - inches - 0.3, 0, 'f', 2)
                              .arg(text)
                              .arg(6.0 - inches, 0, 'f', 2)
                              .arg(groffTable(random, part, style, gap));
            else
                source += QStringLiteral("%1.nr b \\n[nl]\n.rt \\nau\n.in %2i\n.na\n%3\n"
                                         ".br\n.in 0\n")
                              .arg(groffTable(random, part, style, gap))
                              .arg(inches + 0.3, 0, 'f', 2)
                              .arg(text);
            source += QStringLiteral(".if \\n[nl]<\\nb .sp |\\nbu\n");
            break;
        }
        case BusinessPart::entries:
            for (const QStringList& entry : part.rows) {
                const QString bold =
                    part.header ? QStringLiteral("\\fB%1\\fP") : QStringLiteral("%1");
                if (part.layout == 0) {
                    // A title line: its first part flush left, its last flush right.
                    source += QStringLiteral(".LP\n.tl '%1''%2'\n.tl '%3''%4'\n")
                                  .arg(bold.arg(groffText(entry[0])), groffText(entry[1]),
                                       groffText(entry[2]), groffText(entry[3]));
                } else {
                    source +=
                        QStringLiteral(".LP\n.TS\nexpand;\nl%1 r.\n%2\t%3\n%4\t%5\n.TE\n")
                            .arg(part.header ? QStringLiteral("B") : QString(), groffText(entry[0]),
                                 groffText(entry[1]), groffText(entry[2]), groffText(entry[3]));
                }
                if (!entry.value(4).isEmpty())
                    source += QStringLiteral(".sp 0.3\n.na\n%1\n").arg(groffText(entry[4]));
            }
            break;
        case BusinessPart::columns:
            // groff -ms sets columns to the page's foot, never balanced: the composer sets its
            // prose on one column, as paragraphs.
            for (const QString& text : part.lines)
                source += QStringLiteral(".LP\n%1%2\n").arg(ragged, groffText(text));
            break;
        case BusinessPart::paragraph:
            source += QStringLiteral("%1%2%3\n%4")
                          .arg(part.close && tableBefore ? QStringLiteral(".br\n")
                                                         : QStringLiteral(".LP\n"),
                               ragged, groffText(part.lines.first()),
                               part.close && !tableBefore ? QStringLiteral(".sp 0\n") : QString());
            break;
        case BusinessPart::list:
            for (const QString& item : part.lines)
                source += QStringLiteral(".IP \\(bu 2\n.na\n%1\n").arg(groffText(item));
            break;
        case BusinessPart::labels: {
            // The -ms line is six inches long.
            const double label = 6.0 * part.share / 100;
            if (part.layout == 2) {
                for (const QStringList& cells : part.rows)
                    source += QStringLiteral(".IP \"%1\" %2i\n.na\n%3\n")
                                  .arg(groffText(cells.first()))
                                  .arg(label, 0, 'f', 2)
                                  .arg(groffLines(cells.mid(1)));
                break;
            }
            source += QStringLiteral(".LP\n.TS\n%1%2%3w(%4i) lw(%5i).\n")
                          .arg(part.layout == 1 ? QStringLiteral("allbox;\n") : QString(),
                               part.rightAligned ? QStringLiteral("r") : QStringLiteral("l"),
                               style.boldLabels ? QStringLiteral("B") : QString())
                          .arg(label - 0.1, 0, 'f', 2)
                          .arg(6.0 - label - 0.5, 0, 'f', 2);
            for (const QStringList& cells : part.rows)
                source += QStringLiteral("%1\tT{\n.na\n%2\nT}\n")
                              .arg(groffText(cells.first()), groffLines(cells.mid(1)));
            source += QStringLiteral(".TE\n");
            break;
        }
        case BusinessPart::fields: {
            source += QStringLiteral("%1.TS\n%2l%3 l%4 l%3 l.\n")
                          .arg(closeBefore ? QString() : QStringLiteral(".LP\n"))
                          .arg(part.spread ? QStringLiteral("expand;\n") : QString(),
                               style.boldLabels ? QStringLiteral("B") : QString())
                          .arg(gap + 2);
            for (const QStringList& cells : part.rows)
                source += groffText(cells.join(QLatin1Char('\t'))) + QLatin1Char('\n');
            source += QStringLiteral(".TE\n");
            break;
        }
        }
    }
    writeFile(document.name + QStringLiteral(".ms"), source);
}

// A table as a LaTeX tabular, its header row bold. A table set to the page's width spreads its
// columns apart; one set to widths gives each column its share of the line, each cell wrapping
// within it (the array package's column types, which a part that needs them loads).
inline QString latexTable(const BusinessPart& part)
{
    QString formats;
    const qsizetype columns = part.rows.first().size();
    static const char* const ragged[] = {"\\raggedright", "\\raggedleft", "\\centering"};
    for (qsizetype c = 0; c < columns; ++c) {
        // Two and a half ems, as in groff: a date's two words take a line each.
        if (c == part.narrow)
            formats += QStringLiteral("p{2.5em}");
        else if (part.width == TableWidth::set)
            formats += QStringLiteral(
                           ">{%1\\arraybackslash}p{\\dimexpr %2\\linewidth-2\\tabcolsep\\relax}")
                           .arg(QLatin1String(ragged[int(alignOf(part, c))]))
                           .arg(part.widths.value(c), 0, 'f', 3);
        else
            formats += QLatin1Char("lrc"[int(alignOf(part, c))]);
        if (c == 0 && part.width == TableWidth::page)
            formats += QStringLiteral("@{\\extracolsep{\\fill}}");
    }
    const bool spread = part.width == TableWidth::page;
    QString source =
        spread ? QStringLiteral("\\noindent\\begin{tabular*}{\\linewidth}{@{}%1@{}}\n").arg(formats)
               : QStringLiteral("\\noindent\\begin{tabular}{@{}%1@{}}\n").arg(formats);
    if (part.ruled)
        source += QStringLiteral("\\hline\n");
    for (qsizetype r = 0; r < part.rows.size(); ++r) {
        QStringList cells;
        for (const QString& cell : part.rows[r])
            cells << (r == 0 && part.header ? QStringLiteral("\\textbf{%1}").arg(latex(cell))
                                            : latex(cell));
        source += cells.join(QStringLiteral(" & ")) + QStringLiteral(" \\\\");
        if (part.ruled)
            source += QStringLiteral(" \\hline");
        source += QLatin1Char('\n');
    }
    return source +
           (spread ? QStringLiteral("\\end{tabular*}\n\n") : QStringLiteral("\\end{tabular}\n\n"));
}

inline void writeBusinessLatex(Random& random, const Document& document,
                               const QList<BusinessPart>& parts, const BusinessStyle& style)
{
    // The article class has 10, 11 and 12 points; 9 is its 10 made small.
    QString source = latexOpening(random, QStringLiteral("%1pt").arg(std::max(10, style.points)),
                                  QStringLiteral("%1,margin=%2mm")
                                      .arg(style.smallPaper    ? u"a5paper"
                                           : style.letterPaper ? u"letterpaper"
                                                               : u"a4paper")
                                      .arg(style.margin),
                                  false);
    // Packages only the parts that need them load.
    const auto any = [&](auto needs) { return std::any_of(parts.begin(), parts.end(), needs); };
    if (any([](const BusinessPart& part) { return part.width == TableWidth::set; }))
        source += QStringLiteral("\\usepackage{array}\n");
    if (any([](const BusinessPart& part) { return part.kind == BusinessPart::columns; }))
        source += QStringLiteral("\\usepackage{multicol}\n");
    source += latexSpacing(style.loose ? Spacing::spaced : Spacing::tight) +
              QStringLiteral("\\hyphenpenalty=10000\n\\exhyphenpenalty=10000\n"
                             "\\setlength{\\tabcolsep}{%1pt}\n"
                             "\\renewcommand{\\arraystretch}{%2}\n\\begin{document}\n")
                  .arg(style.across)
                  .arg(1.0 + style.above * 0.08);
    source += QStringLiteral("\\linespread{%1}\\selectfont\n").arg(style.leading / 1.2, 0, 'f', 3);
    if (style.points < 10)
        source += QStringLiteral("\\small\n");
    if (!style.justified)
        source += QStringLiteral("\\raggedright\n");
    const QString bold = style.boldLabels ? QStringLiteral("\\textbf{%1}") : QStringLiteral("%1");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const BusinessPart& part = parts[i];
        const bool closeBefore = i > 0 && parts[i - 1].close;
        const bool closeAfter = i + 1 < parts.size() && parts[i + 1].close;
        const bool tableBefore = i > 0 && (parts[i - 1].kind == BusinessPart::table ||
                                           parts[i - 1].kind == BusinessPart::fields);
        switch (part.kind) {
        case BusinessPart::heading:
            source += QStringLiteral("\\section*{%1}\n").arg(latex(part.lines.first()));
            break;
        case BusinessPart::block:
            source += QStringLiteral("%1\\noindent %2\n\n")
                          .arg(part.close && tableBefore ? QStringLiteral("\\vspace{-\\parskip}")
                                                         : QString(),
                               latexLines(part.lines));
            break;
        case BusinessPart::side: {
            const QString flush = part.rightAligned ? QStringLiteral("\\raggedleft")
                                                    : QStringLiteral("\\raggedright");
            const QString skip = part.close ? QString() : QStringLiteral("\\bigskip\n");
            if (part.layout == 0) {
                source += QStringLiteral("\\noindent\\begin{minipage}[t]{0.5\\textwidth}"
                                         "\\raggedright\n%1\n\\end{minipage}\\hfill"
                                         "\\begin{minipage}[t]{0.%2\\textwidth}%3\n%4\n"
                                         "\\end{minipage}\n\n%5")
                              .arg(latexLines(part.lines))
                              .arg(part.share)
                              .arg(flush, latexLines(part.right), skip);
            } else {
                source += QStringLiteral("\\noindent\\begin{tabular*}{\\textwidth}"
                                         "{@{}l@{\\extracolsep{\\fill}}%1@{}}\n")
                              .arg(part.rightAligned ? u"r" : u"l");
                const qsizetype count = std::max(part.lines.size(), part.right.size());
                for (qsizetype i = 0; i < count; ++i)
                    source += latex(part.lines.value(i)) + QStringLiteral(" & ") +
                              latex(part.right.value(i)) + QStringLiteral(" \\\\\n");
                source += QStringLiteral("\\end{tabular*}\n\n") + skip;
            }
            break;
        }
        case BusinessPart::table:
            source += (closeBefore ? QStringLiteral("\\vspace{-\\parskip}") : QString()) +
                      latexTable(part) + (closeAfter ? QString() : QStringLiteral("\\medskip\n"));
            break;
        case BusinessPart::beside: {
            // Two minipages, their first lines level.
            const QString table =
                QStringLiteral("\\begin{minipage}[t]{%1\\linewidth}\\vspace{0pt}\n%2"
                               "\\end{minipage}")
                    .arg(part.share / 100.0, 0, 'f', 2)
                    .arg(latexTable(part));
            const QString text = QStringLiteral("\\begin{minipage}[t]{%1\\linewidth}"
                                                "\\vspace{0pt}\\raggedright\n%2\n\\end{minipage}")
                                     .arg((95 - part.share) / 100.0, 0, 'f', 2)
                                     .arg(latex(part.lines.first()));
            source += QStringLiteral("\\noindent %1\\hfill%2\n\n\\medskip\n")
                          .arg(part.rightAligned ? text : table, part.rightAligned ? table : text);
            break;
        }
        case BusinessPart::entries:
            for (const QStringList& entry : part.rows) {
                const QString title = part.header
                                          ? QStringLiteral("\\textbf{%1}").arg(latex(entry[0]))
                                          : latex(entry[0]);
                if (part.layout == 0)
                    source += QStringLiteral("\\noindent %1\\hfill %2\\\\\n%3\\hfill %4\\par\n")
                                  .arg(title, latex(entry[1]), latex(entry[2]), latex(entry[3]));
                else
                    source += QStringLiteral("\\noindent\\begin{tabular*}{\\linewidth}"
                                             "{@{}l@{\\extracolsep{\\fill}}r@{}}\n%1 & %2 \\\\\n"
                                             "%3 & %4 \\\\\n\\end{tabular*}\n\n")
                                  .arg(title, latex(entry[1]), latex(entry[2]), latex(entry[3]));
                if (!entry.value(4).isEmpty())
                    source += QStringLiteral("\\noindent %1\\par\n").arg(latex(entry[4]));
                source += QStringLiteral("\\medskip\n");
            }
            break;
        case BusinessPart::columns:
            source += QStringLiteral("\\setlength{\\columnsep}{%1em}\n\\begin{multicols}{2}\n")
                          .arg(part.layout + 1);
            for (const QString& text : part.lines)
                source += latex(text) + QStringLiteral("\n\n");
            source += QStringLiteral("\\end{multicols}\n");
            break;
        case BusinessPart::paragraph:
            source +=
                (part.close && tableBefore ? QStringLiteral("\\vspace{-\\parskip}") : QString()) +
                latex(part.lines.first()) + QStringLiteral("\n\n");
            break;
        case BusinessPart::list:
            source += QStringLiteral("\\begin{itemize}\n");
            for (const QString& item : part.lines)
                source += QStringLiteral("\\item %1\n").arg(latex(item));
            source += QStringLiteral("\\end{itemize}\n");
            break;
        case BusinessPart::labels: {
            const double label = part.share / 100.0;
            if (part.layout == 2) {
                source += QStringLiteral("\\begin{list}{}{\\setlength{\\labelwidth}{%1\\linewidth}"
                                         "\\setlength{\\labelsep}{0.02\\linewidth}"
                                         "\\setlength{\\leftmargin}{%2\\linewidth}"
                                         "\\renewcommand{\\makelabel}[1]{%3}}\n")
                              .arg(label - 0.02, 0, 'f', 2)
                              .arg(label, 0, 'f', 2)
                              .arg(part.rightAligned ? QStringLiteral("\\hfil#1")
                                                     : QStringLiteral("#1\\hfil"));
                for (const QStringList& cells : part.rows) {
                    QStringList value;
                    for (const QString& line : cells.mid(1))
                        value << latex(line);
                    source += QStringLiteral("\\item[%1] %2\n")
                                  .arg(bold.arg(latex(cells.first())),
                                       value.join(QStringLiteral("\\newline ")));
                }
                source += QStringLiteral("\\end{list}\n");
                break;
            }
            const QString bar = part.layout == 1 ? QStringLiteral("|") : QString();
            source += QStringLiteral("\\noindent\\begin{tabular}{@{}%1p{%2\\textwidth}%1p{%3"
                                     "\\textwidth}%1@{}}\n")
                          .arg(bar)
                          .arg(label - 0.02, 0, 'f', 2)
                          .arg(0.96 - label, 0, 'f', 2);
            if (part.layout == 1)
                source += QStringLiteral("\\hline\n");
            for (const QStringList& cells : part.rows) {
                QStringList value;
                for (const QString& line : cells.mid(1))
                    value << latex(line);
                source += QStringLiteral("%1%2 & \\raggedright %3 \\tabularnewline%4\n")
                              .arg(part.rightAligned ? QStringLiteral("\\raggedleft ") : QString(),
                                   bold.arg(latex(cells.first())),
                                   value.join(QStringLiteral("\\newline ")),
                                   part.layout == 1 ? QStringLiteral(" \\hline") : QString());
            }
            source += QStringLiteral("\\end{tabular}\n\n\\medskip\n");
            break;
        }
        case BusinessPart::fields: {
            const QString environment =
                part.spread ? QStringLiteral("tabular*") : QStringLiteral("tabular");
            source += part.spread ? QStringLiteral("\\noindent\\begin{tabular*}{\\textwidth}"
                                                   "{@{}l@{\\extracolsep{\\fill}}lll@{}}\n")
                                  : QStringLiteral("\\noindent\\begin{tabular}{@{}llll@{}}\n");
            for (const QStringList& cells : part.rows)
                source += QStringLiteral("%1 & %2 & %3 & %4 \\\\\n")
                              .arg(bold.arg(latex(cells[0])), latex(cells[1]),
                                   bold.arg(latex(cells[2])), latex(cells[3]));
            source += QStringLiteral("\\end{%1}\n\n%2")
                          .arg(environment, closeAfter ? QString() : QStringLiteral("\\medskip\n"));
            break;
        }
        }
    }
    source += QStringLiteral("\\end{document}\n");
    writeFile(document.name + QStringLiteral(".tex"), source);
}

// A text broken into lines of at most `width` characters, at its spaces.
inline QStringList brokenLines(const QString& text, int width)
{
    QStringList lines;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && lines.last().size() + 1 + word.size() <= width)
            lines.last() += QLatin1Char(' ') + word;
        else
            lines << word;
    }
    return lines;
}

inline void writeBusinessReportLab(const Document& document, const QList<BusinessPart>& parts,
                                   const BusinessStyle& style)
{
    static const char* const kinds[] = {"heading",   "block",   "side",   "table",
                                        "paragraph", "list",    "labels", "fields",
                                        "entries",   "columns", "beside"};
    QJsonArray elements;
    for (const BusinessPart& part : parts) {
        BusinessPart::Kind kind = part.kind;
        QList<QStringList> cellRows = part.rows;
        QList<bool> figures = part.numeric;
        bool ruled = part.ruled;
        // A table's cell breaks only where its text does: a narrow column's two words take a
        // line each.
        for (qsizetype r = part.header ? 1 : 0; part.narrow >= 0 && r < cellRows.size(); ++r) {
            QString& cell = cellRows[r][part.narrow];
            const qsizetype space = cell.indexOf(QLatin1Char(' '));
            if (space > 0)
                cell[space] = QLatin1Char('\n');
        }
        if (kind == BusinessPart::labels && part.rightAligned) {
            // Labels set right are a table's column of text set right, its values broken as the
            // width of theirs takes them (about half the size a character).
            const double inner = (style.letterPaper ? 612 : 595.3) - 2 * style.margin * 72 / 25.4;
            const int width =
                int((inner * (100 - part.share) / 100 - 2 * style.across) / (0.5 * style.points));
            kind = BusinessPart::table;
            figures = {true, false};
            ruled = part.ruled || part.layout == 1;
            for (QStringList& cells : cellRows) {
                QStringList value;
                for (const QString& line : cells.mid(1))
                    value << brokenLines(line, width);
                cells = QStringList{cells.first(), value.join(QLatin1Char('\n'))};
            }
        }
        QJsonArray rows;
        for (const QStringList& cells : std::as_const(cellRows))
            rows.append(QJsonArray::fromStringList(cells));
        QJsonArray numeric;
        for (const bool column : std::as_const(figures))
            numeric.append(column);
        QJsonObject element{{QStringLiteral("type"), QLatin1String(kinds[kind])},
                            {QStringLiteral("lines"), QJsonArray::fromStringList(part.lines)},
                            {QStringLiteral("right"), QJsonArray::fromStringList(part.right)},
                            {QStringLiteral("rightAligned"), part.rightAligned},
                            {QStringLiteral("rows"), rows},
                            {QStringLiteral("header"), part.header},
                            {QStringLiteral("numeric"), numeric},
                            {QStringLiteral("ruled"), ruled},
                            {QStringLiteral("layout"), part.layout},
                            {QStringLiteral("spread"), part.spread},
                            {QStringLiteral("close"), part.close},
                            {QStringLiteral("share"), part.share}};
        // A composed table's columns, set as told (composedReportlabScript reads them).
        if (!part.aligns.isEmpty()) {
            static const char* const aligned[] = {"LEFT", "RIGHT", "CENTER"};
            static const char* const widths[] = {"drawn", "natural", "page", "set"};
            QJsonArray aligns, shares, wraps;
            for (qsizetype c = 0; c < part.aligns.size(); ++c) {
                aligns.append(QLatin1String(aligned[int(part.aligns[c])]));
                shares.append(part.widths.value(c));
                wraps.append(part.wraps.value(c));
            }
            element.insert(QStringLiteral("aligns"), aligns);
            element.insert(QStringLiteral("width"), QLatin1String(widths[int(part.width)]));
            element.insert(QStringLiteral("widths"), shares);
            element.insert(QStringLiteral("wraps"), wraps);
        }
        elements.append(element);
    }
    writeJson(document.name + QStringLiteral(".json"),
              QJsonObject{{QStringLiteral("kind"), QStringLiteral("business")},
                          {QStringLiteral("page"), pageSize(style)},
                          {QStringLiteral("fontSize"), style.points},
                          {QStringLiteral("font"), style.serif ? QStringLiteral("Times-Roman")
                                                               : QStringLiteral("Helvetica")},
                          {QStringLiteral("leading"), style.leading},
                          {QStringLiteral("spaceAfter"), style.loose ? 8 : 4},
                          {QStringLiteral("justified"), style.justified},
                          {QStringLiteral("margin"), style.margin * 72.0 / 25.4},
                          {QStringLiteral("padding"), style.across},
                          {QStringLiteral("paddingAbove"), style.above},
                          {QStringLiteral("boldLabels"), style.boldLabels},
                          {QStringLiteral("elements"), elements}});
}

// Writes a business page in its producer's source and registers what a reading must keep.
inline void writeBusiness(Random& random, Document& document, const QList<BusinessPart>& parts,
                          const BusinessStyle& style)
{
    document.table = true;
    document.piecesApart = true;
    for (const BusinessPart& part : parts)
        addPart(document, part);
    switch (document.producer) {
    case Producer::weasyprint:
        writeBusinessHtml(random, document, parts, style);
        break;
    case Producer::groff:
        writeBusinessGroff(random, document, parts, style);
        break;
    case Producer::latex:
        writeBusinessLatex(random, document, parts, style);
        break;
    case Producer::reportlab:
        writeBusinessReportLab(document, parts, style);
        break;
    }
}

inline BusinessStyle businessStyle(Random& random)
{
    BusinessStyle style;
    style.points = between(random, 9, 12);
    style.loose = chance(random);
    style.leading = style.loose ? between(random, 13, 15) / 10.0 : between(random, 20, 23) / 20.0;
    style.across = between(random, 1, 10);
    style.above = between(random, 0, 5);
    style.serif = chance(random);
    style.justified = between(random, 0, 3) == 0;
    style.letterPaper = between(random, 0, 3) == 0;
    style.margin = between(random, 15, 30);
    style.boldLabels = chance(random);
    return style;
}

inline BusinessPart textPart(BusinessPart::Kind kind, QStringList lines)
{
    BusinessPart part;
    part.kind = kind;
    part.lines = std::move(lines);
    return part;
}

// A block beside another: the left one's lines, the right one's, set flush right or left.
inline BusinessPart sidePart(Random& random, Producer producer, QStringList left, QStringList right)
{
    BusinessPart part;
    part.kind = BusinessPart::side;
    part.lines = std::move(left);
    part.right = std::move(right);
    part.rightAligned = between(random, 0, 2) > 0;
    part.layout = between(random, 0, producer == Producer::weasyprint ? 2 : 1);
    part.share = between(random, 30, 42);
    return part;
}

// Item rows of a table: a description (one of `named`, or a part) with a quantity, a unit price
// and their total, or some of those columns; a header or not; a total under them or not. One of
// the items is billed on `repeated` further rows, each with figures of its own, among the others.
inline BusinessPart itemTable(Random& random, int columns, bool withTotal, int repeated = 0,
                              std::span<const char* const> named = services)
{
    BusinessPart items;
    items.kind = BusinessPart::table;
    items.header = chance(random);
    items.ruled = between(random, 0, 2) == 0;
    const bool grouped = chance(random);
    // Which of quantity, unit price and total the columns after the description are.
    const bool quantity = columns >= 3;
    const bool unitPrice = columns == 4 || (columns == 3 && chance(random));
    const bool total = columns != 3 || !unitPrice;
    // Quantities set left in some, as a column of words would be.
    items.numeric << false;
    if (quantity)
        items.numeric << chance(random);
    for (int c = items.numeric.size(); c < columns; ++c)
        items.numeric << true;
    if (items.header) {
        QStringList cells{pick(random, std::array{"Description", "Item", "Service", "Product"})};
        if (quantity)
            cells << pick(random, std::array{"Qty.", "Units", "Quantity", "Qty"});
        if (unitPrice)
            cells << pick(random, std::array{"Unit price", "Price", "Each", "Rate"});
        if (total)
            cells << pick(random, std::array{"Total", "Amount", "Net", "Sum"});
        items.rows << cells;
    }
    qint64 sum = 0;
    // An item's row, with its figures drawn, and what it adds to the sum.
    const auto billed = [&](const QString& item, qint64* amount) {
        const int units = between(random, 0, 2) == 0 ? 1 : between(random, 2, 40);
        qint64 cents = qint64(between(random, 3, 900)) * 100;
        cents += between(random, 0, 3) * 25;
        QStringList cells{item};
        if (quantity)
            cells << QString::number(units);
        if (unitPrice)
            cells << money(cents, grouped);
        if (total)
            cells << money(quantity ? cents * units : cents, grouped);
        *amount = quantity ? cents * units : cents;
        return cells;
    };
    const auto draw = [&] {
        return chance(random) ? QString::fromUtf8(named[between(random, 0, int(named.size()) - 1)])
                              : part(random, 1);
    };
    const int count = between(random, 2, 7);
    QStringList used;
    for (int r = 0; r < count; ++r) {
        QString item = draw();
        for (int attempt = 0; attempt < 20 && used.contains(item); ++attempt)
            item = draw();
        if (used.contains(item))
            continue;
        used << item;
        qint64 amount = 0;
        items.rows << billed(item, &amount);
        sum += amount;
    }
    const int first = items.header ? 1 : 0;
    const QString again =
        repeated > 0 ? items.rows[between(random, first, int(items.rows.size()) - 1)].first()
                     : QString();
    for (int r = 0; r < repeated; ++r) {
        // Rows apart by their figures: none the same as another, or within another's text.
        const auto apart = [&](const QStringList& cells) {
            const QString text = cells.join(QLatin1Char(' '));
            return std::none_of(items.rows.begin() + first, items.rows.end(),
                                [&](const QStringList& other) {
                                    const QString known = other.join(QLatin1Char(' '));
                                    return known.contains(text) || text.contains(known);
                                });
        };
        qint64 amount = 0;
        QStringList cells = billed(again, &amount);
        for (int attempt = 0; attempt < 20 && !apart(cells); ++attempt)
            cells = billed(again, &amount);
        if (!apart(cells))
            continue;
        items.rows.insert(between(random, first, int(items.rows.size())), cells);
        sum += amount;
    }
    if (withTotal && total) {
        QStringList cells(columns, QString());
        cells.first() = pick(random, std::array{"Total", "Total due", "Sum", "Total net"});
        cells.last() = money(sum, grouped);
        items.rows << cells;
    }
    return items;
}

// A block of one or two lines from `pool`.
template <std::size_t count>
BusinessPart shortLines(Random& random, const char* const (&pool)[count])
{
    return textPart(BusinessPart::block, some(random, pool, between(random, 1, 2)));
}

// An invoice: a sender beside a number and date block, a bill-to address or none, the items, then
// a closing line or two or a paragraph.
// An invoice's head: a heading or none, a sender beside a number and date block or none, a
// bill-to address or none.
inline QList<BusinessPart> invoiceHead(Random& random, Producer producer)
{
    QList<BusinessPart> parts;
    if (chance(random))
        parts << textPart(BusinessPart::heading, {pick(random, std::array{"Invoice", "Tax invoice",
                                                                          "Invoice and "
                                                                          "delivery note"})});
    QStringList sender{company(random), streetLine(random), pick(random, towns)};
    if (chance(random))
        sender << (chance(random)
                       ? QStringLiteral("Phone +44 %1 %2")
                             .arg(between(random, 1000, 1999))
                             .arg(between(random, 100000, 999999))
                       : QStringLiteral("VAT ID GB %1").arg(between(random, 100000000, 999999999)));
    const QString colon = chance(random) ? QStringLiteral(":") : QString();
    QStringList numbers{QStringLiteral("Invoice no.%1 %2-%3")
                            .arg(colon)
                            .arg(between(random, 2024, 2027))
                            .arg(between(random, 1, 9999), 4, 10, QLatin1Char('0')),
                        QStringLiteral("Date%1 %2").arg(colon, dateText(random))};
    QStringList more{
        QStringLiteral("Customer no.%1 K-%2").arg(colon).arg(between(random, 1000, 99999)),
        QStringLiteral("Order no.%1 PO-%2").arg(colon).arg(between(random, 100, 9999)),
        QStringLiteral("Due date%1 %2").arg(colon, dateText(random))};
    std::shuffle(more.begin(), more.end(), random);
    numbers << more.mid(0, between(random, 0, 2));
    if (between(random, 0, 3) > 0)
        parts << sidePart(random, producer, sender, numbers);
    if (between(random, 0, 3) > 0) {
        QStringList billTo = addressLines(random, between(random, 3, 5));
        if (chance(random))
            billTo.prepend(pick(random, std::array{"Invoice to:", "Bill to:", "Customer:"}));
        parts << textPart(BusinessPart::block, billTo);
        parts.last().close = between(random, 0, 2) == 0;
    }
    return parts;
}

inline Document invoice(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "invoice", index, Family::invoices, producer);
    const BusinessStyle style = businessStyle(random);
    QList<BusinessPart> parts = invoiceHead(random, producer);
    const int columns = between(random, 3, 4);
    parts << itemTable(random, columns, chance(random));
    if (chance(random))
        parts << shortLines(random, invoiceClosings);
    else
        parts << textPart(BusinessPart::paragraph,
                          {some(random, invoiceClosings, between(random, 2, 3)).join(u' ')});
    parts.last().close = between(random, 0, 2) == 0;
    writeBusiness(random, document, parts, style);
    return document;
}

// A quote: a short line or two ("Quote no. 5170", "Valid for 30 days") before its table, after it
// or on both sides, the table of two to four columns set tight or loose.
inline Document quote(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "quote", index, Family::quotes, producer);
    const BusinessStyle style = businessStyle(random);
    QList<BusinessPart> parts;
    if (chance(random))
        parts << textPart(BusinessPart::heading,
                          {pick(random, std::array{"Quote", "Offer", "Quotation", "Our offer"})});
    const int sides = between(random, 0, 2); // before, after, both
    if (sides != 1) {
        QStringList lines{
            pick(random, std::array{"Quote no. %1", "Offer ref. %1", "Quotation %1", "Ref. Q-%1"})
                .arg(between(random, 1000, 9999))};
        if (between(random, 0, 2) > 0)
            lines << pick(random, quoteLines);
        parts << textPart(BusinessPart::block, lines);
        parts.last().close = between(random, 0, 2) > 0;
    }
    const int columns = between(random, 2, 4);
    parts << itemTable(random, columns, between(random, 0, 2) == 0);
    if (sides != 0) {
        parts << shortLines(random, quoteLines);
        parts.last().close = between(random, 0, 2) > 0;
    }
    if (between(random, 0, 2) == 0) {
        SentenceSource sentences(random, false);
        parts << textPart(BusinessPart::paragraph, {paragraph(sentences, between(random, 1, 2))});
    }
    writeBusiness(random, document, parts, style);
    return document;
}

// An order form: fields two a line (a label and its value, two pairs a row), then a sentence and
// a list.
inline Document orderForm(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "order", index, Family::orderForms, producer);
    const BusinessStyle style = businessStyle(random);
    QList<BusinessPart> parts;
    if (chance(random))
        parts << textPart(BusinessPart::heading,
                          {pick(random, std::array{"Order form", "Order", "Purchase order"})});
    const QString colon = chance(random) ? QStringLiteral(":") : QString();
    QString customer = company(random);
    const auto valueOf = [&](int field) -> QString {
        switch (field) {
        case 0:
            return customer;
        case 1:
            return QStringLiteral("K-%1").arg(between(random, 1000, 99999));
        case 2:
            return QStringLiteral("PO-%1").arg(between(random, 100, 9999));
        case 3:
        case 7:
            return dateText(random);
        case 4:
            return person(random);
        case 5:
            return QStringLiteral("+44 %1 %2")
                .arg(between(random, 1000, 1999))
                .arg(between(random, 100000, 999999));
        case 6:
            return QStringLiteral("orders@%1.example")
                .arg(customer.section(QLatin1Char(' '), 0, 0).toLower());
        case 8:
            return pick(random, std::array{"Invoice, 30 days", "Direct debit", "Card", "Prepaid"});
        case 9:
            return pick(random, plans);
        case 10:
            return QString::number(between(random, 2, 400));
        default:
            return pick(random, placeNames) + QStringLiteral(" office");
        }
    };
    static const char* const labels[] = {"Customer", "Customer no.", "Order no.", "Order date",
                                         "Contact",  "Phone",        "Email",     "Delivery date",
                                         "Payment",  "Plan",         "Seats",     "Deliver to"};
    QList<int> order(std::size(labels));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    BusinessPart fields;
    fields.kind = BusinessPart::fields;
    fields.spread = between(random, 0, 3) > 0;
    const int rows = between(random, 2, 4);
    for (int r = 0; r < rows; ++r) {
        const int left = order[2 * r], right = order[2 * r + 1];
        fields.rows << QStringList{QString::fromUtf8(labels[left]) + colon, valueOf(left),
                                   QString::fromUtf8(labels[right]) + colon, valueOf(right)};
    }
    parts << fields;
    parts << textPart(BusinessPart::paragraph, {pick(random, orderSentences)});
    parts.last().close = between(random, 0, 2) > 0;
    parts << textPart(BusinessPart::list, some(random, orderItems, between(random, 2, 4)));
    writeBusiness(random, document, parts, style);
    return document;
}

// A closing sentence after the rest of a page, on some pages.
inline void closingSentence(Random& random, QList<BusinessPart>& parts)
{
    if (chance(random)) {
        SentenceSource closing(random, false);
        parts << textPart(BusinessPart::paragraph, {paragraph(closing, 1)});
    }
}

// A label sheet: a data sheet's or a résumé's labels, each with a value of one to three lines (a
// sentence that wraps, a short list on one line or a line an item), as a table, a grid or floats,
// the labels taking 15-30 % of the width.
inline Document labelSheet(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "labels", index, Family::labelSheets, producer);
    const BusinessStyle style = businessStyle(random);
    const bool resume = chance(random);
    QList<BusinessPart> parts;
    if (between(random, 0, 3) > 0)
        parts << textPart(
            BusinessPart::heading,
            {resume ? pick(random, std::array{"Profile", "Curriculum vitae", "About me"})
                    : pick(random, std::array{"Data sheet", "Technical data", "Product sheet"})});
    if (resume && chance(random)) {
        QStringList lines{person(random)};
        if (chance(random))
            lines << pick(random, std::array{"Regional sales lead", "Account manager",
                                             "Inside sales", "Head of sales"});
        lines << pick(random, towns);
        parts << textPart(BusinessPart::block, lines);
    }
    BusinessPart sheet;
    sheet.kind = BusinessPart::labels;
    sheet.layout = between(random, 0, 2);
    sheet.ruled = between(random, 0, 3) == 0;
    sheet.share = between(random, 15, 30);
    // Labels that fit their column on one line: the fonts average about half their size a
    // character, and the -ms line of six inches is the narrowest measure.
    const int measure = 432 * (sheet.share - 3) / 100; // whole points
    const int fitting = int(measure / (0.5 * style.points));
    const QString colon = between(random, 0, 2) == 0 ? QStringLiteral(":") : QString();
    SentenceSource sentences(random, resume ? std::span<const char* const>(resumeSentences)
                                            : std::span<const char* const>(productSentences));
    const auto list = [&](const auto& pool) {
        QStringList items = some(random, pool, between(random, 2, 4));
        return chance(random) ? QStringList{items.join(QStringLiteral(", "))}
                              : items.mid(0, std::min<qsizetype>(3, items.size()));
    };
    struct Row
    {
        const char* label;
        // a short value (one of `values`, apart by '|'), a list of languages, skills, contents or
        // connections, sentences
        int kind;
        const char* values = "";
    };
    static const Row resumeRows[] = {
        {"Position", 5},
        {"Duties", 5},
        {"Languages", 1},
        {"Studies", 5},
        {"Skills", 2},
        {"Experience", 5},
        {"Interests", 5},
        {"Location", 0, "Leeds|York|Cork|Bremen|Dublin"},
        {"Since", 0, "2019|March 2021|2016"},
        {"Education", 5},
        {"Contact", 0, "anna.novak@mail.example|+44 1904 555 210|tom.walsh@mail.example"},
        {"Born", 0, "12 March 1988|4 June 1991|1979"}};
    static const Row sheetRows[] = {
        {"Model", 0, "QM-200 desk microphone|QM-40 ceiling speaker|Studio camera S2"},
        {"Weight", 0, "340 g|1.2 kg|85 g"},
        {"Dimensions", 0, "120 x 80 x 35 mm|24 x 16 x 6 cm"},
        {"Power", 0, "USB-C, 5 V|Mains, 230 V|Battery, 12 hours"},
        {"In the box", 3},
        {"Connections", 4},
        {"Use", 5},
        {"Warranty", 5},
        {"Care", 5},
        {"Colour", 0, "Graphite|White and grey|Black"},
        {"Works with", 5},
        {"Mounting", 5}};
    QList<Row> pool;
    for (const Row& row :
         resume ? std::span<const Row>(resumeRows) : std::span<const Row>(sheetRows)) {
        if (int(qstrlen(row.label)) + colon.size() <= fitting)
            pool << row;
    }
    std::shuffle(pool.begin(), pool.end(), random);
    const int count = std::min<int>(int(pool.size()), between(random, 4, 8));
    for (int r = 0; r < count; ++r) {
        QStringList cells{QString::fromUtf8(pool[r].label) + colon};
        switch (pool[r].kind) {
        case 0: {
            const QStringList values = QString::fromUtf8(pool[r].values).split(QLatin1Char('|'));
            cells << values[between(random, 0, int(values.size()) - 1)];
            break;
        }
        case 1:
            cells << list(languageNames);
            break;
        case 2:
            cells << list(skillNames);
            break;
        case 3:
            cells << list(boxContents);
            break;
        case 4:
            cells << list(connections);
            break;
        default:
            cells << (sentences.empty() ? pick(random, languageNames)
                                        : paragraph(sentences, between(random, 0, 2) == 0 ? 2 : 1));
        }
        sheet.rows << cells;
    }
    parts << sheet;
    closingSentence(random, parts);
    writeBusiness(random, document, parts, style);
    return document;
}

// A letter: an address of three to five lines beside a date and reference block set flush right
// or left, then a salutation and a paragraph or two.
inline Document letter(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "letter", index, Family::letters, producer);
    const BusinessStyle style = businessStyle(random);
    QList<BusinessPart> parts;
    if (between(random, 0, 2) == 0)
        // The sender on one line, as above a window envelope's address.
        parts << textPart(
            BusinessPart::block,
            {QStringList{company(random), streetLine(random), pick(random, towns)}.join(
                QStringLiteral(" · "))});
    const QStringList address = addressLines(random, between(random, 3, 5));
    const QString place = pick(random, placeNames);
    QStringList dated{QStringLiteral("%1, %2").arg(place, dateText(random))};
    if (between(random, 0, 3) > 0)
        dated << QStringLiteral("Our ref. %1-%2")
                     .arg(pick(random, std::array{"OF", "QM", "SR", "KD"}))
                     .arg(between(random, 100, 9999));
    if (chance(random))
        dated << QStringLiteral("Your ref. %1/%2")
                     .arg(pick(random, std::array{"RA", "JD", "MK", "TB"}))
                     .arg(between(random, 10, 99));
    if (between(random, 0, 3) == 0)
        dated << QStringLiteral("Customer no. K-%1").arg(between(random, 1000, 99999));
    parts << sidePart(random, producer, address, dated);
    const qsizetype attention = address.indexOf(QRegularExpression(QStringLiteral("Attn\\. .*")));
    parts << textPart(
        BusinessPart::block,
        {attention >= 0
             ? QStringLiteral("Dear %1,")
                   .arg(address[attention].section(QLatin1Char(' '), 1, 1) + QLatin1Char(' ') +
                        address[attention].section(QLatin1Char(' '), 3, 3))
             : QStringLiteral("Dear Sir or Madam,")});
    SentenceSource sentences(random, false);
    for (int p = between(random, 1, 2); p > 0; --p)
        parts << textPart(BusinessPart::paragraph, {paragraph(sentences, between(random, 1, 3))});
    if (chance(random))
        parts << textPart(
            BusinessPart::block,
            {pick(random, std::array{"Kind regards,", "Yours sincerely,", "Best regards,"}),
             person(random)});
    writeBusiness(random, document, parts, style);
    return document;
}

// One business page of a family, its `index`-th, set by `producer` from the family's draws.
using BusinessPage = Document (*)(Random& random, const QString& folder, int index,
                                  Producer producer);

// A business family's documents, made one after another from the family's own seeded draws,
// taking WeasyPrint, groff, LaTeX and ReportLab in turn, so that adding one family never
// changes another.
inline QList<Document> businessDocuments(BusinessPage make, Family family, int count, int seed,
                                         const QString& folder)
{
    std::seed_seq sequence{seed, int(family)};
    Random random(sequence);
    QList<Document> documents;
    static constexpr Producer turns[] = {Producer::weasyprint, Producer::groff, Producer::latex,
                                         Producer::reportlab};
    for (int i = 0; i < count; ++i)
        documents << make(random, folder, i, turns[i % std::size(turns)]);
    return documents;
}

} // namespace quillmere::bench::pdf
