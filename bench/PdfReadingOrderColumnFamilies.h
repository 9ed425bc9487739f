#pragma once

// Three families of plain pages for the reading-order benchmark: short pages of prose in two to
// four columns (a flyer, the balanced last page of a newsletter, a slide with boxes of text side
// by side), price lists whose cells hold phrases of like widths, and a manual's paragraphs with
// notes in the margin beside some of them. Each draws words, lengths, sizes and producers from
// its own seeded stream.

#include "PdfReadingOrderFamilies.h"
#include "PdfReadingOrderLatex.h"

#include <cmath>

namespace quillmere::bench::pdf {

// A page size as each producer names it, with its size in points for the estimates below.
struct Page
{
    const char* css;
    const char* geometry; // LaTeX geometry's options
    const char* reportlab;
    double width, height;
};
inline constexpr Page a4Page{"A4", "a4paper", "A4", 595, 842};
inline constexpr Page a4Landscape{"A4 landscape", "a4paper,landscape", "A4 landscape", 842, 595};
inline constexpr Page a5Landscape{"A5 landscape", "a5paper,landscape", "A5 landscape", 595, 420};
inline constexpr Page letterPage{"letter", "letterpaper", "letter", 612, 792};
inline constexpr Page slidePage{"254mm 142.875mm", "paperwidth=254mm,paperheight=142.875mm",
                                "slide", 720, 405};

// About how many characters a line of a column holds: the fonts used average about half their
// size a character. Only the generators' choices rest on it (column breaks, paragraph lengths);
// the producers set the lines.
inline double charactersPerLine(double columnWidth, double points)
{
    return columnWidth / (0.47 * points);
}

// How many lines a text fills at that many characters a line, words kept whole.
inline int estimatedLines(const QString& text, double perLine)
{
    int lines = 1;
    double length = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const double needed = length > 0 ? length + 1 + word.size() : word.size();
        if (needed > perLine && length > 0) {
            ++lines;
            length = word.size();
        } else {
            length = needed;
        }
    }
    return lines;
}

// Sentences short enough for a paragraph of one line, drawn without repeating.
inline SentenceSource shortSentenceSource(Random& random, bool german)
{
    return SentenceSource(random, german ? std::span<const char* const>(germanShortSentences)
                                         : std::span<const char* const>(englishShortSentences));
}

// A paragraph of about `lines` lines: long sentences while more than one short one is wanted.
inline QString paragraphOfLines(SentenceSource& sentences, SentenceSource& shortSentences,
                                int lines, double perLine)
{
    QString text;
    while (true) {
        const double room = lines * perLine - text.size();
        const bool shortOne = room < 0.9 * perLine + 30 && !shortSentences.empty();
        if ((shortOne ? shortSentences.empty() : sentences.empty()))
            break;
        const QString next = shortOne ? shortSentences.take() : sentences.take();
        const QString longer = text.isEmpty() ? next : text + QLatin1Char(' ') + next;
        if (!text.isEmpty() && estimatedLines(longer, perLine) > lines)
            break;
        text = longer;
        if (estimatedLines(text, perLine) >= lines)
            break;
    }
    return text;
}

inline const char* const englishShortTitles[] = {
    "Spring open day",       "News from the support team", "What is new this month",
    "Your calls, our rooms", "Notes for new customers",    "Before you start"};
inline const char* const germanShortTitles[] = {"Tag der offenen Tür", "Neues aus dem Support",
                                                "Was es Neues gibt", "Hinweise für neue Kunden",
                                                "Bevor Sie beginnen"};

// A short page of prose in two to four columns: three to six paragraphs of one to six lines,
// tight, spaced or indented, ragged or justified, hyphenated or not, under a title or not. From
// groff (-ms columns, broken by hand where the text would balance), WeasyPrint (balanced CSS
// columns on a flyer or a newsletter's last page, or two or three boxes of text side by side on
// a slide, placed absolutely or by a flexbox), ReportLab (frames side by side, as high as
// balances the text) and LaTeX (balanced `multicols`, or the two-column class broken by hand).
inline Document shortProse(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "short", index, Family::shortProse, producer);
    const bool german = chance(random);
    const Spacing spacing = Spacing(between(random, 0, 2));
    const bool justified = chance(random);
    const bool hyphenated = chance(random);
    const bool titled = between(random, 0, 3) > 0;
    const int paragraphCount = between(random, 3, 6);
    // The producer's form: WeasyPrint's flyer, newsletter page, slide with placed boxes or with
    // a flexbox; LaTeX's multicols or two-column class.
    const int form = producer == Producer::weasyprint ? between(random, 0, 3)
                     : producer == Producer::latex    ? between(random, 0, 1)
                                                      : 0;
    const bool slide = producer == Producer::weasyprint && form >= 2;
    const bool twocolumn = producer == Producer::latex && form == 1;
    int columns = twocolumn ? 2 : slide ? between(random, 2, 3) : between(random, 2, 4);
    Page page = a4Page;
    if (slide)
        page = slidePage;
    else if (producer == Producer::weasyprint && form == 0)
        page = chance(random) ? a4Landscape : a5Landscape;
    else if (producer == Producer::reportlab || producer == Producer::latex)
        page = std::array{a4Page, a4Landscape, a5Landscape, letterPage}[between(random, 0, 3)];
    if (page.width < 600)
        columns = std::min(columns, 3);
    // The width the columns share (groff's -ms line is 6 inches) and the gap between them.
    const double margin = slide ? 28 : 42;
    const double measure = producer == Producer::groff ? 432 : page.width - 2 * margin;
    const double gap = between(random, 12, 30);
    const double columnWidth = (measure - (columns - 1) * gap) / columns;
    // As large a size as still gives a column of about 30 characters a line.
    int points = slide ? between(random, 14, 18) : between(random, 9, 12);
    while (points > 8 && charactersPerLine(columnWidth, points) < (german ? 32 : 28))
        --points;
    const double perLine = charactersPerLine(columnWidth, points);
    document.name += QStringLiteral("-%1col-%2").arg(columns).arg(german ? u"de" : u"en");
    SentenceSource sentences(random, german);
    SentenceSource shortSentences = shortSentenceSource(random, german);
    const QString title =
        german ? pick(random, germanShortTitles) : pick(random, englishShortTitles);
    if (titled)
        document.pieces << title;
    QList<int> lines;
    for (int p = 0; p < paragraphCount; ++p) {
        const QString text =
            paragraphOfLines(sentences, shortSentences, between(random, 1, slide ? 4 : 6), perLine);
        if (text.isEmpty())
            break;
        document.paragraphs << text;
        document.pieces << text;
        lines << estimatedLines(text, perLine);
    }
    const QStringList& paragraphs = document.paragraphs;
    // Where each column would end if the text balanced: after which estimated line.
    const int total = std::accumulate(lines.begin(), lines.end(), 0);
    const int perColumn = (total + columns - 1) / columns;
    const QString language = german ? QStringLiteral("de") : QStringLiteral("en");
    if (producer == Producer::groff) {
        QString source =
            QString::fromLatin1(groffOpening) +
            QStringLiteral(".ds CH\n.nr PS %1\n.nr VS %2\n").arg(points).arg(points + 2);
        source += spacing == Spacing::spaced ? QStringLiteral(".nr PD 0.5v\n")
                                             : QStringLiteral(".nr PD 0\n");
        if (!hyphenated)
            source += QStringLiteral(".nr HY 0\n");
        if (titled)
            source += QStringLiteral(".TL\n%1\n").arg(title);
        source += QStringLiteral(".MC %1p %2p\n").arg(int(columnWidth)).arg(int(gap));
        // groff's columns run to the foot of the page: each ends by hand where the text would
        // balance, between two paragraphs or between two sentences of one (a break that does
        // not end the line, so the paragraph runs on at the head of the next column).
        int done = 0, column = 1;
        for (qsizetype p = 0; p < paragraphs.size(); ++p) {
            source +=
                spacing == Spacing::indented ? QStringLiteral(".PP\n") : QStringLiteral(".LP\n");
            if (!justified)
                source += QStringLiteral(".na\n");
            const QStringList parts = paragraphs[p].split(QStringLiteral(". "));
            for (qsizetype s = 0; s < parts.size(); ++s) {
                const QString sentence =
                    s + 1 < parts.size() ? parts[s] + QLatin1Char('.') : parts[s];
                source += sentence + QLatin1Char('\n');
                const int upTo =
                    done + estimatedLines(QStringList(parts.mid(0, s + 1)).join(u". "), perLine);
                if (column < columns && s + 1 < parts.size() && upTo >= column * perColumn) {
                    source += QStringLiteral("'sp \\n[.t]u\n");
                    ++column;
                }
            }
            done += lines[p];
            if (column < columns && p + 1 < paragraphs.size() &&
                done + lines[p + 1] / 2 > column * perColumn) {
                source += QStringLiteral(".br\n.sp \\n[.t]u\n");
                ++column;
            }
        }
        writeFile(document.name + (german ? QStringLiteral(".de.ms") : QStringLiteral(".ms")),
                  source);
    } else if (producer == Producer::weasyprint) {
        QString css = QStringLiteral("@page { size: %1; margin: %2pt; }\n"
                                     "body { font-family: %3; font-size: %4pt; "
                                     "text-align: %5; hyphens: %6; }\n"
                                     "h1 { font-size: %7pt; margin: 0 0 0.6em; }\n")
                          .arg(QLatin1String(page.css))
                          .arg(margin)
                          .arg(chance(random) ? u"serif" : u"sans-serif")
                          .arg(points)
                          .arg(justified ? u"justify" : u"left", hyphenated ? u"auto" : u"manual")
                          .arg(points + between(random, 4, 10));
        css += spacing == Spacing::spaced ? QStringLiteral("p { margin: 0 0 0.6em; }\n")
               : spacing == Spacing::tight
                   ? QStringLiteral("p { margin: 0; }\n")
                   : QStringLiteral("p { margin: 0; text-indent: 1.5em; }\n");
        QString body;
        if (titled)
            body += QStringLiteral("<h1>%1</h1>\n").arg(html(title));
        if (!slide) {
            css += QStringLiteral(".columns { columns: %1; column-gap: %2pt; }\n")
                       .arg(columns)
                       .arg(gap);
            if (form == 1)
                css += QStringLiteral("h1 { border-bottom: 1px solid #888; }\n");
            body += QStringLiteral("<div class=\"columns\">\n");
            for (const QString& text : paragraphs)
                body += QStringLiteral("<p>%1</p>\n").arg(html(text));
            body += QStringLiteral("</div>\n");
        } else {
            // Boxes side by side, the paragraphs shared out among them by their lines.
            const double width = columnWidth;
            if (form == 2) {
                css += QStringLiteral(".box { position: absolute; top: %1pt; width: %2pt; }\n")
                           .arg(titled ? 2 * points + 24 : 0)
                           .arg(int(width));
            } else {
                css += QStringLiteral(".row { display: flex; }\n"
                                      ".box { flex: 1; margin-right: %1pt; }\n"
                                      ".box:last-child { margin-right: 0; }\n")
                           .arg(gap);
                body += QStringLiteral("<div class=\"row\">\n");
            }
            int done = 0, box = 0;
            for (qsizetype p = 0; p < paragraphs.size(); ++p) {
                const bool opens =
                    p == 0 || (box + 1 < columns && (done + lines[p] / 2 > (box + 1) * perColumn ||
                                                     paragraphs.size() - p == columns - box - 1));
                if (p > 0 && opens) {
                    body += QStringLiteral("</div>\n");
                    ++box;
                }
                if (opens) {
                    body += form == 2 ? QStringLiteral("<div class=\"box\" style=\"left: %1pt\">\n")
                                            .arg(int(box * (width + gap)))
                                      : QStringLiteral("<div class=\"box\">\n");
                }
                body += QStringLiteral("<p>%1</p>\n").arg(html(paragraphs[p]));
                done += lines[p];
            }
            body += QStringLiteral("</div>\n");
            if (form == 3)
                body += QStringLiteral("</div>\n");
            if (form == 2)
                css += QStringLiteral("main { position: relative; }\n");
            body = QStringLiteral("<main>\n") + body + QStringLiteral("</main>\n");
        }
        writeFile(document.name + QStringLiteral(".html"),
                  QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">"
                                 "<style>%2</style></head>\n<body>\n%3</body></html>\n")
                      .arg(language, css, body));
    } else if (producer == Producer::reportlab) {
        writeJson(
            document.name + QStringLiteral(".json"),
            QJsonObject{{QStringLiteral("kind"), QStringLiteral("short")},
                        {QStringLiteral("page"), QLatin1String(page.reportlab)},
                        {QStringLiteral("fontSize"), points},
                        {QStringLiteral("font"), chance(random) ? QStringLiteral("Helvetica")
                                                                : QStringLiteral("Times-Roman")},
                        {QStringLiteral("justified"), justified},
                        {QStringLiteral("spaceAfter"), spacing == Spacing::spaced ? 6 : 0},
                        {QStringLiteral("indent"), spacing == Spacing::indented ? 14 : 0},
                        {QStringLiteral("hyphenation"), hyphenated ? language : QString()},
                        {QStringLiteral("columns"), columns},
                        {QStringLiteral("gap"), gap},
                        {QStringLiteral("margin"), margin},
                        {QStringLiteral("title"), titled ? title : QString()},
                        {QStringLiteral("paragraphs"), QJsonArray::fromStringList(paragraphs)}});
    } else {
        QString source = latexOpening(
            random,
            QStringLiteral("%1pt%2")
                .arg(std::clamp(points, 10, 12))
                .arg(twocolumn ? u",twocolumn" : u""),
            QStringLiteral("%1,margin=%2pt").arg(QLatin1String(page.geometry)).arg(margin), german);
        source +=
            QStringLiteral("\\usepackage{multicol}\n\\setlength{\\columnsep}{%1pt}\n").arg(gap) +
            latexSpacing(spacing);
        if (!hyphenated)
            source += QStringLiteral("\\hyphenpenalty=10000\n\\exhyphenpenalty=10000\n");
        source += QStringLiteral("\\begin{document}\n");
        const QString ragged = justified ? QString() : QStringLiteral("\\raggedright\n");
        const QString heading =
            titled ? QStringLiteral("\\section*{%1}\n").arg(latex(title)) : QString();
        if (twocolumn) {
            // The two-column class fills its first column to the foot of the page: it ends by
            // hand where the text would balance, between two paragraphs.
            source += (titled ? QStringLiteral("\\twocolumn[%1]\n").arg(heading)
                              : QStringLiteral("\\twocolumn\n")) +
                      ragged;
            int done = 0;
            bool broken = false;
            for (qsizetype p = 0; p < paragraphs.size(); ++p) {
                source += latex(paragraphs[p]) + QStringLiteral("\n\n");
                done += lines[p];
                if (!broken && p + 1 < paragraphs.size() && done + lines[p + 1] / 2 >= perColumn) {
                    source += QStringLiteral("\\newpage\n");
                    broken = true;
                }
            }
        } else {
            source +=
                heading + QStringLiteral("\\begin{multicols}{%1}\n%2").arg(columns).arg(ragged);
            for (const QString& text : paragraphs)
                source += latex(text) + QStringLiteral("\n\n");
            source += QStringLiteral("\\end{multicols}\n");
        }
        source += QStringLiteral("\\end{document}\n");
        writeFile(document.name + QStringLiteral(".tex"), source);
    }
    return document;
}

inline const char* const productAdjectives[] = {
    "Wireless", "Ceiling", "Compact", "Table",  "Conference", "Spare",  "Travel",
    "Studio",   "Desk",    "Wall",    "Padded", "Network",    "Mobile", "Floor"};
inline const char* const productNouns[] = {
    "headset",       "microphone",    "speakerphone", "camera",     "bracket",
    "cable cover",   "remote unit",   "wall plate",   "earpad set", "carry case",
    "charging dock", "display stand", "licence"};
inline const char* const descriptions[] = {
    "Works with phones and tablets", "Covers rooms of twelve seats",
    "Plays calls to a whole table",  "Holds a camera above a screen",
    "Hides two cables on the floor", "Moves the camera to presets",
    "Joins the room to the network", "Fits every headset we offer",
    "Keeps a whole kit safe",        "Charges two headsets at once",
    "Mounts under any desk",         "Picks up every seat",
    "Cuts the noise of the room",    "Lasts a full working day",
    "Comes with a spare battery",    "Sets up in five minutes",
    "Needs no driver at all",        "Works on every plan",
    "Replaces the old model",        "Ships within two days"};
inline const char* const currencies[] = {"EUR", "USD", "GBP", "CHF"};
inline const char* const priceUnits[] = {"per unit", "per month", "a seat",  "per year",
                                         "per box",  "a set",     "per room"};

// A price list: two to four columns of phrases of like widths (an item code, a product, a
// description, a price such as "39.38 EUR per unit"), three to ten rows, with and without a
// header, rules and a box or grid, between a paragraph before and one after. Rows are its units.
inline Document priceList(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "prices", index, Family::priceLists, producer);
    enum Kind { code, product, description, cost };
    const int columns = between(random, 2, 4);
    QList<Kind> kinds;
    switch (columns) {
    case 2:
        kinds = chance(random) ? QList<Kind>{product, cost} : QList<Kind>{description, cost};
        break;
    case 3:
        kinds = chance(random) ? QList<Kind>{product, description, cost}
                               : QList<Kind>{code, product, cost};
        break;
    default:
        kinds = {code, product, description, cost};
    }
    const int rowCount = between(random, 3, 10);
    const bool header = between(random, 0, 3) > 0;
    const int lines = between(random, 0, 2);  // no rules, rules under rows, a box or grid
    const int casing = between(random, 0, 2); // as written, small, every word capital
    const int points = between(random, 9, 12);
    const QString currency = pick(random, currencies);
    const auto cased = [&](QString text) {
        if (casing == 1)
            return text.toLower();
        if (casing == 2) {
            QStringList words = text.split(QLatin1Char(' '));
            for (QString& word : words)
                word[0] = word[0].toUpper();
            return words.join(QLatin1Char(' '));
        }
        return text;
    };
    const auto cell = [&](Kind kind) {
        switch (kind) {
        case code:
            return itemNumber(random);
        case product:
            return cased(pick(random, productAdjectives) + QLatin1Char(' ') +
                         pick(random, productNouns));
        case description:
            return cased(pick(random, descriptions));
        case cost:
            return QStringLiteral("%1.%2 %3 %4")
                .arg(between(random, 3, 480))
                .arg(between(random, 0, 99), 2, 10, QLatin1Char('0'))
                .arg(currency, pick(random, priceUnits));
        }
        return QString();
    };
    // A row stays on one line of the page in every producer: groff, tabular and ReportLab set a
    // cell on one line whatever its width.
    const double perLine = charactersPerLine(a4Page.width - 2 * 57, points) - 3 * columns;
    QList<QStringList> rows;
    if (header) {
        QStringList cells;
        for (Kind kind : kinds)
            cells << pick(random,
                          kind == code      ? std::array{"Code", "Item", "Item No.", "Ref."}
                          : kind == product ? std::array{"Product", "Accessory", "Item", "Part"}
                          : kind == description
                              ? std::array{"Description", "What it does", "Details", "Notes"}
                              : std::array{"Price", "Cost", "Rate", "Price"});
        if (between(random, 0, 3) == 0)
            for (QString& c : cells)
                c = c.toUpper();
        rows << cells;
    }
    for (int r = 0; r < rowCount; ++r) {
        QStringList cells;
        for (int attempt = 0; attempt < 50; ++attempt) {
            cells.clear();
            for (Kind kind : kinds)
                cells << cell(kind);
            if (rowLength(cells) <= perLine)
                break;
        }
        rows << cells;
    }
    for (const QStringList& cells : std::as_const(rows))
        document.units << cells.join(QLatin1Char(' '));
    document.table = true;
    SentenceSource sentences(random, false);
    const QString heading = pick(random, std::array{"Accessories", "Price list", "Room kits",
                                                    "Spare parts", "Licences and services"});
    const QString intro = paragraph(sentences, between(random, 1, 2));
    const QString outro = paragraph(sentences, between(random, 1, 2));
    document.paragraphs << intro << outro;
    document.pieces << heading << intro << outro;
    if (producer == Producer::groff) {
        QString source = QString::fromLatin1(groffOpening) +
                         QStringLiteral(".ds CH\n.nr PS %1\n.nr VS %2\n.SH\n%3\n.LP\n%4\n.TS\n")
                             .arg(points)
                             .arg(points + 2)
                             .arg(heading, intro);
        if (lines == 2)
            source += chance(random) ? QStringLiteral("box;\n") : QStringLiteral("allbox;\n");
        source += QStringList(columns, QStringLiteral("l")).join(QLatin1Char(' ')) +
                  QStringLiteral(".\n");
        for (qsizetype r = 0; r < rows.size(); ++r) {
            source += rows[r].join(QLatin1Char('\t')) + QLatin1Char('\n');
            if (lines == 1 && r + 1 < rows.size())
                source += QStringLiteral("_\n");
        }
        source += QStringLiteral(".TE\n.LP\n%1\n").arg(outro);
        writeFile(document.name + QStringLiteral(".ms"), source);
    } else if (producer == Producer::weasyprint) {
        const char* const paddings[] = {"1px 6px", "2pt 8pt", "4pt 10pt"};
        QString css = QStringLiteral("@page { size: A4; margin: 2cm; }\n"
                                     "body { font-family: %1; font-size: %2pt; }\n"
                                     "th, td { text-align: left; padding: %3; }\n")
                          .arg(chance(random) ? u"serif" : u"sans-serif")
                          .arg(points)
                          .arg(QLatin1String(paddings[between(random, 0, 2)]));
        if (lines == 1)
            css += QStringLiteral("table { border-collapse: collapse; }\n"
                                  "tr { border-bottom: 1px solid #666; }\n");
        else if (lines == 2)
            css += QStringLiteral("table { border-collapse: collapse; }\n"
                                  "table, th, td { border: 1px solid #444; }\n");
        writeHtmlTable(document.name + QStringLiteral(".html"), css, heading, intro, rows, header,
                       outro);
    } else if (producer == Producer::reportlab) {
        QJsonArray cells;
        for (const QStringList& row : rows)
            cells.append(QJsonArray::fromStringList(row));
        writeJson(document.name + QStringLiteral(".json"),
                  QJsonObject{{QStringLiteral("kind"), QStringLiteral("table")},
                              {QStringLiteral("page"), QStringLiteral("A4")},
                              {QStringLiteral("fontSize"), points},
                              {QStringLiteral("heading"), heading},
                              {QStringLiteral("intro"), intro},
                              {QStringLiteral("outro"), outro},
                              {QStringLiteral("rows"), cells},
                              {QStringLiteral("headerRow"), header},
                              {QStringLiteral("labelColumns"), false},
                              {QStringLiteral("rules"), lines == 1},
                              {QStringLiteral("boxed"), lines == 2},
                              {QStringLiteral("spread"), false},
                              {QStringLiteral("padding"), between(random, 3, 8)}});
    } else {
        writeLatexTable(random, document, rows, header, lines == 1, lines == 2, false,
                        std::clamp(points, 10, 12), heading, intro, outro);
    }
    return document;
}

inline const char* const englishNotes[] = {"Note",
                                           "Careful",
                                           "Tip",
                                           "Keep the receipt.",
                                           "See the wiring plan",
                                           "Ask your installer",
                                           "Only on the Business plan",
                                           "Takes about ten minutes",
                                           "Two people needed",
                                           "Not covered by the warranty"};
inline const char* const germanNotes[] = {"Hinweis",
                                          "Vorsicht",
                                          "Tipp",
                                          "Beleg aufbewahren.",
                                          "Siehe Schaltplan",
                                          "Fragen Sie den Installateur",
                                          "Nur im Business-Tarif",
                                          "Dauert etwa zehn Minuten",
                                          "Zwei Personen nötig"};

// A manual's four to eight body paragraphs with notes beside some of them: WeasyPrint floats
// them into a margin (left or right, by a negative margin), LaTeX sets them as \marginpar (on the
// right, or on the left after \reversemarginpar). A note of a few words or a short sentence may
// stand anywhere in a reading, but must not move or split a body paragraph, and no line may mix
// it with the body's text.
inline Document sideNotes(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "notes", index, Family::sideNotes, producer);
    document.ordered = true;
    const bool german = between(random, 0, 2) == 0;
    const bool left = chance(random);
    const int count = between(random, 4, 8);
    const int points = between(random, 9, 11);
    const bool titled = chance(random);
    SentenceSource sentences(random, german);
    SentenceSource shortSentences = shortSentenceSource(random, german);
    const QString title =
        german ? QStringLiteral("Anleitung für das Raumset") : QStringLiteral("Room kit guide");
    if (titled)
        document.pieces << title;
    QStringList notes; // each paragraph's note, or nothing
    int noted = 0;
    for (int p = 0; p < count; ++p) {
        const QString text = paragraph(sentences, between(random, 1, 3));
        document.paragraphs << text;
        document.pieces << text;
        QString note;
        if (between(random, 0, 2) == 0 || (p == count - 1 && noted == 0)) {
            note = between(random, 0, 3) == 0 && !shortSentences.empty()
                       ? shortSentences.take()
                       : (german ? pick(random, germanNotes) : pick(random, englishNotes));
            document.pieces << note;
            ++noted;
        }
        notes << note;
    }
    if (producer == Producer::weasyprint) {
        const int width = between(random, 8, 12);
        const QString side = left ? QStringLiteral("left") : QStringLiteral("right");
        const QString css =
            QStringLiteral("@page { size: A4; margin: 2cm; }\n"
                           "body { font-family: %1; font-size: %2pt; margin-%3: %4em; }\n"
                           ".note { float: %3; margin-%3: -%4em; width: %5em; font-size: %6; "
                           "font-style: %7; }\np { margin: 0 0 %8em; }\n")
                .arg(chance(random) ? u"serif" : u"sans-serif")
                .arg(points)
                .arg(side)
                .arg(width + 1)
                .arg(width)
                .arg(chance(random) ? u"0.85em" : u"1em")
                .arg(chance(random) ? u"italic" : u"normal")
                .arg(between(random, 2, 8) / 10.0);
        QString body;
        if (titled)
            body += QStringLiteral("<h1>%1</h1>\n").arg(html(title));
        for (qsizetype p = 0; p < document.paragraphs.size(); ++p) {
            body += QStringLiteral("<p>");
            if (!notes[p].isEmpty())
                body += QStringLiteral("<span class=\"note\">%1</span>").arg(html(notes[p]));
            body += html(document.paragraphs[p]) + QStringLiteral("</p>\n");
        }
        writeFile(document.name + QStringLiteral(".html"),
                  QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">"
                                 "<style>%2</style></head>\n<body>\n%3</body></html>\n")
                      .arg(german ? u"de" : u"en", css, body));
    } else {
        const int noteWidth = between(random, 30, 40);
        QString source = latexOpening(
            random, QStringLiteral("%1pt").arg(std::clamp(points + 1, 10, 12)),
            QStringLiteral("a4paper,top=2cm,bottom=2cm,%1=2cm,%2=%3mm,marginparwidth=%4mm,"
                           "marginparsep=5mm")
                .arg(left ? u"right" : u"left", left ? u"left" : u"right")
                .arg(noteWidth + 15)
                .arg(noteWidth),
            german);
        source += latexSpacing(chance(random) ? Spacing::spaced : Spacing::indented);
        source += QStringLiteral("\\begin{document}\n");
        if (left)
            source += QStringLiteral("\\reversemarginpar\n");
        if (titled)
            source += QStringLiteral("\\section*{%1}\n").arg(latex(title));
        for (qsizetype p = 0; p < document.paragraphs.size(); ++p) {
            const QString text = latex(document.paragraphs[p]);
            if (notes[p].isEmpty()) {
                source += text + QStringLiteral("\n\n");
                continue;
            }
            const QString note =
                QStringLiteral("\\marginpar{\\raggedright\\small %1}").arg(latex(notes[p]));
            // Beside the paragraph's first line, or beside the sentence it is about.
            const qsizetype cut = text.indexOf(QStringLiteral(". "));
            if (cut > 0 && chance(random))
                source += text.left(cut + 1) + note + text.mid(cut + 1) + QStringLiteral("\n\n");
            else
                source += note + text + QStringLiteral("\n\n");
        }
        source += QStringLiteral("\\end{document}\n");
        writeFile(document.name + QStringLiteral(".tex"), source);
    }
    return document;
}

// The documents of any family but the plain tables and prose, from the family's own seeded
// draws. The short pages and price lists take groff, WeasyPrint, ReportLab and LaTeX in turn,
// the side notes WeasyPrint and LaTeX.
inline QList<Document> documentsOf(Family family, int count, int seed, const QString& folder)
{
    if (family != Family::shortProse && family != Family::priceLists && family != Family::sideNotes)
        return familyDocuments(family, count, seed, folder);
    std::seed_seq sequence{seed, int(family)};
    Random random(sequence);
    QList<Document> documents;
    for (int i = 0; i < count; ++i) {
        if (family == Family::shortProse)
            documents << shortProse(random, folder, i, Producer(i % producerCount));
        else if (family == Family::priceLists)
            documents << priceList(random, folder, i, Producer(i % producerCount));
        else
            documents << sideNotes(random, folder, i,
                                   i % 2 == 0 ? Producer::weasyprint : Producer::latex);
    }
    return documents;
}

} // namespace quillmere::bench::pdf
