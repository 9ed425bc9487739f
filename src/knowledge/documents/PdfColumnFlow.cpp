// How a column's lines flow, for the reading order: the signals that tell prose from a table's
// cells, which the gutters between prose columns and the rows of tables are both found by.
// Prose carries its sentences on from line to line: a line runs to the column's edge without
// ending a sentence and the next goes on in small letters, or a word is broken with a hyphen; it
// ends a line short only where a sentence ends, and its lines run the column's full measure or
// are set justified. A table's cells start texts of their own, and end short of their column's
// edge where their text ends, with a sentence's end or not. A column of a few words' width says
// nothing of either: no word fits after its cells.
// The flow is read two ways: from a column's pieces of lines (Piece: the words beside a gutter,
// or a table's column), whether the column runs its full measure, is set justified, carries its
// sentences on, and runs on as prose, on one side of a gap or both; and for each line of a page,
// how it meets the line above it in its column (Join, found through ColumnNeighbours), and
// whether it is a line of justified text that poppler set apart at its wide spaces (which
// stretch like the line's other spaces, where the gaps between a form's cells are wider).
#include "knowledge/documents/PdfColumnFlow.h"

#include <QSet>

#include <limits>

namespace quillmere::PdfReadingOrder {

// How a line's text ends and the next one's starts, which tells whether the second carries on
// the first's sentence: a word broken at a line's end, or a line that stops short of a
// sentence's end followed by one that starts in small letters.
bool endsSentence(const QString& text)
{
    qsizetype k = text.size() - 1;
    static const QString closing = QStringLiteral("\"')]\u201d\u2019\u00bb");
    while (k > 0 && closing.contains(text[k]))
        --k;
    return k >= 0 && QStringLiteral(".!?:").contains(text[k]);
}

bool endsBroken(const QString& text)
{
    static const QString hyphens = QStringLiteral("-\u2010");
    return text.size() > 1 && hyphens.contains(text.back()) && text[text.size() - 2].isLetter();
}

// A word in small letters, such as a sentence carries on with; an address or a code is none.
bool startsSmall(const QString& text)
{
    if (text.isEmpty() || !text.front().isLower())
        return false;
    qsizetype end = text.indexOf(QLatin1Char(' '));
    if (end < 0)
        end = text.size();
    while (end > 1 && QStringLiteral(".,;:!?)\"'\u2019\u201d").contains(text[end - 1]))
        --end;
    for (qsizetype k = 0; k < end; ++k) {
        if (!text[k].isLetter() && !QStringLiteral("-\u2010'\u2019").contains(text[k]))
            return false;
    }
    return true;
}

// An amount, a date or a count: "-303.50" and "£12" start with figures too.
bool startsWithFigure(const QString& text)
{
    static const QString signs = QStringLiteral("-+(\u2212\u2013$\u00a3\u20ac");
    return !text.isEmpty() &&
           (text.front().isDigit() ||
            (text.size() > 1 && signs.contains(text.front()) && text[1].isDigit()));
}

// A name's abbreviation with its point ends no sentence: "Fairway S.A.", "Acme Ltd.".
bool endsAbbreviation(const QString& text)
{
    const QString word = text.section(QLatin1Char(' '), -1);
    return word.size() > 1 && word.endsWith(QLatin1Char('.')) && !word.front().isLower() &&
           (word.size() <= 4 || word.chopped(1).contains(QLatin1Char('.')));
}

bool holdsFigure(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isDigit(); });
}

// A label of a few words and its colon, with its value or before it on the next line: "Date: 4
// May", "Customer no.:".
bool startsWithLabel(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon > 0 && text.left(colon).count(QLatin1Char(' ')) < 3;
}

// What kind of line a text is, word by word: a figure, a word in capitals or in small letters.
// A table's column repeats one kind ("Oct 2", "Nov 13"); a block of details does not ("Quote no.
// 1399" over "Valid until 31 March").
QString kindOf(const QString& text)
{
    QString kind;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        kind += startsWithFigure(word)   ? QLatin1Char('9')
                : word.front().isUpper() ? QLatin1Char('A')
                : word.front().isLower() ? QLatin1Char('a')
                                         : QLatin1Char('-');
    }
    return kind;
}

// A month's name, which starts a date ("Aug 2020", "May 14"), not a label.
bool monthName(const QString& word)
{
    static const QSet<QString> months = [] {
        QSet<QString> names;
        for (const char* name :
             {"January",  "February", "March",     "April",   "May",      "June",
              "July",     "August",   "September", "October", "November", "December",
              "Januar",   "Februar",  "März",      "Juni",    "Juli",     "Oktober",
              "Dezember", "Sept",     "Mai",       "Okt",     "Dez"})
            names << QString::fromUtf8(name);
        for (const QString& name : QSet<QString>(names))
            names << name.left(3);
        return names;
    }();
    QString bare = word;
    while (!bare.isEmpty() && !bare.back().isLetter())
        bare.chop(1);
    return months.contains(bare);
}

// A line's label: its words before its value, up to a label's colon or a word holding a figure;
// none where it holds neither, or starts with a date.
QString labelOf(const QString& text)
{
    QStringList label;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (holdsFigure(word) || (label.isEmpty() && monthName(word)))
            break;
        label << word;
        if (word.endsWith(QLatin1Char(':')))
            return label.join(QLatin1Char(' '));
    }
    return holdsFigure(text) ? label.join(QLatin1Char(' ')) : QString();
}

// A value that stands whole in its cell: a figure, an amount, a date or a code, of a few words
// each holding a figure, naming a month or a currency ("EUR 450.00", "4 Mar 2025", "INV-1042").
// None of them wraps into a cell of several values.
bool wholeValue(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.size() > 3 || !holdsFigure(text))
        return false;
    return std::all_of(words.begin(), words.end(), [](const QString& word) {
        return holdsFigure(word) || monthName(word) ||
               (word.size() == 3 &&
                std::all_of(word.begin(), word.end(), [](QChar ch) { return ch.isUpper(); }));
    });
}

// Whether lines beside an address read as its details: a few labels, each named once, and their
// values, holding a figure (a date, a number, a reference) or a label's colon, but for a label
// whose value wrapped to the next line ("Customer no." over "K-37796") here and there, most
// starting with a word, half of them at least with a label, and not all of one kind. A table's
// column runs longer, repeats its labels ("Plan: Team", "Plan: Schools") or one kind ("Oct 2",
// "Nov 13"), or holds values without labels ("Aug 2020 – May 2021" over "Vienna").
bool readsAsDetails(const QStringList& lines)
{
    if (lines.size() < 2 || lines.size() > 6)
        return false;
    QSet<QString> kinds, labels;
    qsizetype words = 0, bare = 0, labelled = 0;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString& line = lines[k];
        bare += !holdsFigure(line) && !startsWithLabel(line);
        words += !startsWithFigure(line);
        kinds.insert(kindOf(line));
        // A value on a line of its own has none; the line above it is its label.
        QString label = labelOf(line);
        if (label.isEmpty() && !holdsFigure(line) && k + 1 < lines.size() &&
            holdsFigure(lines[k + 1]) && labelOf(lines[k + 1]).isEmpty())
            label = line;
        if (!label.isEmpty()) {
            labels.insert(label);
            ++labelled;
        }
    }
    // The first line names what the details are of: no header over a column ("Account").
    const bool headed = holdsFigure(lines.first()) || startsWithLabel(lines.first());
    return headed && 3 * bare <= lines.size() && 2 * words > lines.size() && kinds.size() > 1 &&
           labels.size() == labelled && 2 * labelled >= lines.size();
}

// Whether the lines of a column run its full measure, as prose does: a line that another line
// follows closely and unindented ends where the next line's first word would not have fitted
// after it. A column of a few words' width says nothing, since no word fits after its cells.
bool runsFullMeasure(QList<Piece> pieces, double measure)
{
    if (pieces.size() < 4)
        return false;
    sortDown(pieces);
    const Extent extent = extentOf(pieces);
    const double left = extent.left, edge = extent.edge, height = extent.height;
    if (edge - left < measure * height)
        return false;
    const double leading = leadingOf(pieces);
    int followed = 0, full = 0, justified = 0;
    for (qsizetype k = 0; k + 1 < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        const Piece& next = pieces[k + 1];
        // A space between paragraphs, an indented first line or a heading in another size ends
        // a paragraph: its last line ends where it ends.
        if (next.top - piece.bottom > leading + 0.3 * height || next.left > left + 0.5 * height ||
            std::abs(next.height() - piece.height()) > 0.2 * height)
            continue;
        ++followed;
        full += edge - piece.right <= next.firstWord + 0.4 * height;
        justified += edge - piece.right <= 0.1 * height;
    }
    // Justified, most lines end on the edge; set ragged, nearly all end within a word of it,
    // which a few cells of like widths do by chance too.
    return (followed >= 4 && 3 * justified >= 2 * followed) ||
           (followed >= 6 && 4 * full >= 3 * followed);
}

namespace {

// How the lines of a column follow each other: how often a line followed closely by the next
// ends in a word broken with a hyphen, or runs to the column's edge without ending a sentence,
// and the next carries its sentence on in small letters, as prose does; and how often a line
// ends short of the edge without ending a sentence, as a table's cells of a few words do and
// prose's lines never do.
struct Flow
{
    int joints = 0, carries = 0, phrases = 0, sentences = 0;
};

Flow flowOf(QList<Piece> pieces)
{
    Flow flow;
    if (pieces.size() < 2)
        return flow;
    sortDown(pieces);
    const Extent extent = extentOf(pieces);
    const double leading = leadingOf(pieces);
    const double height = extent.height;
    flow.sentences = int(std::count_if(pieces.begin(), pieces.end(),
                                       [](const Piece& piece) { return piece.sentenceEnd; }));
    for (qsizetype k = 0; k + 1 < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        const Piece& next = pieces[k + 1];
        // Lines of a paragraph stand close, set loosely at most two thirds of a line apart, where
        // a space between paragraphs is a line or more; the line above may start it indented.
        if (next.top - piece.bottom > std::min(leading + 0.3 * height, 0.7 * height) ||
            piece.left < next.left - 0.5 * height || piece.left > next.left + 3 * height)
            continue;
        ++flow.joints;
        const bool full =
            piece.brokenEnd || extent.edge - piece.right <= next.firstWord + 0.4 * height;
        if (next.smallStart && (piece.brokenEnd || (full && !piece.sentenceEnd)))
            ++flow.carries;
        if (!full && !piece.sentenceEnd &&
            std::abs(next.height() - piece.height()) <= 0.05 * height)
            ++flow.phrases;
    }
    return flow;
}

} // namespace

// Whether the lines of a column carry each other's sentences on somewhere, as prose does. The
// cells of a table, of like widths or not, start texts of their own.
bool carriesOn(const QList<Piece>& pieces)
{
    return flowOf(pieces).carries > 0;
}

// Whether a column that runs its full measure reads as prose by its flow: its lines carry their
// sentences on somewhere, and where one ends short mid-phrase, as a heading set in the text's size
// does, a sentence ends somewhere too. Cells of like widths in small letters carry on by chance,
// and end phrases but never a sentence.
bool runsOnAsProse(const QList<Piece>& pieces)
{
    const Flow flow = flowOf(pieces);
    return flow.carries > 0 && (flow.phrases == 0 || flow.sentences > 0);
}

// Whether the text on both sides of a gap carries its sentences on from line to line, from most
// lines to the next and twice at least, to a sentence's end, and ends no line short but where a
// sentence ends, as two columns of prose do however few their lines. Cells in small letters
// carry on by chance now and then, start anew as often, and end no sentence.
bool runsOnBothSides(const QList<Piece>& left, const QList<Piece>& right)
{
    const Flow flows[2] = {flowOf(left), flowOf(right)};
    return std::all_of(std::begin(flows), std::end(flows), [](const Flow& flow) {
        return flow.carries >= 2 && 3 * flow.carries >= 2 * flow.joints && flow.phrases == 0 &&
               flow.sentences > 0;
    });
}

// Whether a few lines of a column are set justified: flush at both edges, all but the last
// ending on one edge and all but the first (which may be indented) starting on one, over a
// measure wider than a few words. Cells of text end where their text ends, and a column set
// right starts where its text makes it.
bool setJustified(QList<Piece> pieces)
{
    if (pieces.size() < 3)
        return false;
    sortDown(pieces);
    const Extent extent = extentOf(pieces);
    const double left = extent.left, edge = extent.edge, height = extent.height;
    return edge - left >= 8 * height &&
           std::all_of(pieces.begin(), pieces.end() - 1,
                       [&](const Piece& piece) { return edge - piece.right <= 0.1 * height; }) &&
           std::all_of(pieces.begin() + 1, pieces.end(),
                       [&](const Piece& piece) { return piece.left - left <= 0.1 * height; });
}

// Whether each line is one of justified text that poppler set apart at its wide spaces: it
// stretches every space alike, or it reaches the very edge where a line of one piece starting
// with it a few lines above or below ends. A table's cells stand apart as their widths fall, and a
// row's last cell ends where no cell of its first column does.
QList<bool> spreadLines(const QList<Line>& lines, const ColumnNeighbours& neighbours)
{
    QList<bool> spread(lines.size(), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const QList<QList<Word>> cells = cellsOf(line);
        if (cells.size() < 2)
            continue;
        const double height = line.bottom - line.top;
        double least = std::numeric_limits<double>::max(), most = 0;
        for (qsizetype k = 1; k < cells.size(); ++k) {
            const double gap = cells[k].first().left - cells[k - 1].last().right;
            least = std::min(least, gap);
            most = std::max(most, gap);
        }
        // Justified text stretches every space of a line alike: a gap wider than the line's
        // spaces stands between cells.
        double space = -1;
        for (const QList<Word>& cell : cells) {
            for (qsizetype k = 1; k < cell.size(); ++k)
                space = std::max(space, cell[k].left - cell[k - 1].right);
        }
        if (space >= 0 && most > 1.5 * space + 0.1 * height)
            continue;
        if (cells.size() >= 3 && most - least <= 0.1 * height) {
            spread[i] = true;
            continue;
        }
        // The column's lines a few up and down.
        for (const bool up : {true, false}) {
            qsizetype next = i;
            for (int step = 0; step < 4 && !spread[i]; ++step) {
                next = up ? neighbours.above(next, 0.5) : neighbours.below(next, 0.5);
                if (next < 0)
                    break;
                spread[i] = cellsOf(lines[next]).size() == 1 &&
                            std::abs(lines[next].right - line.right) <= 0.1 * height;
            }
        }
    }
    return spread;
}

QList<Join> joinsOf(const QList<Line>& lines, const ColumnNeighbours& neighbours)
{
    // Each line's line above in its column, and each column's right edge: the furthest the
    // first cell of any of its lines reaches.
    QList<qsizetype> column(lines.size(), -1);
    QList<double> edges;
    QList<Join> joins(lines.size());
    for (const qsizetype index : neighbours.fromTop()) {
        // The line above may start a paragraph indented.
        const Line& line = lines[index];
        const double height = line.bottom - line.top;
        const qsizetype above =
            neighbours.above(index, 0.5, line.left - 0.5 * height, line.left + 3 * height);
        const double right = firstCellEnd(lines[index]).right;
        joins[index].above = above;
        if (above >= 0) {
            column[index] = column[above];
            edges[column[index]] = std::max(edges[column[index]], right);
        } else {
            column[index] = edges.size();
            edges.append(right);
        }
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (joins[i].above < 0)
            continue;
        const Line& line = lines[i];
        const Line& previous = lines[joins[i].above];
        const Word& first = line.words.first();
        const double height = line.bottom - line.top;
        const double edge = edges[column[i]];
        // A line of justified text that poppler set apart at its wide spaces still reaches the
        // column's edge.
        const Word& end =
            previous.right >= edge - 0.1 * height ? previous.words.last() : firstCellEnd(previous);
        const bool broken = endsBroken(end.text);
        const bool wide = edge - line.left >= 8 * height;
        const bool sentence = endsSentence(end.text);
        joins[i].afterShort = !broken && edge - end.right > first.right - first.left + 0.4 * height;
        joins[i].afterSentence = sentence;
        joins[i].carriesOn =
            startsSmall(first.text) && (broken || (!joins[i].afterShort && wide && !sentence));
        // A heading ends short too, set in another size.
        joins[i].afterPhrase = joins[i].afterShort && wide && !sentence &&
                               std::abs(previous.bottom - previous.top - height) <= 0.05 * height;
    }
    return joins;
}

} // namespace quillmere::PdfReadingOrder
