#pragma once

// Business pages composed from parts at random, beside the families drawn by hand: tables of two
// to six columns, each column of one kind (names, roles, items, a repeated phrase, labels with
// their colon, sentences, figures, money, dates in several styles) set left, right or centred,
// as wide as their text, the page's width or widths of their own with cells that wrap; lines
// above and below them (a heading, a paragraph, a greeting over one to three lines, closing
// lines, notes); an address beside a block of details; a résumé's entries (a title with its
// dates set right over a place with its town set right); prose in one or two columns; a table
// beside a paragraph. Sizes, fonts, margins and page sizes vary; WeasyPrint, groff (-ms, tbl),
// LaTeX and ReportLab set them in turn. A family reads its pages right; the composer makes the
// floor hold kinds of page that no family draws, and says of each page what it was made of.

#include "PdfReadingOrderRecordFamilies.h"

#include <cmath>

namespace quillmere::bench::pdf {

inline const char* const teamRoles[] = {"Sales Operations",    "Regional Director", "Legal Counsel",
                                        "Solutions Architect", "Account manager",   "Head of sales",
                                        "Inside sales",        "Customer success",  "Finance",
                                        "Procurement lead",    "Support engineer",  "Marketing",
                                        "Project lead",        "Office manager"};
inline const char* const planFeatures[] = {
    "Call recording",    "Team dashboards", "Offline mode",   "Single sign-on",
    "Custom vocabulary", "Export to CRM",   "Shared notes",   "Priority support",
    "Meeting summaries", "Audit log",       "Speaker labels", "Searchable transcripts"};
inline const char* const agendaTopics[] = {
    "Welcome and introductions", "Roadmap for the coming year", "Pricing for partner resale",
    "Questions from the floor",  "Review of last quarter",      "Lunch and networking",
    "Customer stories",          "Next steps and close"};
inline const char* const actionItems[] = {"Update the forecast sheet",
                                          "Check discount with finance",
                                          "Send revised quote to the customer",
                                          "Set up trial accounts",
                                          "Share demo recording with the team",
                                          "Draft the renewal proposal",
                                          "Prepare reference list",
                                          "Book follow up call with procurement"};
// Phrases a column draws on: one repeated down it, or a few in turn.
inline const char* const phraseSets[] = {"Included|Not included|Add-on",
                                         "Yes|No",
                                         "Open|Done|In progress",
                                         "Paid|Due",
                                         "Confirmed|Pending",
                                         "Remote|On site"};
inline const char* const formLabels[] = {
    "Contact:",      "Phone:",   "Email:",  "Plan:",  "Seats:",         "Renewal:",
    "Customer no.:", "Payment:", "Region:", "Owner:", "Delivery date:", "Status:"};
inline const char* const cellLabels[] = {"Status", "Seats", "Plan", "Region", "Owner", "Priority"};
inline const char* const resumeTitles[] = {
    "Regional sales lead", "Account manager",         "Inside sales",
    "Head of sales",       "Sales trainee",           "Key account manager",
    "Business developer",  "Team lead, inside sales", "Customer success manager",
    "Sales engineer"};
inline const char* const schools[] = {"University of Leeds", "University of Aarhus",
                                      "Trinity College Dublin", "Universität Bremen",
                                      "University of York"};
// Lines that close a page under its table: minutes, quotes, notices. %1 a person, %2 a date.
inline const char* const closingLines[] = {"Next meeting: %2",
                                           "Room 4.12",
                                           "Minutes taken by %1",
                                           "Approved by %1",
                                           "Prices exclude VAT.",
                                           "Valid until %2",
                                           "Signed: %1",
                                           "Questions to %1",
                                           "Delivery within five days.",
                                           "Reviewed on %2",
                                           "Distribution: all staff",
                                           "Kind regards, %1"};
inline const char* const tableHeadings[] = {"Actions", "Account team", "Plan features",
                                            "Agenda",  "Overview",     "Schedule",
                                            "Prices",  "Contacts",     "Timesheet"};

// The kinds a composed page is counted under, as many as it has, in the order they are printed:
// its table's columns (of words alone; with figures or money, dates, sentences, labels with their
// colon; words set right or centred), its cells that wrap, its table's width, what stands by the
// table, and the parts other than tables.
inline const char* const composedKinds[] = {
    "words_only", "figures",       "dates",      "sentences",  "labels",     "words_aligned",
    "wrapping",   "natural_width", "page_width", "set_widths", "greeting",   "closing_lines",
    "notes",      "side_blocks",   "entries",    "prose_1col", "prose_2col", "beside_paragraph",
    "no_table"};

// The kinds of a table's column.
enum class CellKind { names, roles, items, phrase, labels, sentences, figures, money, dates };
inline const char* const cellKindNames[] = {"names",     "roles",   "items", "phrase", "labels",
                                            "sentences", "figures", "money", "dates"};
inline const char* const alignNames[] = {"l", "r", "c"};
inline const char* const dateStyleNames[] = {"dd/mm/yyyy", "yyyy-mm-dd", "d Mon yyyy",
                                             "Mon d",      "dd.mm.yyyy", "d Month yyyy"};

inline bool wordKind(CellKind kind)
{
    return kind == CellKind::names || kind == CellKind::roles || kind == CellKind::items ||
           kind == CellKind::phrase;
}

// A column's cells wrap where its width is short of them: sentences and items, which read on.
inline bool wrapping(CellKind kind)
{
    return kind == CellKind::sentences || kind == CellKind::items;
}

// What a column holds and how its cells are drawn.
struct ComposedColumn
{
    CellKind kind = CellKind::names;
    Align align = Align::left;
    int style = 0; // dates, figures, money: which way they are written
    bool grouped = false;
    QStringList phrases; // phrase: what it repeats
    bool first = false;  // labels: the first column holds labels alone ("Contact:")
};

inline QString dateIn(Random& random, int style)
{
    const int day = between(random, 1, 28), month = between(random, 0, 11);
    const int year = between(random, 2024, 2027);
    const QString dd = QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
    const QString mm = QStringLiteral("%1").arg(month + 1, 2, 10, QLatin1Char('0'));
    switch (style) {
    case 0:
        return QStringLiteral("%1/%2/%3").arg(dd, mm).arg(year);
    case 1:
        return QStringLiteral("%1-%2-%3").arg(year).arg(mm, dd);
    case 2:
        return QStringLiteral("%1 %2 %3")
            .arg(day)
            .arg(QLatin1String(shortMonthNames[month]))
            .arg(year);
    case 3:
        return QStringLiteral("%1 %2").arg(QLatin1String(shortMonthNames[month])).arg(day);
    case 4:
        return QStringLiteral("%1.%2.%3").arg(dd, mm).arg(year);
    default:
        return QStringLiteral("%1 %2 %3").arg(day).arg(QLatin1String(monthNames[month])).arg(year);
    }
}

// The words and sentences a page draws on, each used once.
struct PageWords
{
    explicit PageWords(Random& random)
        : sentences(random, false),
          shortSentences(random, std::span<const char* const>(englishShortSentences)),
          resume(random, std::span<const char* const>(resumeSentences))
    {}
    SentenceSource sentences, shortSentences, resume;
    QStringList people;

    // Someone not named on the page yet.
    QString person(Random& random)
    {
        QString name = quillmere::bench::pdf::person(random);
        for (int attempt = 0; attempt < 20 && people.contains(name); ++attempt)
            name = quillmere::bench::pdf::person(random);
        people << name;
        return name;
    }
};

inline QString cellOf(Random& random, const ComposedColumn& column, PageWords& words, bool longText)
{
    switch (column.kind) {
    case CellKind::names:
        return words.person(random);
    case CellKind::roles:
        return pick(random, teamRoles);
    case CellKind::items:
        switch (between(random, 0, 4)) {
        case 0:
            return pick(random, planFeatures);
        case 1:
            return pick(random, agendaTopics);
        case 2:
            return pick(random, actionItems);
        case 3:
            return pick(random, quotedItems);
        default:
            return part(random, 1);
        }
    case CellKind::phrase:
        return column.phrases[between(random, 0, int(column.phrases.size()) - 1)];
    case CellKind::labels:
        if (column.first)
            return pick(random, formLabels);
        switch (between(random, 0, 3)) {
        case 0:
            return QStringLiteral("Status: %1")
                .arg(pick(random, std::array{"Active", "On hold", "Closed"}));
        case 1:
            return QStringLiteral("Seats: %1").arg(between(random, 2, 400));
        case 2:
            return QStringLiteral("Plan: %1").arg(pick(random, plans));
        default:
            return QStringLiteral("%1: %2").arg(pick(random, std::array{"Renewal", "Due", "Start"}),
                                                dateIn(random, 2));
        }
    case CellKind::sentences: {
        SentenceSource& source = longText ? words.sentences : words.shortSentences;
        return source.empty() ? pick(random, englishShortSentences) : source.take();
    }
    case CellKind::figures:
        switch (column.style) {
        case 0:
            return QString::number(between(random, 1, 400));
        case 1:
            return QStringLiteral("%1.%2")
                .arg(between(random, 0, 40))
                .arg(between(random, 0, 3) * 25);
        default:
            return QStringLiteral("%1%").arg(between(random, 1, 99));
        }
    case CellKind::money: {
        QString amount = money(qint64(between(random, 3, 9000)) * 100 + between(random, 0, 3) * 25,
                               column.grouped);
        switch (column.style) {
        case 0:
            return amount;
        case 1:
            return QStringLiteral("EUR ") + amount;
        case 2:
            return amount + QStringLiteral(" EUR");
        default:
            return QLatin1Char('$') + amount;
        }
    }
    case CellKind::dates:
        return dateIn(random, column.style);
    }
    return {};
}

inline QString headerOf(Random& random, CellKind kind)
{
    switch (kind) {
    case CellKind::names:
        return pick(random, std::array{"Name", "Owner", "Presenter", "Contact"});
    case CellKind::roles:
        return pick(random, std::array{"Role", "Position", "Team"});
    case CellKind::items:
        return pick(random, std::array{"Item", "Feature", "Topic", "Action", "Product"});
    case CellKind::phrase:
        return pick(random, std::array{"Status", "Included", "Delivery", "Plan"});
    case CellKind::labels:
        return pick(random, std::array{"Field", "Details", "Account"});
    case CellKind::sentences:
        return pick(random, std::array{"Notes", "Description", "Comment"});
    case CellKind::figures:
        return pick(random, std::array{"Qty", "Hours", "Seats", "Share"});
    case CellKind::money:
        return pick(random, std::array{"Price", "Amount", "Unit price", "Total"});
    case CellKind::dates:
        return pick(random, std::array{"Date", "Due", "Start", "Renewal date"});
    }
    return {};
}

// Roughly how wide a text is set, in points: a character about 0.62 of the size (0.68 bold),
// above the average of the widest of the producers' fonts (WeasyPrint's DejaVu), so that what is
// taken to fit does.
inline double textWidth(const QString& text, const BusinessStyle& style, bool bold = false)
{
    return double(text.size()) * (bold ? 0.68 : 0.62) * style.points;
}

inline double longestWord(const QString& text, const BusinessStyle& style)
{
    double widest = 0;
    for (const QString& word : text.split(QLatin1Char(' ')))
        widest = std::max(widest, textWidth(word, style));
    return widest;
}

// Whether a row's text stands apart from every other's, none within another, so that a line
// holding one row holds no other.
inline bool apart(const QString& text, const QStringList& taken)
{
    return std::none_of(taken.begin(), taken.end(), [&](const QString& other) {
        return other.contains(text) || text.contains(other);
    });
}

inline QString rowText(const QStringList& cells)
{
    return cells.join(QLatin1Char(' '));
}

// A table drawn from column kinds, fitted to `measure` points: its part, what it was made of and
// the kinds it is counted under. `plain` tables (beside a paragraph) hold short cells at the
// width of their text.
struct ComposedTable
{
    BusinessPart part;
    QString description;
    QStringList kinds;
};

inline ComposedTable composedTable(Random& random, const BusinessStyle& style, Producer producer,
                                   double measure, PageWords& words, QStringList& taken, bool plain)
{
    ComposedTable composed;
    BusinessPart& part = composed.part;
    part.kind = BusinessPart::table;
    // The columns' kinds: the first names what a row is about; one column of sentences at most.
    static constexpr CellKind firsts[] = {CellKind::names, CellKind::items, CellKind::labels,
                                          CellKind::dates, CellKind::roles};
    static constexpr CellKind others[] = {CellKind::names,   CellKind::roles,  CellKind::items,
                                          CellKind::phrase,  CellKind::labels, CellKind::sentences,
                                          CellKind::figures, CellKind::money,  CellKind::dates};
    static constexpr CellKind shortKinds[] = {CellKind::names,   CellKind::roles, CellKind::phrase,
                                              CellKind::figures, CellKind::money, CellKind::dates};
    const int count = plain ? between(random, 2, 3) : between(random, 2, 6);
    QList<ComposedColumn> columns;
    bool sentences = false;
    for (int c = 0; c < count; ++c) {
        ComposedColumn column;
        if (plain)
            column.kind = shortKinds[between(random, 0, int(std::size(shortKinds)) - 1)];
        else if (c == 0)
            column.kind = firsts[between(random, 0, int(std::size(firsts)) - 1)];
        else
            column.kind = others[between(random, 0, int(std::size(others)) - 1)];
        while (column.kind == CellKind::sentences && sentences)
            column.kind = others[between(random, 0, int(std::size(others)) - 1)];
        sentences = sentences || column.kind == CellKind::sentences;
        column.first = c == 0;
        column.grouped = chance(random);
        switch (column.kind) {
        case CellKind::dates:
            column.style = between(random, 0, int(std::size(dateStyleNames)) - 1);
            break;
        case CellKind::figures:
            column.style = between(random, 0, 2);
            break;
        case CellKind::money:
            column.style = between(random, 0, 3);
            break;
        case CellKind::phrase:
            column.phrases =
                chance(random) ? QStringList{pick(random, repeatedPhrases)}
                               : QString::fromUtf8(
                                     phraseSets[between(random, 0, int(std::size(phraseSets)) - 1)])
                                     .split(QLatin1Char('|'));
            break;
        default:
            break;
        }
        // Words set left on most pages, figures right; either set any way on some.
        const int way = between(random, 0, 19);
        if (column.kind == CellKind::figures || column.kind == CellKind::money)
            column.align = way < 14 ? Align::right : way < 17 ? Align::left : Align::centre;
        else if (column.kind == CellKind::dates)
            column.align = way < 10 ? Align::left : way < 16 ? Align::right : Align::centre;
        else if (column.kind == CellKind::sentences)
            column.align = Align::left;
        else
            column.align = way < 12 ? Align::left : way < 17 ? Align::right : Align::centre;
        columns << column;
    }
    // Long sentences in some, where the table may wrap them.
    const bool longText = !plain && chance(random);
    part.header = chance(random);
    part.ruled = between(random, 0, 2) == 0;
    if (part.header) {
        QStringList cells;
        for (const ComposedColumn& column : std::as_const(columns))
            cells << headerOf(random, column.kind);
        part.rows << cells;
    }
    // The rows, each apart from the page's other rows and from the table's.
    const auto fresh = [&](const QStringList& cells, const QList<QStringList>& kept) {
        QStringList own;
        for (qsizetype r = part.header ? 1 : 0; r < kept.size(); ++r)
            own << rowText(kept[r]);
        return apart(rowText(cells), taken) && apart(rowText(cells), own);
    };
    const int rows = between(random, 2, 8);
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (int attempt = 0; attempt < 20; ++attempt) {
            cells.clear();
            for (const ComposedColumn& column : std::as_const(columns))
                cells << cellOf(random, column, words, longText);
            if (fresh(cells, part.rows))
                break;
        }
        if (fresh(cells, part.rows))
            part.rows << cells;
    }

    // How wide each column is as wide as its text, padding included, and the least it can be
    // set to: a column that wraps as wide as its longest word, and a fair share of the line.
    const auto naturalOf = [&](qsizetype c) {
        double width = 0;
        for (qsizetype r = 0; r < part.rows.size(); ++r)
            width = std::max(width, textWidth(part.rows[r][c], style, r == 0 && part.header));
        return width + 2 * style.across;
    };
    const auto leastOf = [&](qsizetype c) {
        if (!wrapping(columns[c].kind))
            return naturalOf(c);
        double word = 0;
        for (const QStringList& cells : std::as_const(part.rows))
            word = std::max(word, longestWord(cells[c], style));
        return std::max(word + 2 * style.across, measure * 0.18);
    };
    // A table that cannot fit the line loses its last columns, as its user would have left
    // them out; rows that become alike go with them.
    const auto least = [&] {
        double sum = 0;
        for (qsizetype c = 0; c < columns.size(); ++c)
            sum += leastOf(c);
        return sum;
    };
    while (columns.size() > 2 && least() > measure) {
        columns.removeLast();
        QList<QStringList> kept;
        for (qsizetype r = 0; r < part.rows.size(); ++r) {
            QStringList cells = part.rows[r].mid(0, columns.size());
            if ((r == 0 && part.header) || fresh(cells, kept))
                kept << cells;
        }
        part.rows = kept;
    }
    for (qsizetype r = part.header ? 1 : 0; r < part.rows.size(); ++r)
        taken << rowText(part.rows[r]);
    QList<double> natural;
    for (qsizetype c = 0; c < columns.size(); ++c)
        natural << naturalOf(c);
    const double wide = std::accumulate(natural.begin(), natural.end(), 0.0);
    static constexpr TableWidth modes[] = {TableWidth::natural, TableWidth::page, TableWidth::set};
    part.width = plain ? TableWidth::natural : modes[between(random, 0, 2)];
    // Only WeasyPrint wraps a table too wide for the page of its own accord: the others are
    // given widths, as their users give a column of long text one.
    if (part.width != TableWidth::set && wide > measure && producer != Producer::weasyprint)
        part.width = TableWidth::set;
    if (part.width == TableWidth::set) {
        // Columns that do not wrap a little wider than their text; those that do share what is
        // left of the table's width, each at least its least.
        double room = measure * between(random, 75, 100) / 100.0;
        double slack = 1 + between(random, 0, 30) / 100.0;
        QList<double> widths;
        for (int attempt = 0; attempt < 2; ++attempt) {
            double fixed = 0;
            int wrappers = 0;
            for (qsizetype c = 0; c < columns.size(); ++c) {
                if (wrapping(columns[c].kind))
                    ++wrappers;
                else
                    fixed += natural[c] * slack;
            }
            widths.clear();
            for (qsizetype c = 0; c < columns.size(); ++c)
                widths << (wrapping(columns[c].kind)
                               ? std::max(leastOf(c), (room - fixed) / std::max(1, wrappers))
                               : natural[c] * slack);
            if (std::accumulate(widths.begin(), widths.end(), 0.0) <= measure)
                break;
            room = measure;
            slack = 1;
        }
        // Text that wraps reads from the left, as its users set it.
        for (qsizetype c = 0; c < columns.size(); ++c) {
            part.widths << widths[c] / measure;
            part.wraps << (wrapping(columns[c].kind) && natural[c] > widths[c]);
            if (part.wraps.last())
                columns[c].align = Align::left;
        }
    }
    for (const ComposedColumn& column : std::as_const(columns)) {
        part.aligns << column.align;
        part.numeric << (column.align == Align::right);
    }

    // What it was made of, and the kinds it counts under.
    QStringList described;
    bool wordsOnly = true, aligned = false, wraps = false;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const ComposedColumn& column = columns[c];
        QString kind = QLatin1String(cellKindNames[int(column.kind)]);
        if (column.kind == CellKind::dates)
            kind += QStringLiteral("(%1)").arg(QLatin1String(dateStyleNames[column.style]));
        described << kind + QLatin1Char(' ') + QLatin1String(alignNames[int(column.align)]);
        wordsOnly = wordsOnly && wordKind(column.kind);
        aligned = aligned || (wordKind(column.kind) && column.align != Align::left);
        wraps = wraps || part.wraps.value(c);
        const auto add = [&](const char* name) {
            if (!composed.kinds.contains(QLatin1String(name)))
                composed.kinds << QLatin1String(name);
        };
        if (column.kind == CellKind::figures || column.kind == CellKind::money)
            add("figures");
        else if (column.kind == CellKind::dates)
            add("dates");
        else if (column.kind == CellKind::sentences)
            add("sentences");
        else if (column.kind == CellKind::labels)
            add("labels");
    }
    if (wordsOnly)
        composed.kinds.prepend(QStringLiteral("words_only"));
    if (aligned)
        composed.kinds << QStringLiteral("words_aligned");
    if (wraps)
        composed.kinds << QStringLiteral("wrapping");
    static const char* const widthNames[] = {"drawn", "natural_width", "page_width", "set_widths"};
    composed.kinds << QLatin1String(widthNames[int(part.width)]);
    composed.description =
        QStringLiteral("table %1 cols [%2] %3%4%5%6")
            .arg(columns.size())
            .arg(described.join(QStringLiteral(", ")), QLatin1String(widthNames[int(part.width)]),
                 part.header ? QStringLiteral(", header") : QString(),
                 part.ruled ? QStringLiteral(", ruled") : QString(),
                 wraps ? QStringLiteral(", wraps") : QString());
    return composed;
}

// A greeting over one to three lines: its opening, then lines that carry its sentence on.
inline QStringList greeting(Random& random, PageWords& words)
{
    const QString name = words.person(random);
    QStringList lines{pick(random, greetingOpenings)
                          .replace(QLatin1String("%1"), name.section(QLatin1Char(' '), 1))
                          .replace(QLatin1String("%2"), name.section(QLatin1Char(' '), 0, 0))};
    for (const QString& line : some(random, greetingFollows, between(random, 0, 2)))
        lines << line;
    return lines;
}

// One to three closing lines: a meeting's next date and room, who took the minutes and who
// approved them, a quote's terms.
inline QStringList closing(Random& random, PageWords& words)
{
    QStringList lines;
    for (QString line : some(random, closingLines, between(random, 1, 3))) {
        if (line.contains(QLatin1String("%1")))
            line.replace(QLatin1String("%1"), words.person(random));
        if (line.contains(QLatin1String("%2")))
            line.replace(QLatin1String("%2"), dateIn(random, between(random, 0, 5)));
        lines << line;
    }
    return lines;
}

// Entries of a résumé: a title with its dates, over the place with its town, and a sentence
// under some.
inline BusinessPart entriesPart(Random& random, PageWords& words)
{
    BusinessPart part;
    part.kind = BusinessPart::entries;
    part.layout = between(random, 0, 1);
    part.header = chance(random);
    QStringList taken;
    int year = between(random, 2021, 2025);
    const int style = between(random, 0, 2);
    for (int e = between(random, 2, 4); e > 0; --e) {
        const int from = year - between(random, 1, 5);
        QString dates;
        if (style == 0)
            dates = QStringLiteral("%1 – %2").arg(from).arg(year);
        else if (style == 1)
            dates = QStringLiteral("%1 %2 – %3 %4")
                        .arg(QLatin1String(shortMonthNames[between(random, 0, 11)]))
                        .arg(from)
                        .arg(QLatin1String(shortMonthNames[between(random, 0, 11)]))
                        .arg(year);
        else
            dates = QStringLiteral("%1/%2 – %3/%4")
                        .arg(between(random, 1, 12), 2, 10, QLatin1Char('0'))
                        .arg(from)
                        .arg(between(random, 1, 12), 2, 10, QLatin1Char('0'))
                        .arg(year);
        year = from;
        const bool studies = between(random, 0, 4) == 0;
        QStringList entry{studies ? pick(random, std::array{"Business studies", "Economics",
                                                            "Marketing, Master of Arts"})
                                  : pick(random, resumeTitles),
                          dates, studies ? pick(random, schools) : company(random),
                          pick(random, placeNames)};
        if (!apart(entry[0] + QLatin1Char(' ') + entry[1], taken) ||
            !apart(entry[2] + QLatin1Char(' ') + entry[3], taken))
            continue;
        taken << entry[0] + QLatin1Char(' ') + entry[1] << entry[2] + QLatin1Char(' ') + entry[3];
        if (chance(random) && !words.resume.empty())
            entry << words.resume.take();
        part.rows << entry;
    }
    return part;
}

// A composed page, its `index`-th, set by `producer`.
inline Document composedPage(Random& random, const QString& folder, int index, Producer producer)
{
    Document document = newDocument(folder, "composed", index, Family::composedPages, producer);
    BusinessStyle style = businessStyle(random);
    if (chance(random))
        closeRows(random, style);
    // Some pages are A5, where tables must fit a narrower line; groff's -ms line is six inches.
    style.smallPaper = producer != Producer::groff && between(random, 0, 5) == 0;
    if (style.smallPaper)
        style.margin = between(random, 12, 20);
    const double measure = lineMeasure(style, producer);
    PageWords words(random);
    QStringList taken;
    QList<BusinessPart> parts;
    // groff sets its own page and fonts, LaTeX draws its fonts.
    QStringList described{producer == Producer::groff
                              ? QStringLiteral("groff %1pt").arg(style.points)
                              : QStringLiteral("%1 %2 %3pt%4")
                                    .arg(producerName(producer), pageSize(style))
                                    .arg(style.points)
                                    .arg(style.serif && producer != Producer::latex
                                             ? QStringLiteral(" serif")
                                             : QString())};
    QStringList kinds;
    const auto kind = [&](const QString& name) {
        if (!kinds.contains(name))
            kinds << name;
    };
    if (between(random, 0, 2) > 0) {
        parts << textPart(BusinessPart::heading, {pick(random, tableHeadings)});
        described << QStringLiteral("heading");
    }
    // What stands at the head of the page.
    switch (between(random, 0, 4)) {
    case 0: {
        QStringList details{QStringLiteral("Date: %1").arg(dateIn(random, between(random, 0, 5))),
                            QStringLiteral("Ref. %1-%2")
                                .arg(pick(random, std::array{"QM", "PO", "SR", "KD"}))
                                .arg(between(random, 100, 9999))};
        if (chance(random))
            details << QStringLiteral("Customer no. K-%1").arg(between(random, 1000, 99999));
        const QStringList address = addressLines(random, between(random, 3, 5));
        parts << sidePart(random, producer, address, details);
        parts.last().share = sideShare(random, details, style, producer);
        described << QStringLiteral("side blocks (address %1 lines, details %2%3)")
                         .arg(address.size())
                         .arg(details.size())
                         .arg(parts.last().rightAligned ? QStringLiteral(" flush right")
                                                        : QString());
        kind(QStringLiteral("side_blocks"));
        break;
    }
    case 1:
        parts << textPart(BusinessPart::block, greeting(random, words));
        described << QStringLiteral("greeting %1 lines").arg(parts.last().lines.size());
        kind(QStringLiteral("greeting"));
        break;
    case 2:
        parts << textPart(BusinessPart::paragraph,
                          {paragraph(words.sentences, between(random, 1, 2))});
        described << QStringLiteral("paragraph");
        break;
    default:
        break;
    }
    // The body: a table on most pages, entries, prose or a table beside a paragraph on others;
    // a second body on some.
    const int bodies = between(random, 0, 3) == 0 ? 2 : 1;
    for (int b = 0; b < bodies; ++b) {
        const int body = between(random, 0, 8);
        if (body < 5) {
            ComposedTable table =
                composedTable(random, style, producer, measure, words, taken, false);
            if (table.part.rows.size() - (table.part.header ? 1 : 0) < 2)
                continue;
            // Lines set right under it: closing lines or notes, close on some.
            parts << table.part;
            described << table.description;
            for (const QString& name : std::as_const(table.kinds))
                kind(name);
            const int below = between(random, 0, 3);
            if (below == 1) {
                parts << textPart(BusinessPart::block, closing(random, words));
                parts.last().close = chance(random);
                described << QStringLiteral("closing %1 lines%2")
                                 .arg(parts.last().lines.size())
                                 .arg(parts.last().close ? QStringLiteral(" close") : QString());
                kind(QStringLiteral("closing_lines"));
            } else if (below == 2) {
                parts << textPart(BusinessPart::paragraph,
                                  {pick(random, std::array{"Note: ", "Notes: ", ""}) +
                                   paragraph(words.sentences, between(random, 1, 2))});
                parts.last().close = chance(random);
                described << QStringLiteral("notes%1").arg(
                    parts.last().close ? QStringLiteral(" close") : QString());
                kind(QStringLiteral("notes"));
            }
        } else if (body == 5) {
            parts << entriesPart(random, words);
            described << QStringLiteral("entries %1%2")
                             .arg(parts.last().rows.size())
                             .arg(parts.last().layout == 0 ? QStringLiteral(" ends apart")
                                                           : QStringLiteral(" as a table"));
            kind(QStringLiteral("entries"));
        } else if (body == 6) {
            // Two columns where the producer balances them; groff -ms fills one to the foot of
            // the page first.
            const bool two = producer != Producer::groff && chance(random);
            QStringList texts;
            for (int p = between(random, 2, 4); p > 0 && !words.sentences.empty(); --p)
                texts << paragraph(words.sentences, between(random, 1, 3));
            if (two) {
                BusinessPart columns = textPart(BusinessPart::columns, texts);
                columns.layout = between(random, 0, 2);
                parts << columns;
            } else {
                for (const QString& text : std::as_const(texts))
                    parts << textPart(BusinessPart::paragraph, {text});
            }
            described
                << QStringLiteral("prose %1 paragraphs, %2 col").arg(texts.size()).arg(two ? 2 : 1);
            kind(two ? QStringLiteral("prose_2col") : QStringLiteral("prose_1col"));
        } else {
            // A table of short cells beside a paragraph, the table as wide as its text.
            ComposedTable table =
                composedTable(random, style, producer, measure, words, taken, true);
            if (table.part.rows.size() - (table.part.header ? 1 : 0) < 2)
                continue;
            BusinessPart beside = table.part;
            beside.kind = BusinessPart::beside;
            beside.lines = QStringList{paragraph(words.sentences, between(random, 2, 3))};
            beside.rightAligned = chance(random);
            beside.layout = between(random, 0, 2);
            double wide = 0;
            for (const QStringList& cells : std::as_const(beside.rows)) {
                double row = 0;
                for (const QString& cell : cells)
                    row += textWidth(cell, style, true) + 2 * style.across;
                wide = std::max(wide, row);
            }
            beside.share = std::clamp(int(std::ceil(100 * wide / measure)) + 4, 40, 62);
            if (wide > measure * 0.6)
                continue;
            parts << beside;
            described << QStringLiteral("%1 beside a paragraph, on its %2")
                             .arg(table.description, beside.rightAligned ? QStringLiteral("right")
                                                                         : QStringLiteral("left"));
            kind(QStringLiteral("beside_paragraph"));
        }
    }
    // What closes the page: lines, a paragraph, or nothing.
    const int end = between(random, 0, 3);
    if (end == 0) {
        parts << textPart(BusinessPart::block, closing(random, words));
        described << QStringLiteral("closing %1 lines at the end").arg(parts.last().lines.size());
    } else if (end == 1 && !words.sentences.empty()) {
        parts << textPart(BusinessPart::paragraph, {paragraph(words.sentences, 1)});
        described << QStringLiteral("closing paragraph");
    }
    if (std::none_of(parts.begin(), parts.end(), [](const BusinessPart& part) {
            return part.kind == BusinessPart::table || part.kind == BusinessPart::beside;
        }))
        kind(QStringLiteral("no_table"));
    writeBusiness(random, document, parts, style);
    document.composition = described.join(QStringLiteral("; "));
    document.kinds = kinds;
    return document;
}

} // namespace quillmere::bench::pdf
