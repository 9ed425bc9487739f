// Which blocks stand beside each other and which are addresses, read block after block.
#include "knowledge/documents/PdfTableFinder.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmere::PdfReadingOrder {

namespace {

// Whether lines read as an address beside details of some lines: more lines than those, or lines
// of differing kinds (a name over a street with its number and a town with its postcode), where a
// table's column repeats one kind, figures in every cell or in none; and no labels with their
// values, as a form's or a table's cells hold ("Status: Closed").
bool readsAsAddress(const QStringList& lines, qsizetype details)
{
    if (std::count_if(lines.begin(), lines.end(),
                      [](const QString& line) { return line.contains(QStringLiteral(": ")); }) > 1)
        return false;
    return lines.size() > details || (std::any_of(lines.begin(), lines.end(), holdsFigure) &&
                                      !std::all_of(lines.begin(), lines.end(), holdsFigure));
}

// Whether a block whose left edge is at `rightStart` stands beside one from `leftStart` to
// `leftEnd` as blocks are set beside each other: no further from it than twice that one's width,
// where a table's columns spread across the page stand as far apart as they please.
bool besideAsBlocks(double leftStart, double leftEnd, double rightStart)
{
    return rightStart - leftEnd <= 2 * (leftEnd - leftStart);
}

// Whether a block opens with its heading and colon ("Bill to:"), its lines the value below it.
bool underHeading(const QStringList& lines)
{
    return !lines.isEmpty() && lines.first().endsWith(QLatin1Char(':'));
}

// Whether a line holds a quantity, a price or a term: a figure followed by words in small letters
// that no figure follows, its unit ("Training day for 12 people", "Ships in 2 weeks", "EUR 1,200
// per year"). A table's cells hold those, an address's lines a street's number or a postcode,
// a floor ("2nd floor") or a range of dates ("09/03 to 10/03") at most.
bool holdsQuantity(const QString& line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype k = 0; k + 1 < words.size(); ++k) {
        static const QRegularExpression ordinal(QStringLiteral("^\\d+(st|nd|rd|th)\\W*$"));
        if (!holdsFigure(words[k]) || ordinal.match(words[k]).hasMatch() ||
            !words[k + 1].front().isLower())
            continue;
        qsizetype next = k + 1;
        while (next < words.size() && !holdsFigure(words[next]))
            ++next;
        if (next == words.size())
            return true;
    }
    return false;
}

// What a line is, as a block's lines differ where a table's column repeats one: words alone (a
// name, a role, a town), a figure among words (a street, a postcode, a date; a quantity, a price
// or a term reads as words, as a table's cells hold them), a label with its value ("Start date:
// 2025-05-10"), or a contact line: an e-mail or web address, a site's name alone in small
// letters ("harbourpack.com"), or a telephone number, its figures in groups, after a "+" or with
// an area code in brackets, where a date or a code runs them together, and may follow its word
// ("Phone", "Tel.", "T").
enum class LineKind { Words, Figures, Labelled, Contact };

bool mailAddress(const QString& line)
{
    static const QRegularExpression address(QStringLiteral("\\S@\\S+\\.\\w"));
    return address.match(line).hasMatch();
}

bool webAddress(const QString& line)
{
    static const QRegularExpression address(
        QStringLiteral("www\\.\\S|https?://|^[a-z0-9][a-z0-9-]*(\\.[a-z0-9-]+)*\\.[a-z]{2,4}$"));
    return address.match(line).hasMatch();
}

bool telephoneNumber(const QString& line)
{
    static const QRegularExpression telephone(
        QStringLiteral("^(Phone|Telephone|Tel|T|Fax|F|Mobile|Mob|M)\\.?:? (?=[+(\\d])"));
    const QString number = QString(line).remove(telephone);
    qsizetype digits = 0;
    const bool digitsOnly = std::all_of(number.begin(), number.end(), [&](QChar ch) {
        digits += ch.isDigit();
        return ch.isDigit() || QStringLiteral(" +()-./").contains(ch);
    });
    return digitsOnly && digits >= 7 &&
           (number.contains(QLatin1Char(' ')) || number.startsWith(QLatin1Char('+')) ||
            number.contains(QLatin1Char('(')));
}

LineKind lineKind(const QString& line)
{
    if (mailAddress(line) || webAddress(line) || telephoneNumber(line))
        return LineKind::Contact;
    if (labelOf(line).endsWith(QLatin1Char(':')) && !line.endsWith(QLatin1Char(':')))
        return LineKind::Labelled;
    return holdsFigure(line) && !holdsQuantity(line) ? LineKind::Figures : LineKind::Words;
}

// What a table's cell holds where its column repeats it line after line, each line one value of
// one kind: an e-mail address, a web address, a telephone number, a price or what stands for one
// ("Free", "Included", "On request"), a date or a period ("From 3 March 2025", "03/03/2025 to
// 14/04/2025"), or a street with its number on one line ("Lindenstrasse 40", "12 Mill Lane,
// Leeds LS1 4DY"). Anything else, a name or a role among it, is no such value.
enum class ValueKind { Other, Mail, Web, Telephone, Price, Date, Street };

bool priceOf(const QString& line)
{
    // An amount: figures in groups apart by points, commas, apostrophes or spaces, beside a
    // currency's sign or code, from a price ("From"), and for how long or how many it is ("per
    // day", "/ month").
    static const QString currency = QStringLiteral(
        "([\u00a3$\u20ac\u00a5\u20b9]|kr\\.?|Fr\\.|EUR|USD|GBP|CHF|AUD|CAD|NZD|SEK|NOK|DKK|INR|JPY|"
        "CNY|HKD|SGD|ZAR|PLN|CZK|HUF|BRL|MXN|AED|NGN|KES)");
    static const QString amount =
        QStringLiteral("[-+\u2212]?\\d([\\d.,'\u00a0\u2009\u202f ]*\\d)?");
    static const QRegularExpression price(
        QStringLiteral("^(from |up to )?(%1 ?%2|%2 ?%1)( ?/ ?\\p{L}+| [\\p{Ll}][\\p{Ll}\\d .-]*)?$")
            .arg(currency, amount),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression standsFor(
        QStringLiteral("^(free|included|on request|no charge|free of charge|not included|n/a)$"),
        QRegularExpression::CaseInsensitiveOption);
    return price.match(line).hasMatch() || standsFor.match(line).hasMatch();
}

// A date or a period: dates (a month's name, a day's or a year's number, or one in figures
// alone, "2025-03-03", "03/03/2025") and the words that join or open them, nothing else.
bool dateOf(const QString& line)
{
    static const QSet<QString> joins = {
        QStringLiteral("from"),   QStringLiteral("to"),      QStringLiteral("until"),
        QStringLiteral("till"),   QStringLiteral("since"),   QStringLiteral("by"),
        QStringLiteral("and"),    QStringLiteral("through"), QStringLiteral("-"),
        QStringLiteral("\u2013"), QStringLiteral("\u2014")};
    static const QRegularExpression figures(QStringLiteral(
        "^(\\d{1,4}(st|nd|rd|th)?|\\d{1,4}[-./]\\d{1,2}[-./]\\d{1,4}|Q[1-4])[,.]?$"));
    bool date = false;
    for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool month = monthName(word);
        const bool figure = figures.match(word).hasMatch();
        if (!month && !figure && !joins.contains(word.toLower()))
            return false;
        date = date || month || (figure && word.size() >= 6);
    }
    return date;
}

bool streetOf(const QString& line)
{
    // A house's number before two words at least or after the street's words, of four figures
    // at most: a postcode before or after its town ("20121 Milano", "Kolkata 700016") is no
    // street.
    static const QRegularExpression numberFirst(QStringLiteral(
        "^\\d{1,4}[a-zA-Z]?(-\\d+)?,? [\\p{L}][\\p{L}.'-]*( [\\p{L}][\\p{L}.'-]*)+(, .+)?$"));
    static const QRegularExpression numberLast(QStringLiteral(
        "^[\\p{L}][\\p{L}.'-]*( [\\p{L}][\\p{L}.'-]*)* \\d{1,4}[a-zA-Z]?(-\\d+)?(, .+)?$"));
    return (numberFirst.match(line).hasMatch() && !holdsQuantity(line)) ||
           numberLast.match(line).hasMatch();
}

ValueKind valueKind(const QString& line)
{
    if (mailAddress(line))
        return ValueKind::Mail;
    if (webAddress(line))
        return ValueKind::Web;
    if (telephoneNumber(line))
        return ValueKind::Telephone;
    if (priceOf(line))
        return ValueKind::Price;
    if (dateOf(line))
        return ValueKind::Date;
    return streetOf(line) ? ValueKind::Street : ValueKind::Other;
}

// Whether lines, two or more, are all values of one kind (valueKind): a table's column.
bool valuesOfOneKind(const QStringList& lines)
{
    if (lines.size() < 2)
        return false;
    const ValueKind kind = valueKind(lines.first());
    return kind != ValueKind::Other &&
           std::all_of(lines.begin() + 1, lines.end(),
                       [&](const QString& line) { return valueKind(line) == kind; });
}

// Whether lines hold values of two kinds or more (valueKind), as a contact set's telephone number
// and e-mail address do, where a table's column repeats one.
bool mixesValues(const QStringList& lines)
{
    unsigned kinds = 0;
    for (const QString& line : lines) {
        const ValueKind kind = valueKind(line);
        if (kind != ValueKind::Other)
            kinds |= 1U << static_cast<unsigned>(kind);
    }
    return (kinds & (kinds - 1)) != 0;
}

// Whether a column's line stands over its lines below as a header's cell stands over its column:
// starting, ending or centred where they do.
bool standsOver(const QList<Piece>& pieces, qsizetype line)
{
    if (line + 2 >= pieces.size())
        return false;
    const Extent below = extentOf(pieces.mid(line + 1));
    const Piece& head = pieces[line];
    const double slack = 0.5 * head.height();
    return std::abs(head.left - below.left) <= slack ||
           std::abs(head.right - below.edge) <= slack ||
           std::abs(head.left + head.right - below.left - below.edge) <= 2 * slack;
}

// Whether lines read as an address of their own, whatever stands beside them: a name, or a
// heading over it ("Ship to:"), over a street with its number, a town with its postcode or a
// contact line. Three lines to seven, none ending a sentence; one at least of words alone and
// one at least of a figure among words that is no quantity, price or term (holdsQuantity), as a
// table's cells hold; three kinds of line at least, where a table's column repeats one; and no
// labels with their values beyond one ("Attn: Chen Costa"). A heading of one word over it
// ("Supplier") is no line of its own where the address ends in a contact line, its contact's
// e-mail address below its name.
bool readsAsOwnAddress(const QStringList& lines)
{
    const bool heading = !lines.isEmpty() && !lines.first().contains(QLatin1Char(' ')) &&
                         !lines.first().contains(QLatin1Char(':')) &&
                         lineKind(lines.last()) == LineKind::Contact;
    if (lines.size() < 3 || lines.size() > 7 + heading || holdsFigure(lines.first()))
        return false;
    const auto word = [](const QString& text) {
        return text.size() >= 2 && std::all_of(text.begin(), text.end(), [](QChar ch) {
                   return ch.isLetter() || ch == QLatin1Char(',') || ch == QLatin1Char('.');
               });
    };
    qsizetype bare = 0, placed = 0, labelled = 0;
    QSet<QString> kinds;
    for (const QString& line : lines) {
        if (endsProseSentence(line) && !endsAbbreviation(line))
            return false;
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bare += !holdsFigure(line);
        placed += holdsFigure(line) && std::any_of(words.begin(), words.end(), word) &&
                  !holdsQuantity(line);
        labelled += line.contains(QStringLiteral(": "));
        kinds.insert(kindOf(line));
    }
    return bare >= 1 && placed >= 1 && labelled <= 1 && kinds.size() >= 3;
}

// Whether lines start on one edge, or end on one as a block set flush right does, as an
// address's lines are set: labels set right toward their values start where their words make
// them.
bool setAsBlock(const QList<Piece>& pieces)
{
    const Extent extent = extentOf(pieces);
    return flushRight(pieces) || std::all_of(pieces.begin(), pieces.end(), [&](const Piece& piece) {
               return piece.left - extent.left <= 0.15 * extent.height;
           });
}

// Whether lines each carry a label of their own before their value, as a block's details do
// ("From 1 March 2026" over "To 30 September 2026"; "Employee: Rafael Quinn" over "ID: E18372"):
// a table's column of values carries none, and one of labels with their values beside them
// repeats them.
bool ownLabels(const QStringList& lines)
{
    QSet<QString> labels;
    for (const QString& line : lines) {
        const LineKind kind = lineKind(line);
        if (kind != LineKind::Labelled && kind != LineKind::Figures)
            return false;
        labels.insert(labelOf(line));
    }
    return !labels.contains(QString()) && labels.size() == lines.size();
}

// Whether lines are a contact set, as a letterhead sets one beside its address: telephone numbers
// and e-mail or web addresses, two or more, under lines of words alone naming who answers them
// ("Reservations", "Head office"; a heading over a person and a company), three at most, or none.
// A table's column of them runs beside names or places that pair up with them line by line.
bool contactSet(const QStringList& lines)
{
    qsizetype from = 0;
    while (from < std::min<qsizetype>(3, lines.size()) && lineKind(lines[from]) == LineKind::Words)
        ++from;
    return lines.size() - from >= 2 &&
           std::all_of(lines.begin() + from, lines.end(),
                       [](const QString& line) { return lineKind(line) == LineKind::Contact; });
}

// Whether a line is a heading over a block: a few words alone, no figure, comma or colon
// ("Customer team").
bool heading(const QString& line)
{
    return !holdsFigure(line) && !line.contains(QLatin1Char(':')) &&
           !line.contains(QLatin1Char(',')) && line.count(QLatin1Char(' ')) < 3;
}

// Whether a column's lines below its first, a heading's, stand as close as a block's lines do:
// less than half a line apart, where a table's rows may stand further apart.
bool setClose(QList<Piece> pieces)
{
    sortDown(pieces);
    for (qsizetype k = 2; k < pieces.size(); ++k) {
        if (pieces[k].top - pieces[k - 1].bottom > 0.5 * pieces[k].height())
            return false;
    }
    return true;
}

// Whether lines are a list of people, two or more, each a name and a role after its comma, in
// capitals ("Tomasz Quinlan, Head of Operations").
bool people(const QStringList& lines)
{
    static const QRegularExpression named(QStringLiteral(
        "^\\p{Lu}[\\p{L}'-]+( \\p{Lu}[\\p{L}'-]+){1,2}, \\p{Lu}[\\p{L}&]*( [\\p{L}&]+){0,4}$"));
    return lines.size() >= 2 && std::all_of(lines.begin(), lines.end(), [](const QString& line) {
               return named.match(line).hasMatch();
           });
}

// Whether a block's own labels tell themselves: a label's colon, or values of differing kinds
// after them ("From 1 March" over "To 2025-09-30"), where a table's column of rooms or stands,
// a word and a code each ("Room A3.40" over "Stand C07"), holds values of one kind.
bool labelsTell(const QStringList& lines)
{
    QSet<QString> kinds;
    for (const QString& line : lines) {
        if (labelOf(line).endsWith(QLatin1Char(':')))
            return true;
        kinds.insert(kindOf(line.mid(labelOf(line).size())));
    }
    return kinds.size() >= 2;
}

// A block's lines with a name's number set aside: a room, a hall, a level or a course with a
// number, a code or a year after its words ("Room 4.07", "Hall A4", "Level 3", "Product Update
// 2025") is a name, as a table's column repeats them, not a line of another kind; a label's
// colon keeps its value.
QStringList namesNumbered(QStringList lines)
{
    static const QRegularExpression number(QStringLiteral(" [A-Z]?\\d{1,4}([.,]\\d{1,2})?$"));
    for (QString& line : lines) {
        const QRegularExpressionMatch match = number.match(line);
        const QString words = match.hasMatch() ? line.left(match.capturedStart()) : QString();
        if (!words.isEmpty() && !holdsFigure(words) && !words.endsWith(QLatin1Char(':')))
            line.truncate(match.capturedStart());
    }
    return lines;
}

// Whether two columns of lines side by side, two to six lines each, are two blocks by what their
// lines are: each column's lines of differing kinds (an address's name, street and town; a
// contact's name, e-mail and telephone) or the details of its own labels, where a table's column
// repeats one kind (names, roles, figures, labels); and the lines beside each other of differing
// kinds, or labelled otherwise, where two records or two addresses set as a table's two columns
// pair up line by line ("Name: Sofia Haas" beside "Name: Dev Brandt"). A heading over each,
// words alone ("Customer" over "Details"), is no line of either; without one, one column at
// least reads as details, as a record's labels of differing kinds ("2014 – today" over
// "Skills") beside values of any kinds do not. A label alone ("Account:") labels the value
// beside it: a table's row. Words alone over each may as well be their first lines, a
// company's name over its street beside a contact set's name over its numbers ("Events office"),
// read as such where read as headings they tell nothing. `close` tells whether the left column's
// lines below its first stand as close as a block's lines do.
bool blocksByKinds(QStringList left, QStringList right, bool close, bool headings = true)
{
    const auto wordsAlone = [](const QString& line) {
        return !holdsFigure(line) && !line.contains(QLatin1Char(':'));
    };
    const bool headed =
        headings && !left.isEmpty() && wordsAlone(left.first()) && wordsAlone(right.first());
    if (headed && blocksByKinds(left, right, close, false))
        return true;
    if (headed) {
        left.removeFirst();
        right.removeFirst();
    }
    if (left.size() < 2 || left.size() > 6)
        return false;
    const auto details = [](const QStringList& lines) {
        return readsAsDetails(lines) || ownLabels(lines);
    };
    // Details beside a person tell themselves by their labels (labelsTell).
    const auto toldDetails = [](const QStringList& lines) {
        return readsAsDetails(lines) || (ownLabels(lines) && labelsTell(lines));
    };
    const auto block = [&](const QStringList& lines, bool told = false) {
        if (std::any_of(lines.begin(), lines.end(),
                        [](const QString& line) { return line.endsWith(QLatin1Char(':')); }))
            return false;
        QSet<LineKind> kinds;
        for (const QString& line : lines)
            kinds.insert(lineKind(line));
        return kinds.size() >= 2 || contactSet(lines) ||
               (told ? toldDetails(lines) : details(lines));
    };
    // A person's lines, a name over a role and a team in capitals ("Priya Kessler" over
    // "Solutions Consultant"), two words or more under a heading ("Employee") and set close, are
    // one block beside the details of their own labels, where a table's labels are a word each
    // and its names stand under no heading or its rows apart, or under their heading beside a
    // block under its own ("Trip" over a visit and its dates); events or courses beside their
    // rooms or stands, a word and a code each, are a table's rows.
    const auto person = [](const QStringList& lines) {
        return lines.size() <= 4 &&
               std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
                   const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                   return lineKind(line) == LineKind::Words && words.size() <= 4 &&
                          (words.size() >= 2 || &line == &lines.first()) &&
                          std::all_of(words.begin(), words.end(), [](const QString& word) {
                              return word.front().isUpper() &&
                                     std::all_of(word.begin(), word.end(),
                                                 [](QChar ch) { return ch.isLetter(); });
                          });
               });
    };
    const auto side = [&](const QStringList& lines, const QStringList& beside) {
        return block(lines) ||
               (close && person(lines) && (headed || !lines.first().contains(QLatin1Char(' '))) &&
                (toldDetails(beside) || (headed && block(beside, true))));
    };
    if (!side(left, right) || !side(right, left) ||
        (!headed && !details(left) && !details(right) && !contactSet(left) && !contactSet(right)))
        return false;
    // One block at least tells itself with its names' numbers set aside: two columns of names,
    // some with a number or a year after them ("Partner Kick-off 2025" beside "Hall 10", "Level
    // 3" beside "Foundation"), are a table's, however their numbers make their lines differ.
    if (!block(namesNumbered(left)) && !block(namesNumbered(right)))
        return false;
    for (qsizetype k = 0; k < left.size(); ++k) {
        const LineKind kind = lineKind(left[k]);
        if (kind != lineKind(right[k]) ||
            (kind == LineKind::Labelled && labelOf(left[k]) != labelOf(right[k])))
            return true;
    }
    return false;
}

} // namespace

// Lines of words, not figures under a header, set flush right in the last column of their rows,
// standing apart from the one left of it, are a block of their own, as a letter's date and
// references, or an invoice's number and date, beside the address are: no cells of rows. Two
// lines flush right tell it only apart from the text beside them. Labels set right toward the
// values beside them are a form's column, not the end of its rows.
bool TableFinder::flushBlock(qsizetype from, qsizetype to) const
{
    const qsizetype columns = columnsOf(rows_, from, to);
    // The column's lines end their rows, each a cell of its own, as the lines beside them are:
    // a row whose line beside the block holds cells set apart, as a name beside an item, is a
    // table's.
    const auto endsRows = [&](qsizetype column) {
        for (qsizetype k = from; k < to; ++k) {
            if (rows_[k].size() >= 2 &&
                (rows_[k].size() != column + 1 ||
                 std::any_of(rows_[k].begin(), rows_[k].end(),
                             [&](qsizetype index) { return cellsAt(index).size() > 1; })))
                return false;
        }
        return true;
    };
    for (qsizetype column = 1; column < columns; ++column) {
        const ColumnCells cells = columnCells(from, to, column);
        if (!cells.apart || !cells.words() || carriesOn(cells.pieces) ||
            !flushRight(cells.pieces) || !endsRows(column))
            continue;
        // Beside an address: the first column's lines, with those that run on past the rows.
        QList<qsizetype> beside;
        for (qsizetype k = from; k < to; ++k) {
            if (rows_[k].size() >= 2)
                beside << rows_[k].first();
        }
        const QStringList address = blockLines(columnCells(from, to, 0).texts, beside.first(),
                                               beside.last(), cells.pieces.first().left);
        // Or two addresses side by side, each whole, as a letter's sender's set right beside
        // its recipient's.
        if (!readsAsDetails(cells.texts)) {
            if (readsAsOwnAddress(address) && readsAsOwnAddress(cells.texts))
                return true;
            continue;
        }
        // The block's lines in rows that poppler read as one line, their last cell ending on
        // the block's edge, are its lines too, beside the lines of the first column that
        // blockLines takes for the address's: a label/value table's rows, not an address
        // running on past its details.
        const Extent extent = extentOf(cells.pieces);
        qsizetype details = cells.texts.size();
        for (qsizetype k = from; k < to; ++k) {
            if (rows_[k].size() != 1)
                continue;
            const QList<QList<Word>>& rowCells = cellsAt(rows_[k].first());
            details += rowCells.size() == column + 1 &&
                       std::abs(rowCells.last().last().right - extent.edge) <= 0.1 * extent.height;
        }
        if (readsAsAddress(address, details))
            return true;
    }
    return false;
}

// Where a right block's labels start where it sets them apart from their values, in columns of
// their own beside the left block's lines ("Account no.:" | "A-851544"): in rows of three cells
// from one row to before another, the second's leftmost start; else the text's right edge.
double TableFinder::labelsBeside(qsizetype from, qsizetype to) const
{
    double labels = textRight_;
    // Rows whose second cell holds a label with its value ("Invoice no.: SI-035259"): a block
    // of labels and values of its own, below which rows of three cells start a table.
    qsizetype labelled = 0;
    for (qsizetype k = from; k < to; ++k) {
        const QList<QList<Word>> cells = rowCellsOf(rows_[k]);
        // A row of more cells is a table's: no blocks, and no need to look further.
        if (cells.size() > 3 || (cells.size() == 3 && labelled >= 2))
            break;
        if (cells.size() == 3)
            labels = std::min(labels, cells[1].first().left);
        labelled += cells.size() == 2 && lineKind(lineOf(cells[1]).text) == LineKind::Labelled;
    }
    return labels;
}

// A row's cells as blocks side by side read them: a label and its value that start on the
// labels' column (labelsBeside) one cell, a line of the right block.
QList<QList<Word>> TableFinder::blockCellsOf(qsizetype k, double labels) const
{
    QList<QList<Word>> cells = rowCellsOf(rows_[k]);
    const Line& line = lines_[rows_[k].first()];
    if (cells.size() == 3 &&
        std::abs(cells[1].first().left - labels) <= 0.5 * (line.bottom - line.top))
        cells[1] += cells.takeLast();
    return cells;
}

// Whether a run of rows, from one to before another, holds two cells a row at most, the second
// cells reading as the details beside an address.
bool TableFinder::detailsBeside(qsizetype from, qsizetype to) const
{
    if (to - from > addressRows)
        return false;
    QStringList details;
    for (qsizetype k = from; k < to; ++k) {
        const QList<QList<Word>> rowCells = rowCellsOf(rows_[k]);
        if (rowCells.size() > 2)
            return false;
        if (rowCells.size() == 2)
            details << lineOf(rowCells[1]).text;
    }
    return readsAsDetails(details);
}

// Whether a run of rows, from one to before another, holds blocks side by side of which two or
// more read each as an address of its own and any other as details: a bill-to address beside a
// ship-to one, and an invoice's number and date beside them, each no further from the one left
// of it than twice that one's width, unless each opens with its heading and colon (with
// `headedOnly`, only those). Each cell belongs to the block that starts at or left of it in the
// row with most cells.
bool TableFinder::addressesBeside(qsizetype from, qsizetype to, bool headedOnly) const
{
    if (to - from > addressRows)
        return false;
    QList<double> starts;
    for (qsizetype k = from; k < to; ++k) {
        const QList<QList<Word>> rowCells = rowCellsOf(rows_[k]);
        if (rowCells.size() > starts.size()) {
            starts.clear();
            for (const QList<Word>& cell : rowCells)
                starts << cell.first().left;
        }
    }
    if (starts.size() < 2 || starts.size() > 4)
        return false;
    QList<QStringList> blocks(starts.size());
    QList<double> lefts(starts.size(), std::numeric_limits<double>::max()),
        rights(starts.size(), std::numeric_limits<double>::lowest());
    for (qsizetype k = from; k < to; ++k) {
        for (const QList<Word>& cell : rowCellsOf(rows_[k])) {
            const double height = cell.first().bottom - cell.first().top;
            const auto after =
                std::upper_bound(starts.begin(), starts.end(), cell.first().left + 0.5 * height);
            const qsizetype block = std::max(qsizetype(0), (after - starts.begin()) - 1);
            blocks[block] << lineOf(cell).text;
            lefts[block] = std::min(lefts[block], cell.first().left);
            rights[block] = std::max(rights[block], cell.last().right);
        }
    }
    qsizetype addresses = 0;
    bool headed = true;
    for (const QStringList& block : std::as_const(blocks)) {
        if (readsAsOwnAddress(block)) {
            ++addresses;
            headed = headed && underHeading(block);
        } else if (!readsAsDetails(block)) {
            return false;
        }
    }
    // Set beside each other as blocks are, as sideBlocks asks; or spread as a table's columns
    // where each address opens with its heading and colon ("Bill to:" beside "Ship to:"), its
    // lines the value below it: one row of cells keeps each whole.
    if (headedOnly && !headed)
        return false;
    for (qsizetype b = 1; b < blocks.size() && !headed; ++b) {
        if (!besideAsBlocks(lefts[b - 1], rights[b - 1], lefts[b]))
            return false;
    }
    return addresses >= 2;
}

// A block's lines beside another, from its cells in a run of rows (the first and last of them on
// the given lines) and the lines that run on past them, above and below in its column, alone and
// in its size, short of the block beside it: an address's further lines below the details
// beside its first lines.
QStringList TableFinder::blockLines(QStringList cells, qsizetype first, qsizetype last,
                                    double beside) const
{
    const double height = lines_[first].bottom - lines_[first].top;
    // As far apart as the block's lines in the rows stand, or as a paragraph's lines.
    const double pitch =
        (lines_[last].top - lines_[first].top) / std::max<qsizetype>(1, cells.size() - 1);
    const double gap = std::max(0.8, (pitch - height) / height + 0.3);
    // A line beside the other block, as poppler may read a row, is the block's by its first cell.
    const auto runsOn = [&](qsizetype index) {
        const Line& line = lines_[index];
        return firstCellEnd(line).right < beside - height &&
               std::abs((line.bottom - line.top) - height) <= 0.1 * height;
    };
    // A few lines each way: an address is short.
    for (const bool up : {true, false}) {
        qsizetype index = up ? first : last;
        for (int step = 0; step < 4; ++step) {
            index = up ? neighbours_.above(index, gap) : neighbours_.below(index, gap);
            if (index < 0 || !runsOn(index))
                break;
            cells << lineOf(cellsAt(index).first()).text;
        }
    }
    return cells;
}

// Two blocks of short lines side by side are blocks of their own, as an address and the
// statement's or invoice's details set beside it are: two lines a row, each a line of words of
// its own that ends no sentence (but an abbreviation), the right block starting well into the
// text's measure and far from the left one's longest line, and the page shows what they are: the
// right block's lines read as details (readsAsDetails), the left one's as an address; or, however
// far apart, each block's lines are of differing kinds or its own labels' details, and they pair
// up with none of the other's (blocksByKinds). A table of two columns of words set as far apart
// repeats one kind of line down each column, which reads as neither, and keeps its rows; so does
// a table of labels beside their values, whose labels are words alone. The right block may set
// its labels and values in columns of their own, three cells a row, beside an address of its own
// (labelsBeside): each label and its value are one of its lines.
bool TableFinder::sideBlocks(qsizetype from, qsizetype to) const
{
    double leftEdge = 0, rightStart = textRight_, height = 0;
    // The two blocks' lines, the left one's and the right one's, whether poppler read a row as
    // two lines or as one line of two cells.
    ColumnCells blocks[2];
    // The left block's first and last lines.
    qsizetype first = -1, last = -1;
    const double labels = labelsBeside(from, to);
    // Whether a left block's line stands alone below its first one, and then a label and its
    // value alone below that: the blocks' lines interleave.
    bool leftBetween = false, interleaved = false;
    // The lines of rows of one cell below the first row of two, the blocks' own lines that run
    // on past the rows.
    QStringList alone;
    for (qsizetype k = from; k < to; ++k) {
        const QList<QList<Word>> cells = blockCellsOf(k, labels);
        const Line& line = lines_[rows_[k].first()];
        const double size = line.bottom - line.top;
        // A label and its value below the left block's last line are the right block's alone.
        // The left block's lines alone between such rows stand on a pitch of their own, where a
        // table's cells share their rows.
        if (cells.size() == 1 || (cells.size() == 2 && cells[0].first().left >= labels - size)) {
            if (labels < textRight_ && first >= 0) {
                const bool leftAlone = cells.size() == 1 && cells[0].last().right < labels - size;
                interleaved = interleaved || (!leftAlone && leftBetween);
                leftBetween = leftBetween || leftAlone;
            }
            if (first >= 0 && cells.size() == 1)
                alone << lineOf(cells[0]).text;
            continue;
        }
        if (cells.size() != 2)
            return false;
        // Each label has its value beside it: a line on the labels' column alone below their
        // heading is a column of its own, as an organiser's contact beside the dates.
        if (first >= 0 && labels < textRight_ && rowCellsOf(rows_[k]).size() == 2 &&
            std::abs(cells[1].first().left - labels) <= 0.5 * size)
            return false;
        first = first < 0 ? rows_[k].first() : first;
        last = rows_[k].first();
        for (const int side : {0, 1}) {
            const QList<Word>& cell = cells[side];
            blocks[side].pieces.append(pieceOf(cell.first(), cell.last(), line.top, line.bottom));
            blocks[side].texts.append(lineOf(cell).text);
            blocks[side].figures += startsWithFigure(cell.first().text);
        }
        leftEdge = std::max(leftEdge, cells[0].last().right);
        rightStart = std::min(rightStart, cells[1].first().left);
        height = std::max(height, size);
    }
    // A right block of figures is a table's column, but for an address's under its heading beside
    // another's ("Supplier" beside "Buyer"), whose street and town may start with their number
    // and postcode.
    if ((blocks[0].pieces.size() < 2 && !interleaved) ||
        (!blocks[1].words() &&
         !(heading(blocks[0].texts.first()) && heading(blocks[1].texts.first()) &&
           readsAsOwnAddress(blocks[1].texts))))
        return false;
    // A right block's labels set apart from their values stand beside an address of its own,
    // where a table's first column beside two more is no address; and the blocks end where the
    // labels do, not where a line on their column goes on right below: a label and its value set
    // on a pitch of their own, or a column of another kind.
    if (labels < textRight_) {
        // The labels tell themselves: they stand closer to their values than to the address, as
        // a label and its value belong together, or end in their colons, or a heading over the
        // labels and values names them together ("Notice details"), where a table sets its
        // columns alike apart, each under a header of its own.
        double labelsEnd = 0, valuesStart = textRight_;
        bool colons = true, namedTogether = false, opened = false;
        for (qsizetype k = from; k < to; ++k) {
            const QList<QList<Word>> cells = rowCellsOf(rows_[k]);
            const Line& line = lines_[rows_[k].first()];
            if (cells.size() == 2 && !opened) {
                const QString left = lineOf(cells[0]).text, right = lineOf(cells[1]).text;
                namedTogether =
                    std::abs(cells[1].first().left - labels) <= 0.5 * (line.bottom - line.top) &&
                    !holdsFigure(left) && !holdsFigure(right) && !left.contains(QLatin1Char(':')) &&
                    !right.contains(QLatin1Char(':'));
            }
            opened = opened || cells.size() >= 2;
            if (cells.size() == 3) {
                labelsEnd = std::max(labelsEnd, cells[1].last().right);
                valuesStart = std::min(valuesStart, cells[2].first().left);
                colons = colons && cells[1].last().text.endsWith(QLatin1Char(':'));
            }
        }
        // Or the address's lines stand between the labels' rows, on a pitch of their own: the
        // address is its lines with those that run on below its first.
        const QStringList own =
            interleaved ? blockLines(blocks[0].texts, first, last, labels) : blocks[0].texts;
        if ((labels - leftEdge <= 2 * (valuesStart - labelsEnd) && !colons && !namedTogether &&
             !interleaved) ||
            !readsAsOwnAddress(own))
            return false;
        if (to < rows_.size()) {
            const Line& next = lines_[rows_[to].first()];
            const double size = next.bottom - next.top;
            const QList<QList<Word>> cells = rowCellsOf(rows_[to]);
            if (next.top - bottomOf(rows_[to - 1]) < size &&
                std::any_of(cells.begin(), cells.end(), [&](const QList<Word>& cell) {
                    return std::abs(cell.first().left - labels) <= 0.5 * size;
                }))
                return false;
        }
        if (interleaved)
            return true;
    }
    // Blocks whose lines tell what they are (blocksByKinds), each set as a block and wider apart
    // than a space, are blocks however close or far they stand: an address or a person beside
    // the details or the contact set beside it, each under its heading, or two label/value
    // blocks side by side. Their lines end no sentence (but an abbreviation) and carry none on.
    const auto setAsLines = [](const ColumnCells& cells) {
        if (!setAsBlock(cells.pieces) || carriesOn(cells.pieces))
            return false;
        for (qsizetype k = 0; k < cells.pieces.size(); ++k) {
            if (cells.pieces[k].sentenceEnd && !endsAbbreviation(cells.texts[k]))
                return false;
        }
        return true;
    };
    // Two lines of words alone beside each other, standing over the lines below them as one
    // header row's cells stand over their columns, over a column of values of one kind
    // (valuesOfOneKind: names beside their e-mail addresses, offices beside their streets,
    // services beside their prices) head a table: the lines beside those values are its rows,
    // as every earlier reader kept them, whatever the lines above the header are: two values
    // below the first lines, three below lines further down that stand further below the lines
    // above them than the lines below them stand apart, as a table's header below another's
    // last row, where an address's name below its heading may stand over its street and town. Lines
    // beside them that hold values of differing kinds (a contact's telephone number and e-mail
    // address) are a block of their own, no column.
    const auto wordsAlone = [](const QString& line) {
        return !holdsFigure(line) && !line.contains(QLatin1Char(':'));
    };
    for (qsizetype h = 0; h + (h == 0 ? 2 : 3) < blocks[0].pieces.size(); ++h) {
        const QStringList left = blocks[0].texts.mid(h + 1), right = blocks[1].texts.mid(h + 1);
        const QList<Piece>& pieces = blocks[0].pieces;
        if (h > 0 && pieces[h].top - pieces[h - 1].bottom <=
                         pieces[h + 1].top - pieces[h].bottom + 0.3 * pieces[h].height())
            continue;
        if (wordsAlone(blocks[0].texts[h]) && wordsAlone(blocks[1].texts[h]) &&
            standsOver(blocks[0].pieces, h) && standsOver(blocks[1].pieces, h) &&
            ((valuesOfOneKind(left) && !mixesValues(right + alone)) ||
             (valuesOfOneKind(right) && !mixesValues(left + alone))))
            return false;
    }
    if (blocks[0].pieces.size() <= 7 && rightStart - leftEdge >= 0.5 * height &&
        setAsLines(blocks[0]) && setAsLines(blocks[1]) &&
        blocksByKinds(blocks[0].texts, blocks[1].texts, setClose(blocks[0].pieces)))
        return true;
    const QStringList address = blockLines(blocks[0].texts, first, last, rightStart);
    // A list of people, each a name and a role ("Priya Rahman, IT Director"), under its heading
    // beside an account's details under theirs, each line of those a label of its own and some
    // with figures, as its plan over its contract's value, with the lines that run on below: a
    // table's column of people stands beside names or figures that pair up with them.
    if (rightStart - leftEdge >= 0.5 * height && setAsLines(blocks[0]) && setAsLines(blocks[1]) &&
        heading(address.first()) && heading(blocks[1].texts.first()) &&
        people(blocks[1].texts.mid(1)) && address.size() <= 7) {
        QSet<QString> labels;
        QSet<LineKind> kinds;
        for (const QString& line : address.mid(1)) {
            labels.insert(line.section(QLatin1Char(' '), 0, 0));
            kinds.insert(lineKind(line));
        }
        if (labels.size() == address.size() - 1 && kinds.size() >= 2 && !people(address.mid(1)))
            return true;
    }
    // Two addresses, each of which may open with a heading and its colon ("Bill to:") and hold a
    // line in small letters ("c/o Leila Kim") that carries nothing on, tell themselves by their
    // lines alone, however close they stand: wider apart than a space, and set beside each other
    // as blocks are, no further apart than twice the left one's width, where a table's columns
    // spread across the page stand as far apart as they please.
    // Details of their own labels, each with its colon and value ("Invoice no.: SI-035259" over
    // "Due: 17 Oct 2026"), are details too.
    const auto labelledDetails = [](const QStringList& lines) {
        QSet<QString> labels;
        for (const QString& line : lines) {
            if (lineKind(line) != LineKind::Labelled)
                return false;
            labels.insert(labelOf(line));
        }
        return lines.size() >= 2 && lines.size() <= 6 && labels.size() == lines.size();
    };
    if (!readsAsDetails(blocks[1].texts) && !labelledDetails(blocks[1].texts)) {
        // Each under its heading and colon ("Bill to:" beside "Ship to:"), they are the two
        // cells of one row, as addressesBeside reads them.
        if (underHeading(blocks[0].texts) && underHeading(blocks[1].texts))
            return false;
        const double gap = rightStart - leftEdge;
        return gap >= 0.5 * height &&
               besideAsBlocks(extentOf(blocks[0].pieces).left, leftEdge, rightStart) &&
               setAsBlock(blocks[0].pieces) && setAsBlock(blocks[1].pieces) &&
               readsAsOwnAddress(address) && readsAsOwnAddress(blocks[1].texts);
    }
    // An address of its own under its heading and colon ("Deliver to:") beside them tells
    // itself by its lines, however close the details stand, as two addresses do, and however far
    // where the details each carry a label of their own with its colon; a record's labels beside
    // their values, two pairs a row, may read as an address without one.
    const bool ownAddress =
        rightStart - leftEdge >= 0.5 * height &&
        (besideAsBlocks(extentOf(blocks[0].pieces).left, leftEdge, rightStart) ||
         labelledDetails(blocks[1].texts)) &&
        underHeading(address) && readsAsOwnAddress(address);
    if (!ownAddress && (rightStart - leftEdge < 5 * height ||
                        rightStart - textLeft_ < 0.38 * (textRight_ - textLeft_)))
        return false;
    // A company's name may end in an abbreviation's point ("Fairway S.A.", "Acme Ltd.").
    // An address's street and town may start with figures, not all its lines.
    const auto block = [&](const ColumnCells& cells) {
        if (cells.figures == cells.pieces.size() || carriesOn(cells.pieces))
            return false;
        for (qsizetype k = 0; k < cells.pieces.size(); ++k) {
            if (cells.pieces[k].sentenceEnd && !endsAbbreviation(cells.texts[k]))
                return false;
        }
        return true;
    };
    return (ownAddress || block(blocks[0])) && block(blocks[1]) &&
           readsAsAddress(address, blocks[1].texts.size());
}

// Whether a run is blocks side by side that poppler read as lines of two cells, an address's and
// its details' lines joined, or an address and its details, set flush right or lines of
// differing kinds beside them, that poppler read one after the other but for what stands below
// them, which it may read between them, as the first of two columns of prose below an address
// before the details beside it. sideBlocks itself asks for rows of two cells at most, or three
// where the right block's labels and values stand in columns of their own, so blocks that poppler
// read as lines of two cells need no check of their own; flushBlock reads two a row alone.
bool TableFinder::blocksSideBySide(const Run& run) const
{
    if (run.cellRows < 2)
        return false;
    // The most cells a row holds, as far as it matters: a row of four ends the look.
    qsizetype most = 0;
    for (qsizetype k = run.from; k < run.end && most <= 3; ++k)
        most = std::max(most, rowCellsOf(rows_[k]).size());
    // sideBlocks itself reads a right block's label and value set apart as one of its lines.
    return (most <= 2 && flushBlock(run.from, run.end)) ||
           (most <= 3 && sideBlocks(run.from, run.end));
}

// The lines of blocks side by side, parted: the left block's lines, then the right one's. The
// address tells itself with its further lines below the rows, as its street and town stand
// below the last of its details. Each block's further lines come with it. Returns the row after
// the last one the blocks took.
qsizetype TableFinder::readBlocks(const Run& run, QList<qsizetype>& tableOf,
                                  QList<QList<QList<qsizetype>>>& tableRows,
                                  QHash<qsizetype, QList<Row>>& blockRows) const
{
    const qsizetype r = run.from, end = run.end;
    const qsizetype table = tableRows.size();
    tableRows.append({rows_[r]});
    QList<Row> sides[2];
    // Between the blocks: where a row of three cells, the right block's label and value set
    // apart, or else the rows of two, parts them: midway from the left block's longest line to
    // where the right one starts, as a short heading over the left block stands far from it.
    double middle = 0;
    for (qsizetype k = r; k < end && middle == 0; ++k) {
        const QList<QList<Word>> cells = rowCellsOf(rows_[k]);
        if (cells.size() == 3)
            middle = (cells[0].last().right + cells[1].first().left) / 2;
    }
    double leftEnd = 0, rightStart = std::numeric_limits<double>::max();
    for (qsizetype k = r; k < end && middle == 0; ++k) {
        const QList<QList<Word>> cells = rowCellsOf(rows_[k]);
        if (cells.size() == 2) {
            leftEnd = std::max(leftEnd, cells[0].last().right);
            rightStart = std::min(rightStart, cells[1].first().left);
        }
    }
    if (middle == 0 && leftEnd < rightStart)
        middle = (leftEnd + rightStart) / 2;
    for (qsizetype k = r; k < end && middle == 0; ++k) {
        const QList<QList<Word>> cells = rowCellsOf(rows_[k]);
        if (cells.size() == 2)
            middle = (cells[0].last().right + cells[1].first().left) / 2;
    }
    // Each block's first and last lines in the rows, and how many it has there.
    qsizetype first[2] = {-1, -1}, last[2] = {-1, -1}, count[2] = {0, 0};
    for (qsizetype k = r; k < end; ++k) {
        const Line& line = lines_[rows_[k].first()];
        // A block's cells of one row, a label and its value set apart, are one line of it.
        QStringList texts[2];
        for (const QList<Word>& cell : rowCellsOf(rows_[k]))
            texts[cell.first().left > middle] << lineOf(cell).text;
        for (const int side : {0, 1}) {
            if (texts[side].isEmpty())
                continue;
            sides[side].append({texts[side].join(QLatin1Char('\t')), line.top, line.bottom,
                                line.bottom - line.top});
            const qsizetype index = side == 0 ? rows_[k].first() : rows_[k].last();
            first[side] = first[side] < 0 ? index : first[side];
            last[side] = index;
            ++count[side];
        }
        for (const qsizetype index : rows_[k])
            tableOf[index] = table;
    }
    // Each block's further lines, set as close as its lines in the rows, in its column
    // above and below, of one piece and in its size, and for the left one short of the
    // right:
    // an address's below the details beside its first lines, or the details' below the
    // address. Those below come from the rows right after the run, alone on them.
    QHash<qsizetype, int> below;
    for (const int side : {0, 1}) {
        if (first[side] < 0)
            continue;
        const double height = lines_[first[side]].bottom - lines_[first[side]].top;
        const double pitch =
            count[side] > 1 ? (lines_[last[side]].top - lines_[first[side]].top) / (count[side] - 1)
                            : 1.5 * height;
        const double gap = std::max(0.0, pitch - height) / height + 0.3;
        const auto fits = [&](qsizetype index) {
            if (index < 0)
                return false;
            const Line& line = lines_[index];
            return cellsOf(line).size() == 1 &&
                   std::abs((line.bottom - line.top) - height) <= 0.1 * height &&
                   (side == 0 ? line.right < middle - height : line.left > middle);
        };
        for (const bool up : {true, false}) {
            qsizetype index = up ? first[side] : last[side];
            for (int step = 0; step < 4; ++step) {
                index = up ? neighbours_.above(index, gap, side == 0 ? 0 : middle,
                                               side == 0 ? middle : textRight_)
                           : neighbours_.below(index, gap, side == 0 ? 0 : middle,
                                               side == 0 ? middle : textRight_);
                if (!fits(index))
                    break;
                if (!up) {
                    below.insert(index, side);
                } else if (tableOf[index] < 0) {
                    const Line& line = lines_[index];
                    sides[side].append({line.text, line.top, line.bottom, line.bottom - line.top});
                    tableOf[index] = table;
                }
            }
        }
    }
    qsizetype next = end;
    for (; next < rows_.size() && rows_[next].size() == 1 && below.contains(rows_[next].first());
         ++next) {
        const qsizetype index = rows_[next].first();
        const Line& line = lines_[index];
        sides[below.value(index)].append(
            {line.text, line.top, line.bottom, line.bottom - line.top});
        tableOf[index] = table;
    }
    for (QList<Row>& rows : sides) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return a.top < b.top; });
    }
    blockRows.insert(table, sides[0] + sides[1]);
    return next;
}

} // namespace quillmere::PdfReadingOrder
