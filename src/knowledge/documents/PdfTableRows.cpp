// A table's rows, for the reading order. poppler reads a table one column at a time; its rows
// are put back where its first line comes, one to a line, with the cells apart by tabs and the
// lines of a cell that runs over several lines joined. Only a run of rows that shows itself as a
// table's is, and never one that something shows to be prose or blocks of their own.
//
// What makes rows: lines level side by side with no gutter between them, or a line poppler read
// as one whose cells stand apart by a wide gap; in runs of two rows of cells or more, one below
// the other without a gap of more than two lines, with the further lines of cells that run over
// several lines (close below, or, in a label's value, carrying its text on or closer below than
// the rows stand; a list's items in a label's value too) and the lines of a row whose cells are
// set in its middle (offset); and where the run shows its rows (showsRows) by one of: a column a
// few words wide (codes, labels, prices, terms) or of cells that all start with a figure, cells
// ending short of their column's edge without ending a sentence, cells that start texts of their
// own throughout (no column carries a text on, or rows start anew three times as often as lines
// carry on and no line runs on without a sentence's end), a cell shorter than its row, spaces
// running across every column twice, or labels ending in a colon beside their values in two rows.
//
// What takes rows away, leaving the run's text in poppler's order, on evidence as plain as that:
// the run stands within a text or beside a block: two lines that read as prose (the lower
// carries the upper's sentence on, or the upper runs the column's measure and the lower ends a
// sentence), or any two lines of its first column, run on past its rows above or below, where its
// first cells are no labels (in a margin, or in four rows or more of labels beside the starts of
// their values) and none of its columns is a table's (mostly figures, or a phrase repeated), or a
// cell of it is a note in a margin (showsRows' runsPast, "within the text"); a row of prose columns
// stands just above or below the run (find's besideProse); or a column of the run is prose set on
// one baseline grid, running its full measure and carrying its sentences on, or set justified
// (flush at both edges, its lines texts of their own that carry a sentence on or end one), or a
// block of words set flush right beside the other, as a letter's date and references beside its
// address (proseColumns); such a block ends its run where rows of more cells start below it, as an
// invoice's items below its number and date, and the lines that open the first of those rows, set
// offset above its cells, start the next run (flushBlock).
#include "knowledge/documents/PdfTableRows.h"

#include "knowledge/documents/PdfColumnFlow.h"

#include <QHash>
#include <QSet>

#include <limits>
#include <optional>

namespace quillmere::PdfReadingOrder {

namespace {

// The most rows an address and the details beside it take: a bound on the search for them.
constexpr qsizetype addressRows = 12;

// A sentence's end, but for a label's colon, which ends no sentence of prose.
bool endsProseSentence(const QString& text)
{
    return endsSentence(text) && !text.endsWith(QLatin1Char(':'));
}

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

// Whether lines read as an address of their own, whatever stands beside them: a name, or a
// heading over it ("Ship to:"), over a street with its number, a town with its postcode or a
// contact line. Three lines to seven, none ending a sentence; one at least of words alone and
// one at least of a figure among words; three kinds of line at least, where a table's column
// repeats one; and no labels with their values beyond one ("Attn: Chen Costa").
bool readsAsOwnAddress(const QStringList& lines)
{
    if (lines.size() < 3 || lines.size() > 7 || holdsFigure(lines.first()))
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
        placed += holdsFigure(line) && std::any_of(words.begin(), words.end(), word);
        labelled += line.contains(QStringLiteral(": "));
        kinds.insert(kindOf(line));
    }
    return bare >= 1 && placed >= 1 && labelled <= 1 && kinds.size() >= 3;
}

// Whether lines all end on one edge and start where their text makes them, as a column or a block
// set flush right does: two lines or more.
bool flushRight(const QList<Piece>& pieces)
{
    if (pieces.size() < 2)
        return false;
    const Extent extent = extentOf(pieces);
    bool ragged = false;
    for (const Piece& piece : pieces) {
        if (extent.edge - piece.right > 0.1 * extent.height)
            return false;
        ragged = ragged || piece.left - extent.left > 0.15 * extent.height;
    }
    return ragged;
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

// The tables of a page: runs of two rows or more, one below the other without a gap of more
// than two lines, in which lines stand level side by side with no gutter between them (or, where
// poppler read a row as one line, its cells stand apart by a wide gap), and which show
// themselves as a table's rows rather than prose columns on one baseline grid, whose text is
// left in poppler's order.
class TableFinder
{
public:
    TableFinder(const QList<Line>& lines, const QList<Gutter>& gutters, const Margins& margins,
                double pageWidth)
        : lines_(lines), cells_(cellsOfLines(lines)), gutters_(gutters), margins_(margins),
          neighbours_(lines), joins_(joinsOf(lines, neighbours_)),
          spread_(spreadLines(lines, neighbours_)),
          rows_(withoutParagraphsBeside(levelRows(lines))), runOf_(lines.size(), -1)
    {
        // The text's measure: from its leftmost line to as far from the page's right edge, or
        // to its rightmost line where that stands further right.
        double left = pageWidth, right = 0;
        for (const Line& line : lines) {
            left = std::min(left, line.left);
            right = std::max(right, line.right);
        }
        textLeft_ = left;
        textRight_ = std::max(right, pageWidth - left);
    }

    // Each line's table, or -1; the tables' rows, each the rows of lines it gathers; the
    // edges between the columns of the tables whose rows' lines stand offset; and the lines of
    // blocks side by side that poppler read as lines of two cells, block after block.
    QList<qsizetype> find(QList<QList<QList<qsizetype>>>& tableRows,
                          QHash<qsizetype, QList<double>>& columnEdges,
                          QHash<qsizetype, QList<Row>>& blockRows);

private:
    // One column's cells in the rows of lines side by side: their texts, how many start with a
    // figure, and whether the column stands apart from the one left of it by more than a few
    // spaces.
    struct ColumnCells
    {
        QList<Piece> pieces;
        QStringList texts;
        qsizetype figures = 0;
        bool apart = false;
        bool words() const { return 2 * figures < pieces.size(); }
        // Whether its lines read as prose set justified: flush at both edges, each line a text
        // of its own, no phrase repeated, carrying a sentence on or ending one. A column of one
        // phrase repeated, of labels set right or of figures is a table's.
        bool justifiedProse() const
        {
            if (!setJustified(pieces) ||
                QSet<QString>(texts.begin(), texts.end()).size() < texts.size())
                return false;
            return carriesOn(pieces) || std::any_of(texts.begin(), texts.end(), endsProseSentence);
        }
    };

    // A run's spaces between its rows: where rows stand apart by wider spaces, twice or more,
    // the rows closer than those are the further lines of cells that run over several lines.
    struct Spacing
    {
        QList<double> gaps;
        double least = std::numeric_limits<double>::max(), height = 0;
        qsizetype wider = 0;
        bool apart(qsizetype k) const { return gaps[k] > least + 0.3 * height; }
    };

    // A run of rows being read: from its first row to before its end, and what its rows have
    // shown so far.
    struct Run
    {
        qsizetype from = 0, end = 0;
        // The last row of lines side by side, or -1, and how many rows of cells the run has.
        qsizetype last = -1, cellRows = 0;
        // The last row of cells, side by side or read as one line; and where the next line of a
        // cell was found below one read as one line that no row has followed yet, and whether
        // one was found with a row of cells after it, whose cells then go by the edges.
        qsizetype lastCells = -1, pending = -1;
        bool belowOneLine = false;
        // The gaps between the cells of the row with most cells, and whether rows of offset
        // lines were found.
        QList<double> edges;
        bool offset = false;
        // The first line of the row of offset lines being read, until its cells come, and
        // whether lines stood offset before it.
        qsizetype opened = -1;
        bool offsetBefore = false;
        // The least space between two rows of cells of the run, one right below the other, the
        // widest space between two of its rows, and whether the further line of a cell was found
        // set looser than close.
        double rowGap = 0, widestGap = 0;
        bool loose = false;
    };

    // Where the runs read so far ended, for the run after them.
    struct Ends
    {
        // Where the last run ended at a block set flush right: the rows after it, which the
        // block's rows above stand beside as no prose columns do.
        qsizetype afterBlock = -1;
        // Where the last run ended at another table's rows set beside it: no prose columns
        // either.
        qsizetype afterTable = -1;
        // Where the rows below such a block start with lines set offset above their first row's
        // cells, as a header's cells that run over two lines stand: the next run starts there.
        qsizetype resume = -1;
    };

    // The steps of a run: where it starts, what ends it, how a row's further lines join it,
    // and where blocks stand beside each other.
    bool startsRun(qsizetype r) const;
    Run runFrom(qsizetype r, bool resumed, Ends& ends) const;
    bool anotherTableBelow(const Run& run, qsizetype k) const;
    bool blockEndsAbove(const Run& run, qsizetype k) const;
    bool takesFurtherLine(Run& run, qsizetype k) const;
    bool besideProse(const Run& run, const Ends& ends, bool belowTable) const;
    bool blocksSideBySide(const Run& run) const;
    qsizetype readBlocks(const Run& run, QList<qsizetype>& tableOf,
                         QList<QList<QList<qsizetype>>>& tableRows,
                         QHash<qsizetype, QList<Row>>& blockRows) const;
    bool carriedRow(qsizetype from, qsizetype k) const;
    bool carriedThrough(const Run& run) const;
    static bool fillsColumns(const Run& run, const QList<QList<Word>>& rowCells);
    bool besideAddress(const Run& run, const Spacing& spacing, qsizetype k) const;
    QList<double> columnRights(const Run& run) const;
    bool belowRoom(const Run& run, const QList<double>& rights, qsizetype k) const;
    bool startsAnew(const Run& run, const Spacing& spacing, const QList<double>& rights,
                    qsizetype k) const;
    bool keepsColumns(qsizetype k) const;
    bool underCells(const Run& run, qsizetype k, const QList<QList<Word>>& rowCells) const;
    bool unfinished(const Run& run, qsizetype k) const;
    bool carriedOn(const Run& run, const Spacing& spacing, qsizetype k) const;
    bool joinsRowAbove(const Run& run, const Spacing& spacing, const QList<double>& rights,
                       bool closeRowsJoin, qsizetype k, double bottom) const;
    void readRows(const Run& run, const Spacing& spacing, QList<qsizetype>& tableOf,
                  QList<QList<QList<qsizetype>>>& tableRows,
                  QHash<qsizetype, QList<double>>& columnEdges) const;

    bool gapBetween(const QList<qsizetype>& above, const QList<qsizetype>& below) const;
    QList<bool> alignedCells(const QList<qsizetype>& row, qsizetype from, qsizetype to) const;
    bool cells(const QList<qsizetype>& row) const;
    bool endsShort(qsizetype from, qsizetype to, qsizetype index, double left) const;
    bool wraps(qsizetype from, qsizetype to, const QList<qsizetype>& cellsRow,
               const QList<qsizetype>& above) const;
    bool proseColumns(qsizetype from, qsizetype to) const;
    bool flushBlock(qsizetype from, qsizetype to) const;
    bool sideBlocks(qsizetype from, qsizetype to) const;
    QStringList blockLines(QStringList cells, qsizetype first, qsizetype last, double beside) const;
    bool detailsBeside(qsizetype from, qsizetype to) const;
    bool addressesBeside(qsizetype from, qsizetype to, bool headedOnly = false) const;
    bool setApart(qsizetype from, qsizetype k) const;
    bool spacedBelow(qsizetype from, qsizetype k) const;
    bool blocks(qsizetype from, qsizetype to) const
    {
        return flushBlock(from, to) || sideBlocks(from, to);
    }
    ColumnCells columnCells(qsizetype from, qsizetype to, qsizetype column) const;
    bool continues(qsizetype from, qsizetype to, const QList<qsizetype>& cellsRow,
                   const QList<qsizetype>& above, const QList<qsizetype>& row, double rowGap) const;
    bool carriesCellOn(qsizetype upper, qsizetype lower, qsizetype from, qsizetype to, double bound,
                       bool further = false) const;
    QList<double> edgesOf(const QList<qsizetype>& row) const;
    double bottomOf(const QList<qsizetype>& row) const;
    static bool withinColumn(const QList<double>& edges, const Line& line);
    bool opensRow(const QList<double>& edges, qsizetype k) const;
    bool startsRow(qsizetype k) const;
    bool endsProse(qsizetype k) const;
    QList<QList<Word>> cellsOrLine(qsizetype index) const;
    QList<QList<Word>> rowCellsOf(const QList<qsizetype>& row) const;
    Spacing spacingOf(qsizetype from, qsizetype to) const;
    bool showsRows(qsizetype from, qsizetype to, const Spacing& spacing);
    bool piecesOfRowsAbove(qsizetype k) const;

    QList<QList<qsizetype>> withoutParagraphsBeside(QList<QList<qsizetype>> rows) const;
    static QList<QList<QList<Word>>> cellsOfLines(const QList<Line>& lines)
    {
        QList<QList<QList<Word>>> cells;
        cells.reserve(lines.size());
        for (const Line& line : lines)
            cells.append(cellsOf(line));
        return cells;
    }
    const QList<QList<Word>>& cellsAt(qsizetype index) const { return cells_[index]; }
    bool paragraphBeside(const QList<qsizetype>& block, const QList<QList<qsizetype>>& rows,
                         bool left) const;

    const QList<Line>& lines_;
    // Each line's cells, found once: the rules ask for them again and again.
    const QList<QList<QList<Word>>> cells_;
    const QList<Gutter>& gutters_;
    const Margins& margins_;
    const ColumnNeighbours neighbours_;
    const QList<Join> joins_;
    const QList<bool> spread_;
    // The page's rows of level lines, but for the lines of a paragraph set beside a table.
    const QList<QList<qsizetype>> rows_;
    // The run of rows each line was last looked at in.
    QList<qsizetype> runOf_;
    // Where the page's text starts and ends across.
    double textLeft_ = 0, textRight_ = 0;
};

// A paragraph set beside a table, as a float on its left or right, stands level with the table's
// rows here and there, but is no column of them: its lines carry their sentences on and run its
// measure, evenly spaced as a paragraph's lines are, past two rows or more of the table's cells
// beside it, and its text runs on where a row starts (a line level with the row carries on the
// sentence above it, or the row stands between its lines). A column of cells that wrap runs on
// within its row and starts anew with the next, level with it. The paragraph's lines are taken
// out of the rows, so that they read on in poppler's order and the table's rows read whole.
QList<QList<qsizetype>> TableFinder::withoutParagraphsBeside(QList<QList<qsizetype>> rows) const
{
    QList<bool> seen(lines_.size(), false), aside(lines_.size(), false);
    const auto oneCell = [&](qsizetype index) {
        return spread_[index] || cellsAt(index).size() == 1;
    };
    const QList<qsizetype>& order = neighbours_.fromTop();
    bool any = false;
    for (qsizetype at = 0; at < order.size(); ++at) {
        const qsizetype start = order[at];
        if (seen[start] || !oneCell(start))
            continue;
        const Line& line = lines_[start];
        const double height = line.bottom - line.top;
        // The lines beside it, level with it or set off by part of a line, all on its right or
        // all on its left: where they start, right of a paragraph on the left, or end. They
        // stand this near in the order from the top, as ColumnNeighbours' do.
        double edge = std::numeric_limits<double>::max(), end = 0;
        for (qsizetype q = std::max(qsizetype(0), at - 64); q < order.size() && q <= at + 64; ++q) {
            const Line& other = lines_[order[q]];
            if (q != at && std::min(other.bottom, line.bottom) - std::max(other.top, line.top) >
                               0.15 * height) {
                edge = std::min(edge, other.left);
                end = std::max(end, other.right);
            }
        }
        const bool left = edge > line.right;
        if (end == 0 || (!left && end >= line.left))
            continue;
        if (!left)
            edge = end;
        const auto fits = [&](qsizetype index) {
            const Line& other = lines_[index];
            return oneCell(index) &&
                   std::abs((other.bottom - other.top) - height) <= 0.1 * height &&
                   (left ? other.right < edge - 0.5 * height : other.left > edge + 0.5 * height);
        };
        // The paragraph's lines up and down its column, set loosely at most two thirds of a
        // line apart; a page's paragraph has no more lines than a bound for any input.
        QList<qsizetype> block{start};
        for (const bool up : {true, false}) {
            qsizetype index = start;
            while (block.size() < 64) {
                index = up ? neighbours_.above(index, 0.7) : neighbours_.below(index, 0.7);
                if (index < 0 || seen[index] || !fits(index))
                    break;
                if (up)
                    block.prepend(index);
                else
                    block.append(index);
            }
        }
        // The paragraph ends where the space between its lines widens, as below a greeting or
        // before the next paragraph.
        const auto gapBelow = [&](qsizetype k) {
            return lines_[block[k + 1]].top - lines_[block[k]].bottom;
        };
        qsizetype first = block.indexOf(start), last = first;
        double leading = std::numeric_limits<double>::max();
        if (first > 0)
            leading = gapBelow(first - 1);
        if (last + 1 < block.size())
            leading = std::min(leading, gapBelow(last));
        while (first > 0 && gapBelow(first - 1) <= leading + 0.25 * height)
            --first;
        while (last + 1 < block.size() && gapBelow(last) <= leading + 0.25 * height)
            ++last;
        block = block.mid(first, last - first + 1);
        for (const qsizetype index : std::as_const(block))
            seen[index] = true;
        if (paragraphBeside(block, rows, left)) {
            for (const qsizetype index : std::as_const(block))
                aside[index] = true;
            any = true;
        }
    }
    if (!any)
        return rows;
    QList<QList<qsizetype>> kept;
    for (QList<qsizetype>& row : rows) {
        row.removeIf([&](qsizetype index) { return aside[index]; });
        if (!row.isEmpty())
            kept.append(std::move(row));
    }
    return kept;
}

// Whether a column's lines, from the top down, read as a paragraph beside a table on its right
// (or its left), the page's rows of level lines given.
bool TableFinder::paragraphBeside(const QList<qsizetype>& block,
                                  const QList<QList<qsizetype>>& rows, bool left) const
{
    if (block.size() < 2)
        return false;
    QList<Piece> pieces;
    for (const qsizetype index : block) {
        const Line& line = lines_[index];
        pieces.append(pieceOf(line.words.first(), line.words.last(), line.top, line.bottom));
    }
    const Extent extent = extentOf(pieces);
    const double height = extent.height;
    // One text, evenly spaced, that ends a line short only where a sentence ends, and ends with
    // a sentence.
    double least = std::numeric_limits<double>::max(), most = 0;
    // A line that runs the measure without a sentence's end carries it on to the next where
    // that one starts small, or ends the sentence, as one starting with a name or a day does.
    QList<bool> carried(pieces.size(), false);
    bool runsOn = carriesOn(pieces);
    for (qsizetype k = 0; k + 1 < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        const Piece& next = pieces[k + 1];
        const double gap = next.top - piece.bottom;
        least = std::min(least, gap);
        most = std::max(most, gap);
        const bool full =
            piece.brokenEnd || extent.edge - piece.right <= next.firstWord + 0.4 * height;
        if (!full && !piece.sentenceEnd)
            return false;
        carried[k + 1] = piece.brokenEnd ||
                         (full && !piece.sentenceEnd && (next.smallStart || next.sentenceEnd));
        runsOn = runsOn || carried[k + 1];
    }
    QSet<QString> texts;
    for (const qsizetype index : block)
        texts.insert(lines_[index].text);
    // Or lines of a sentence each, told from a table's column by the table below (after).
    const bool sentences = std::all_of(pieces.begin(), pieces.end(),
                                       [](const Piece& piece) { return piece.sentenceEnd; });
    if (most - least > 0.25 * height || !(runsOn || sentences) || !pieces.last().sentenceEnd ||
        texts.size() < block.size() || extent.edge - extent.left < 8 * height)
        return false;
    // The rows of cells beside it: lines level with each other within its height, all on the
    // table's side.
    const double top = lines_[block.first()].top, bottom = lines_[block.last()].bottom;
    struct Beside
    {
        qsizetype cells = 0;
        bool anew = true, level = false, runsOn = false, figure = false;
        double left = std::numeric_limits<double>::max(), right = 0;
    };
    QList<Beside> beside;
    for (const QList<qsizetype>& row : rows) {
        const Line& first = lines_[row.first()];
        const double middle = (first.top + first.bottom) / 2;
        if (middle < top || middle > bottom)
            continue;
        Beside found;
        for (const qsizetype index : row) {
            const qsizetype at = block.indexOf(index);
            if (at >= 0) {
                found.level = true;
                found.runsOn = carried[at];
                continue;
            }
            // Beside prose, which carries a sentence on or ends one, the paragraph is a column of
            // it; a table's short cells do neither.
            const Line& line = lines_[index];
            if ((left ? line.left < extent.edge : line.right > extent.left) ||
                joins_[index].carriesOn ||
                (endsProseSentence(line.text) && !endsAbbreviation(line.text)))
                return false;
            const QList<QList<Word>> cells =
                spread_[index] ? QList<QList<Word>>{line.words} : cellsOf(line);
            found.cells += cells.size();
            found.figure = found.figure || holdsFigure(line.text);
            found.left = std::min(found.left, line.left);
            found.right = std::max(found.right, line.right);
            found.anew =
                found.anew && std::none_of(cells.begin(), cells.end(), [](const QList<Word>& cell) {
                    return startsSmall(cell.first().text);
                });
        }
        if (found.cells > 0)
            beside.append(found);
    }
    qsizetype widest = 0;
    double tableLeft = std::numeric_limits<double>::max(), tableRight = 0;
    for (const Beside& row : std::as_const(beside)) {
        widest = std::max(widest, row.cells);
        tableLeft = std::min(tableLeft, row.left);
        tableRight = std::max(tableRight, row.right);
    }
    // Rows of the table: as many cells as its widest, or from its first column across most of
    // its width where poppler read cells set close as one, each starting a text of its own; the
    // paragraph runs on past one of them, between its lines or carrying a sentence on beside it.
    // The further lines of cells that wrap leave a column empty, mostly the first.
    qsizetype full = 0, figures = 0;
    bool across = false;
    for (const Beside& row : std::as_const(beside)) {
        const bool spans = row.left <= tableLeft + height &&
                           row.right - row.left >= 0.6 * (tableRight - tableLeft);
        if ((row.cells != widest && !spans) || !row.anew)
            continue;
        across = across || !row.level || row.runsOn;
        ++full;
        figures += row.figure;
    }
    // Lines of a sentence each run on past no row; such a paragraph shows itself beside the
    // table where the table's rows go on below its last line, two at least, as close as a
    // paragraph's lines stand, as many cells as its widest (holding figures where poppler read
    // each as one line), and nothing stands on its side: a table's column of sentences goes on
    // with its rows.
    if (!runsOn && !across) {
        qsizetype after = 0;
        double upper = bottom;
        for (const QList<qsizetype>& row : rows) {
            const Line& first = lines_[row.first()];
            if (first.top <= bottom)
                continue;
            qsizetype cells = 0;
            bool figure = false;
            const bool beside = std::all_of(row.begin(), row.end(), [&](qsizetype index) {
                const Line& line = lines_[index];
                cells += spread_[index] ? 1 : cellsOf(line).size();
                figure = figure || holdsFigure(line.text);
                return (left ? line.left > extent.edge : line.right < extent.left) &&
                       line.left >= tableLeft - height && line.right <= tableRight + height;
            });
            if (!beside || first.top - upper > 0.7 * height || cells != widest ||
                (widest < 2 && !figure))
                break;
            upper = bottomOf(row);
            ++after;
        }
        across = after >= 2;
    }
    // Rows that poppler read as one line each, their cells set close, are a table's where they
    // hold figures, as amounts, counts and dates are; a column of terms beside their
    // definitions holds none.
    return full >= 2 && across && (widest >= 2 || (figures >= 2 && 2 * figures >= full));
}

// Which cells of a row line up with a cell of the rows from one to before another (the last few
// dozen of them, a bound for any page), starting, ending or standing in the middle where it
// does, as a table's columns set left, right or centred keep.
QList<bool> TableFinder::alignedCells(const QList<qsizetype>& row, qsizetype from,
                                      qsizetype to) const
{
    QList<QList<Word>> over;
    for (qsizetype k = std::max(from, to - 64); k < to; ++k)
        over += rowCellsOf(rows_[k]);
    QList<bool> aligned;
    for (const QList<Word>& cell : rowCellsOf(row)) {
        const double left = cell.first().left, right = cell.last().right;
        const double slack = 0.5 * (cell.first().bottom - cell.first().top);
        aligned.append(std::any_of(over.begin(), over.end(), [&](const QList<Word>& other) {
            const double start = other.first().left, end = other.last().right;
            return std::abs(start - left) <= slack || std::abs(end - right) <= slack ||
                   std::abs(start + end - left - right) <= 2 * slack;
        }));
    }
    return aligned;
}

bool TableFinder::gapBetween(const QList<qsizetype>& above, const QList<qsizetype>& below) const
{
    const Line& a = lines_[above.first()];
    const Line& b = lines_[below.first()];
    return b.top - a.bottom <= 2 * std::max(a.bottom - a.top, b.bottom - b.top);
}

// Lines that overlap across are no cells side by side.
bool TableFinder::cells(const QList<qsizetype>& row) const
{
    for (qsizetype k = 1; k < row.size(); ++k) {
        if (lines_[row[k]].left < lines_[row[k - 1]].right ||
            gutterBetween(gutters_, lines_[row[k - 1]], lines_[row[k]]))
            return false;
    }
    if (row.size() >= 2)
        return true;
    // A row poppler read as one line holds its cells apart by a gap wider than a space, but
    // so does justified prose between its columns' gutters.
    const Line& line = lines_[row.first()];
    if (std::any_of(gutters_.begin(), gutters_.end(), [&](const Gutter& gutter) {
            return gutter.top <= line.bottom && gutter.bottom >= line.top;
        }))
        return false;
    const QList<Word>& words = line.words;
    for (qsizetype k = 1; k < words.size(); ++k) {
        if (words[k].left - words[k - 1].right >= 1.5 * (words[k].bottom - words[k].top))
            return true;
    }
    return false;
}

namespace {

// A row's cells, the one a line below starts under a word of split at that word: poppler reads
// a column set flush right with the next one's text as one cell where little space parts them,
// and the further lines of that text start under its first word. Only beside other cells of the
// row: a label's value set as prose under it is no cell of its own.
template <typename Beside>
QList<QList<Word>> splitUnder(const QList<QList<Word>>& cells, const Line& line, Beside beside)
{
    const double height = line.bottom - line.top;
    // Read only, and whether other cells stand beside asked last: most lines split nothing.
    for (qsizetype c = 0; c < cells.size(); ++c) {
        const QList<Word>& cell = cells.at(c);
        if (cell.size() < 2 || cell.at(1).left > line.left + 0.15 * height ||
            cell.last().left < line.left - 0.15 * height)
            continue;
        for (qsizetype k = 1; k < cell.size(); ++k) {
            if (std::abs(cell.at(k).left - line.left) <= 0.15 * height) {
                if (cells.size() < 2 && !beside())
                    return cells;
                QList<QList<Word>> split = cells;
                split.insert(c + 1, cell.mid(k));
                split[c] = cell.first(k);
                return split;
            }
        }
    }
    return cells;
}

} // namespace

// A line alone on its row, close below the row above, within one column of the last row of
// cells side by side (or of a row poppler read as one line whose cells stand apart): the next
// line of a cell that runs over several lines.
bool TableFinder::continues(qsizetype from, qsizetype to, const QList<qsizetype>& cellsRow,
                            const QList<qsizetype>& above, const QList<qsizetype>& row,
                            double rowGap) const
{
    if (row.size() != 1)
        return false;
    const Line& line = lines_[row.first()];
    const double height = line.bottom - line.top;
    const double gap = line.top - bottomOf(above);
    const QList<QList<Word>> cells = splitUnder(rowCellsOf(cellsRow), line, [] { return false; });
    // The next column's start, which the line's column ends short of.
    double bound = std::numeric_limits<double>::max();
    for (const QList<Word>& cell : cells) {
        if (cell.first().left > line.left + 0.5 * height)
            bound = std::min(bound, cell.first().left);
    }
    const auto runsOnBelow = [&] {
        const qsizetype next = neighbours_.below(row.first(), gap / height + 0.1);
        return next >= 0 && !neighbours_.alone(next) &&
               carriesCellOn(row.first(), next, from, to, bound);
    };
    // A line that carries on the sentence of the line above it, in the row above, is its cell's
    // further line, though set looser than close, up to a line's height below it, as groff,
    // LaTeX and ReportLab set a cell's lines on their leading; but not where a line of another
    // column starts beside it, sooner than its own next line would, as prose set in columns has
    // its paragraphs start, nor where a line beside a note below it carries the sentence on
    // again, as prose does: below a cell's line, a further line carries the cell on, or the next
    // row starts texts of its own.
    const auto carried = [&] {
        return std::any_of(above.begin(), above.end(),
                           [&](qsizetype index) {
                               return carriesCellOn(index, row.first(), from, to, bound,
                                                    !TableFinder::cells(above));
                           }) &&
               (to + 1 == rows_.size() ||
                lines_[rows_[to + 1].first()].top >= line.bottom + gap - 0.1 * height) &&
               !runsOnBelow();
    };
    const bool close = gap <= 0.3 * height;
    // Whether the line starts where the run's rows start furthest left.
    const auto firstColumn = [&] {
        double left = line.left;
        for (qsizetype k = from; k < to; ++k) {
            for (const qsizetype index : rows_[k])
                left = std::min(left, lines_[index].left);
        }
        return line.left <= left + 0.15 * height;
    };
    if (close || (gap <= height && carried())) {
        // The row's columns: its lines, or the cells of the one line poppler read it as. Where
        // poppler read a line's last cell with the one before it, a line that carries that cell's
        // sentence on is its further line too.
        const bool oneLine = cellsRow.size() == 1;
        QList<QList<Word>> columns = cells;
        if (oneLine && cells.size() < 2)
            return false;
        QList<bool> lineStarts(cells.size(), true);
        // Where each column's first cell ends: a line of two cells holds both in its words.
        QList<double> cellRights;
        for (const QList<Word>& cell : cells)
            cellRights.append(cell.last().right);
        if (!oneLine) {
            columns.clear();
            lineStarts.clear();
            cellRights.clear();
            for (const qsizetype index : cellsRow) {
                const QList<QList<Word>> lineCells =
                    splitUnder(cellsAt(index), line, [] { return true; });
                columns.append(lines_[index].words);
                lineStarts.append(true);
                cellRights.append(lineCells.first().last().right);
                if (lineCells.size() >= 2) {
                    columns.append(lineCells.last());
                    lineStarts.append(false);
                    cellRights.append(lineCells.last().last().right);
                }
            }
        }
        // A cell set flush right carries on in small letters on a line that ends where its
        // line ends, past the cell before it and within the column's widest cell in the rows
        // of cells so far.
        const auto flushRight = [&](qsizetype c) {
            const double right = cellRights[c];
            if (c == 0 || !startsSmall(line.words.first().text) ||
                std::abs(line.right - right) > 0.05 * height ||
                line.left <= columns[c - 1].last().right + 0.5 * height)
                return false;
            double left = right;
            for (qsizetype k = from; k < to; ++k) {
                if (!TableFinder::cells(rows_[k]))
                    continue;
                for (const qsizetype index : rows_[k]) {
                    for (const QList<Word>& cell : cellsAt(index)) {
                        if (std::abs(cell.last().right - right) <= 0.05 * height)
                            left = std::min(left, cell.first().left);
                    }
                }
            }
            return line.left >= left - 0.5 * height;
        };
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if ((std::abs(line.left - columns[c].first().left) > 0.15 * height && !flushRight(c)) ||
                (c + 1 < columns.size() && line.right >= columns[c + 1].first().left) ||
                (!lineStarts[c] && !carried()))
                continue;
            // The first column's lines that carry a sentence on to its end at prose's leading
            // read as a text running on past the rows; an item or a name that runs onto a
            // further line ends no sentence.
            if (!close && firstColumn() && endsProseSentence(line.text))
                break;
            // A cell's text ends where its line ends short of the column's edge, but for a
            // list in a label's value, whose items end short without a sentence's end. Below
            // a row read as one line, the edge is the table's: the furthest its column's cells
            // reach in the rows so far, as a narrow column's dates wrap where a text below the
            // table runs on wider.
            const Join& join = joins_[row.first()];
            // A sentence of a few words that carries on no text, right below an item with its
            // figures beside it on the right, is a text below the table, not the item's
            // further line.
            const auto letters = [](const Word& word) {
                return std::any_of(word.text.begin(), word.text.end(),
                                   [](QChar ch) { return ch.isLetter(); });
            };
            const bool figures =
                std::any_of(cells.begin(), cells.end(), [&](const QList<Word>& cell) {
                    return cell.first().left > line.right &&
                           std::none_of(cell.begin(), cell.end(), letters);
                });
            if (figures && !join.carriesOn && line.words.size() >= 3 &&
                endsProseSentence(line.text) && !endsSentence(cells[c].last().text) && !carried())
                return false;
            // A row's first cell runs on to its next line only where that line's first word did
            // not fit after its text: a line that runs further than that, as a sentence below a
            // résumé's entry does, is none of its lines. (A label's value may list items that
            // end short; a justified cell poppler split at its wide spaces ends where its last
            // piece before the next column does; below a further line of the cell, its text
            // ends where that line does.)
            if (c == 0) {
                double end = columns[0].last().right;
                for (const QList<Word>& cell : cells) {
                    if (columns.size() < 2 || cell.first().left < columns[1].first().left)
                        end = std::max(end, cell.last().right);
                }
                const Line& upper = lines_[above.first()];
                if (above.size() == 1 && !TableFinder::cells(above) &&
                    std::abs(upper.left - line.left) <= 0.15 * height)
                    end = std::max(end, upper.right);
                const Word& first = line.words.first();
                if (line.right - end > first.right - first.left + 0.4 * height)
                    return false;
            }
            if (!join.afterShort ||
                (oneLine && !endsShort(from, to, row.first(), columns[c].first().left)))
                return true;
            const QList<Word>& label = columns.first();
            return c > 0 && c + 1 == columns.size() && join.above >= 0 && !join.afterSentence &&
                   label.last().right - label.first().left < 8 * height;
        }
        if (close)
            return false;
    }
    // A label's value, beside a label a few words wide, may be set looser than a table's
    // cells: its next line, further below, carries on its text, or stands closer below it than
    // the rows stand to each other.
    if (gap > height)
        return false;
    const QList<Word>& value = cells.last();
    const QList<Word>& label = cells.first();
    if (cells.size() < 2 || std::abs(line.left - value.first().left) > 0.5 * height ||
        label.last().right - label.first().left >= 8 * height)
        return false;
    // The value's text so far ends on the row's line or on the line above this one.
    const QString& end =
        above == cellsRow ? value.last().text : lines_[above.first()].words.last().text;
    return gap < rowGap - 0.1 * height || endsBroken(end) ||
           (!endsSentence(end) && startsSmall(line.words.first().text));
}

// Whether a line carries on the sentence of the cell of a line above it that starts where it
// starts, in a table's column whose rows run from one row to about another and end short of the
// next column's start: it starts in small letters (or in capitals, below a further line of the
// cell, whose sentence may go on with a name) and the cell ends in a word broken with a
// hyphen, or ends no sentence where the line's first word would not have fitted after it, as far
// as the column's cells reach, however narrow the column, as a short item wraps in a column of
// a few words; but not after a figure, as a column of figures set close beside a sentence's lines,
// which poppler read as one line with them.
bool TableFinder::carriesCellOn(qsizetype upper, qsizetype lower, qsizetype from, qsizetype to,
                                double bound, bool further) const
{
    const Line& line = lines_[lower];
    const double height = line.bottom - line.top;
    const Word& first = line.words.first();
    if (!startsSmall(first.text) && !(further && first.text.front().isUpper()))
        return false;
    const auto cellAt = [&](qsizetype index) -> std::optional<QList<Word>> {
        for (const QList<Word>& cell :
             splitUnder(cellsAt(index), line, [&] { return !neighbours_.alone(index); })) {
            if (std::abs(cell.first().left - line.left) <= 0.15 * height)
                return cell;
        }
        return std::nullopt;
    };
    const std::optional<QList<Word>> cell = cellAt(upper);
    if (!cell || startsWithFigure(cell->last().text))
        return false;
    const Word& end = cell->last();
    if (endsBroken(end.text))
        return true;
    // The column's edge: the furthest its cells reach, short of the next column, in the rows so
    // far and in those that follow without a gap, as the table's further rows do; of the line
    // itself, its first cell where poppler read it across cells.
    double edge = cellsOrLine(lower).first().last().right;
    for (qsizetype k = std::max(from, to - 64); k < rows_.size() && k < to + 64; ++k) {
        if (k > to && !gapBetween(rows_[k - 1], rows_[k]))
            break;
        for (const qsizetype other : rows_[k]) {
            if (const auto above = cellAt(other); above && above->last().right < bound)
                edge = std::max(edge, above->last().right);
        }
    }
    return edge - end.right <= first.right - first.left + 0.4 * height && !endsSentence(end.text);
}

// Whether a line's cell above it, in the column starting at a place, ends short of the
// furthest that column's cells reach in the rows from one to before another (the last few dozen
// of them, a bound for any page): where the line's first word would have fitted after it.
bool TableFinder::endsShort(qsizetype from, qsizetype to, qsizetype index, double left) const
{
    const Line& line = lines_[index];
    const double height = line.bottom - line.top;
    const qsizetype above = joins_[index].above;
    if (above < 0)
        return false;
    double edge = 0, end = -1;
    for (qsizetype k = std::max(from, to - 64); k < to; ++k) {
        for (const qsizetype other : rows_[k]) {
            for (const QList<Word>& cell : cellsAt(other)) {
                if (std::abs(cell.first().left - left) > 0.15 * height)
                    continue;
                edge = std::max(edge, cell.last().right);
                if (other == above)
                    end = cell.last().right;
            }
        }
    }
    const Word& first = line.words.first();
    return end >= 0 && edge - end > first.right - first.left + 0.4 * height;
}

// A word alone on its row, one line's space below the row above at most, that starts where one of
// the last row's cells starts, a figure a few letters wide, and stays short of the next cell, and
// that would not have fitted after that figure, as far as that column's cells reach in the table:
// the next line of a narrow column's cell that wrapped, as a date's month under its day, where
// the table's lines are set evenly apart; but not a row's first line where that row's other
// cells stand offset beside it.
bool TableFinder::wraps(qsizetype from, qsizetype to, const QList<qsizetype>& cellsRow,
                        const QList<qsizetype>& above) const
{
    if (rows_[to].size() != 1)
        return false;
    const qsizetype index = rows_[to].first();
    const Line& line = lines_[index];
    const double height = line.bottom - line.top;
    // It stands alone, not beside the next row's lines as a row's first line set offset does.
    if (line.top - bottomOf(above) > height || line.words.size() != 1 ||
        (to + 1 < rows_.size() && lines_[rows_[to + 1].first()].top < line.bottom - 0.3 * height))
        return false;
    const QList<QList<Word>> cells = rowCellsOf(cellsRow);
    for (qsizetype c = 0; c < cells.size(); ++c) {
        const QList<Word>& cell = cells[c];
        if (std::abs(line.left - cell.first().left) <= 0.15 * height &&
            (c + 1 == cells.size() || line.right < cells[c + 1].first().left))
            return cell.size() == 1 && startsWithFigure(cell.first().text) &&
                   cell.last().right - cell.first().left < 3 * height &&
                   !endsShort(from, to, index, cell.first().left);
    }
    return false;
}

// Where the cells of a row stand apart, the middles of the gaps between them.
QList<double> TableFinder::edgesOf(const QList<qsizetype>& row) const
{
    QList<double> edges;
    std::optional<double> right;
    for (const qsizetype index : row) {
        for (const QList<Word>& cell : cellsAt(index)) {
            if (right)
                edges.append((*right + cell.first().left) / 2);
            right = cell.last().right;
        }
    }
    return edges;
}

double TableFinder::bottomOf(const QList<qsizetype>& row) const
{
    double bottom = lines_[row.first()].bottom;
    for (const qsizetype index : row)
        bottom = std::max(bottom, lines_[index].bottom);
    return bottom;
}

// A line that stays within one column of a row of cells.
bool TableFinder::withinColumn(const QList<double>& edges, const Line& line)
{
    const auto after = std::upper_bound(edges.begin(), edges.end(), line.left);
    return after == edges.end() || line.right < *after;
}

// The first line of a row whose cells are set in its middle or at its foot, as HTML sets
// them: a cell that runs over more lines than the others starts the row alone, narrower than
// a measure of prose, its neighbours' lines stand offset from its own, and a row of cells
// side by side follows close below. Looks a few lines ahead at most.
bool TableFinder::opensRow(const QList<double>& edges, qsizetype k) const
{
    const Line& line = lines_[rows_[k].first()];
    const double height = line.bottom - line.top;
    if (edges.isEmpty() || rows_[k].size() != 1 || !withinColumn(edges, line) ||
        line.right - line.left >= 12 * height)
        return false;
    double bottom = bottomOf(rows_[k]);
    for (qsizetype j = k + 1; j < rows_.size() && j <= k + 8; ++j) {
        if (lines_[rows_[j].first()].top - bottom > 0.3 * height)
            return false;
        if (cells(rows_[j]))
            return true;
        if (rows_[j].size() >= 2 || !withinColumn(edges, lines_[rows_[j].first()]))
            return false;
        bottom = std::max(bottom, bottomOf(rows_[j]));
    }
    return false;
}

// A row of cells starts a row of the table unless each of its lines carries on the text of
// the line above it: then it holds the further lines of cells that run on, or prose.
bool TableFinder::startsRow(qsizetype k) const
{
    return !std::all_of(rows_[k].begin(), rows_[k].end(),
                        [&](qsizetype index) { return joins_[index].carriesOn; });
}

// A line's cells, but a line of justified text is one.
QList<QList<Word>> TableFinder::cellsOrLine(qsizetype index) const
{
    return spread_[index] ? QList<QList<Word>>{lines_[index].words} : cellsAt(index);
}

// The cells of a row's lines, left to right.
QList<QList<Word>> TableFinder::rowCellsOf(const QList<qsizetype>& row) const
{
    QList<QList<Word>> cells;
    for (const qsizetype index : row)
        cells += cellsAt(index);
    return cells;
}

TableFinder::Spacing TableFinder::spacingOf(qsizetype from, qsizetype to) const
{
    Spacing spacing;
    spacing.gaps = QList<double>(to - from, 0);
    spacing.height = lines_[rows_[from].first()].bottom - lines_[rows_[from].first()].top;
    for (qsizetype k = from + 1; k < to; ++k) {
        spacing.gaps[k - from] = lines_[rows_[k].first()].top - lines_[rows_[k - 1].first()].bottom;
        spacing.least = std::min(spacing.least, spacing.gaps[k - from]);
    }
    for (qsizetype k = from + 1; k < to; ++k)
        spacing.wider += spacing.apart(k - from);
    return spacing;
}

// Whether a run of rows, from one row to before another, shows itself as a table's rows: a
// column of a few words' width or of cells that end short of its edge, cells that start texts
// of their own throughout, a cell shorter than its row, or spaces across every column between
// rows; never as prose columns with notes beside them.
bool TableFinder::showsRows(qsizetype from, qsizetype to, const Spacing& spacing)
{
    for (qsizetype k = from; k < to; ++k) {
        for (const qsizetype index : rows_[k])
            runOf_[index] = from;
    }
    const auto inRun = [&](qsizetype index) { return index >= 0 && runOf_[index] == from; };
    // The run's columns, between the gaps of its row with most cells: how wide each is,
    // and whether a line of it carries on the text of the line above.
    struct Column
    {
        int cells = 0;
        double left = std::numeric_limits<double>::max(), right = 0, height = 0;
        bool carriesOn = false, endsPhrases = false;
        // Every cell starts with a figure, as prices, amounts and dates do; how many do.
        bool figures = true;
        int figureCells = 0;
        // Its cells' texts, and whether one of them comes twice, as no line of prose does.
        QSet<QString> texts;
        bool repeats = false;
        // Mostly figures under a header, or one phrase repeated: a table's column wherever it
        // stands level with the other columns' rows.
        bool tables() const { return cells >= 2 && (2 * figureCells > cells || repeats); }
    };
    // Where the run's cells start: a line belongs to the column that starts last at or
    // before it, or a little after, as a paragraph's first line is indented; but never to the
    // column of a cell beside it in its row, as a clause's text beside its number.
    const double height = lines_[rows_[from].first()].bottom - lines_[rows_[from].first()].top;
    qsizetype carries = 0, runsOnAnew = 0;
    QList<double> columnStarts;
    // Where each row's cells start, and each line's row.
    QList<QList<double>> rowStarts;
    QHash<qsizetype, qsizetype> rowOf;
    for (qsizetype k = from; k < to; ++k) {
        QList<double> starts;
        for (const qsizetype index : rows_[k]) {
            rowOf.insert(index, k - from);
            for (const QList<Word>& cell : cellsOrLine(index))
                starts.append(cell.first().left);
        }
        std::sort(starts.begin(), starts.end());
        columnStarts += starts;
        rowStarts.append(starts);
    }
    std::sort(columnStarts.begin(), columnStarts.end());
    columnStarts.erase(std::unique(columnStarts.begin(), columnStarts.end(),
                                   [&](double a, double b) { return b - a <= 0.5 * height; }),
                       columnStarts.end());
    QList<Column> columns(columnStarts.size());
    const auto columnOf = [&](double left, qsizetype index) -> Column& {
        // Short of the next cell of its row.
        const QList<double>& starts = rowStarts[rowOf.value(index)];
        const auto next = std::upper_bound(starts.begin(), starts.end(), left + 0.5 * height);
        const double reach = next == starts.end()
                                 ? left + 3 * height
                                 : std::min(left + 3 * height, *next - 0.5 * height);
        const auto after = std::upper_bound(columnStarts.begin(), columnStarts.end(), reach);
        return columns[std::max(qsizetype(0), (after - columnStarts.begin()) - 1)];
    };
    const auto lineColumn = [&](qsizetype index) -> Column& {
        return columnOf(lines_[index].left, index);
    };
    for (qsizetype k = from; k < to; ++k) {
        for (const qsizetype index : rows_[k]) {
            const Line& line = lines_[index];
            for (const QList<Word>& cell : cellsOrLine(index)) {
                Column& column = columnOf(cell.first().left, index);
                ++column.cells;
                const bool figure = startsWithFigure(cell.first().text);
                column.figures = column.figures && figure;
                column.figureCells += figure;
                const QString text = lineOf(cell).text;
                column.repeats = column.repeats || column.texts.contains(text);
                column.texts.insert(text);
                column.left = std::min(column.left, cell.first().left);
                column.right = std::max(column.right, cell.last().right);
                column.height = std::max(column.height, line.bottom - line.top);
            }
            if (inRun(joins_[index].above)) {
                Column& column = lineColumn(index);
                column.carriesOn = column.carriesOn || joins_[index].carriesOn;
                carries += joins_[index].carriesOn;
                runsOnAnew += !joins_[index].carriesOn && !joins_[index].afterShort &&
                              !joins_[index].afterSentence;
                column.endsPhrases = column.endsPhrases || joins_[index].afterPhrase;
            }
        }
    }
    const auto wide = [](const Column& column) {
        return column.right - column.left >= 8 * column.height;
    };
    // Prose columns carry their sentences on from line to line, each of them, and end a
    // line short only where a sentence ends; a table's cells start texts of their own, in
    // one column at least. A column of a few words' width, such as a table's codes, labels
    // or prices, or one whose every cell starts with a figure, is no column of prose.
    qsizetype phrases = 0, carrying = 0;
    for (const Column& column : std::as_const(columns)) {
        phrases += column.cells >= 2 && (!wide(column) || column.endsPhrases || column.figures);
        carrying += column.carriesOn;
    }
    // A form's rows pair labels with their values: a cell that ends in a colon, a cell beside.
    // And how many rows are a label a few words wide beside the start of its value, and
    // whether any other row has cells (labelled, below).
    qsizetype pairs = 0, labels = 0;
    bool others = false;
    // Or cells side by side that each start with a label of a few words and its colon, its value
    // in the same cell: "Status: Active" beside "Renewal date: 6 May".
    const auto startsWithLabel = [](const QList<Word>& cell) {
        for (qsizetype w = 0; w < std::min(qsizetype(3), cell.size() - 1); ++w) {
            if (cell[w].text.endsWith(QLatin1Char(':')))
                return true;
        }
        return false;
    };
    for (qsizetype k = from; k < to; ++k) {
        const QList<QList<Word>> rowCells = rowCellsOf(rows_[k]);
        pairs += std::any_of(rowCells.begin(), rowCells.end() - 1,
                             [](const QList<Word>& cell) {
                                 return cell.last().text.endsWith(QLatin1Char(':'));
                             }) ||
                 (rowCells.size() >= 2 &&
                  std::all_of(rowCells.begin(), rowCells.end(), startsWithLabel));
        if (rowCells.size() < 2)
            continue;
        const QList<Word>& label = rowCells.first();
        const bool pair =
            rowCells.size() == 2 && label.last().right - label.first().left < 8 * height &&
            !startsSmall(label.first().text) && !startsSmall(rowCells[1].first().text);
        labels += pair;
        others = others || !pair;
    }
    // Rows of the table start where no column carries on a text. Where cells run on side
    // by side, prose columns on one baseline grid do the same, but a table's cell ends short
    // of its row somewhere, leaving its column empty beside the lines of the others until
    // the next row starts.
    QList<qsizetype> starts;
    for (qsizetype k = from; k < to; ++k) {
        if (cells(rows_[k]) && startsRow(k))
            starts.append(k);
    }
    bool shortCell = false;
    for (qsizetype s = 0; s + 1 < starts.size() && !shortCell; ++s) {
        for (const qsizetype index : rows_[starts[s]]) {
            const Column* column = &lineColumn(index);
            const auto holds = [&](qsizetype k) {
                return std::any_of(rows_[k].begin(), rows_[k].end(),
                                   [&](qsizetype other) { return &lineColumn(other) == column; });
            };
            // A column of prose that ends leaves no gap before its next row.
            if (!holds(starts[s + 1]))
                continue;
            // A cell's lines follow one another: a column whose lines stop and go on again
            // within one row is prose set on a baseline of its own, a paragraph's space
            // shifting it against the column beside it.
            bool ends = false, resumes = false;
            for (qsizetype k = starts[s] + 1; k < starts[s + 1]; ++k) {
                resumes = resumes || (ends && holds(k));
                ends = ends || !holds(k);
            }
            shortCell = shortCell || (ends && !resumes);
        }
    }
    // A column of cells set right, toward the edge of the table, as a column of words beside
    // their rows' first cells is where it is no block of details beside an address.
    // Justified lines that poppler set apart at their wide spaces, or prose, are no such cells.
    QList<Piece> lastCells;
    bool setRight = true;
    for (qsizetype k = from; k < to && setRight; ++k) {
        const QList<QList<Word>> rowCells = rowCellsOf(rows_[k]);
        const qsizetype index = rows_[k].last();
        if (rowCells.size() < 2)
            continue;
        const QList<Word>& cell = rowCells.last();
        setRight = (rows_[k].size() >= 2 ? cellsAt(index).size() == 1 : !spread_[index]) &&
                   !endsProseSentence(cell.last().text);
        lastCells.append(
            pieceOf(cell.first(), cell.last(), lines_[index].top, lines_[index].bottom));
    }
    setRight = setRight && flushRight(lastCells) && !carriesOn(lastCells);
    qsizetype spaced = 0;
    for (qsizetype k = from + 1; k < to; ++k) {
        // A space that runs across every column, where prose puts one before a paragraph
        // of one column while the others run on.
        spaced += spacing.apart(k - from) &&
                  std::none_of(rows_[k].begin(), rows_[k].end(),
                               [&](qsizetype index) { return inRun(joins_[index].above); });
    }
    // A column of prose that runs on above or below the rows for two lines, as close as the
    // rows stand to each other and within its measure, is a text with notes set beside it: a
    // table's columns start and end with it, and stand apart from the text around it. The two
    // lines read as prose: the lower carries on the upper's sentence, or the upper runs the
    // column's measure and the lower ends a sentence. The first column's lines run on past
    // the rows however they read, as an address's lines do past the date and references set
    // beside its first lines: two blocks side by side, not a table's rows, where a value's lines
    // or a list's items beside a label never stand in the first column. Where a column of the
    // rows is a table's (figures, or a phrase repeated), lines above or below them, however they
    // read, are no text running past: a greeting over two lines above an item column, a
    // bill-to address, or closing sentences below one of about its width.
    const bool tableColumn = std::any_of(columns.begin(), columns.end(),
                                         [](const Column& column) { return column.tables(); });
    // Rows of two cells whose second cells read as an address's details: the block its first
    // column starts may run on past them. A table's first column runs on past its rows only as
    // prose does.
    const bool details = detailsBeside(from, to);
    const double widest = *std::max_element(spacing.gaps.begin(), spacing.gaps.end());
    const double reach = std::min(1.5, std::max(0.0, widest) / spacing.height + 0.8);
    const auto runsPast = [&](qsizetype index) {
        const Line& line = lines_[index];
        const double height = line.bottom - line.top;
        const Column& column = lineColumn(index);
        // Prose runs a wide column and ends a line short only where a sentence ends, where a
        // table's cells end short mid-phrase; an address beside its details may be narrow.
        const bool first = details && &column == &columns.first();
        if (!first && (!wide(column) || column.endsPhrases))
            return false;
        // Within the column's measure, or for a block short of the column beside it.
        const auto beside = std::find_if(columns.begin() + 1, columns.end(),
                                         [](const Column& other) { return other.cells > 0; });
        const double measure =
            first && beside != columns.end() ? beside->left - height : column.right + 0.5 * height;
        const auto within = [&](qsizetype other) {
            return other >= 0 && !inRun(other) && neighbours_.alone(other) &&
                   lines_[other].right <= measure;
        };
        // Two lines of one text, set in one size: a heading and the line after it are none.
        const auto runOn = [&](qsizetype upper, qsizetype lower) {
            if (!within(upper) || !within(lower))
                return false;
            const Line& a = lines_[upper];
            const Line& b = lines_[lower];
            if (std::abs((a.bottom - a.top) - (b.bottom - b.top)) >
                0.1 * std::min(a.bottom - a.top, b.bottom - b.top))
                return false;
            if (first || (joins_[lower].above == upper && joins_[lower].carriesOn))
                return true;
            const Word& next = b.words.first();
            const bool measure =
                column.right - a.right <= next.right - next.left + 0.4 * (a.bottom - a.top);
            return measure && endsSentence(b.text);
        };
        // Past the ends of a run of a few rows set apart wider than prose's lines, a text that
        // runs on from its lines stands no further from them than its rows stand apart; a
        // closing set further below a table is none of its lines. So does an address's past
        // the details beside it, set on its own leading: a lead line over a label/value table,
        // further above it than its rows stand apart, is none of its labels' lines.
        const double beyond = (to - from >= 3 && widest >= 0.4 * spacing.height) || first
                                  ? std::min(reach, widest / spacing.height + 0.3)
                                  : reach;
        const qsizetype above = neighbours_.above(index, rowOf.value(index) == 0 ? beyond : reach);
        if (above >= 0 && runOn(neighbours_.above(above, reach), above))
            return true;
        const qsizetype below =
            neighbours_.below(index, rowOf.value(index) + 1 == to - from ? beyond : reach);
        return below >= 0 && runOn(below, neighbours_.below(below, reach));
    };
    // Labels start their values' texts, which run on past the labels' rows: labels in a margin,
    // or rows that are all a label a few words wide beside the start of its value, four or more
    // (a few notes beside one-line paragraphs may stand like two or three of them).
    bool labelled = false;
    for (qsizetype k = from; k < to && !labelled; ++k) {
        for (const qsizetype index : rows_[k])
            labelled = labelled || margins_.label(cellsAt(index).first());
    }
    labelled = labelled || (labels >= 4 && !others);
    bool withinText = false;
    for (qsizetype k = from; k < to && !withinText; ++k) {
        for (const qsizetype index : rows_[k]) {
            withinText = withinText || (!labelled && !tableColumn && runsPast(index)) ||
                         margins_.note(cellsAt(index).first());
        }
    }
    // Cells of a sentence or two start anew far more often than they carry on, and no line of
    // them runs on to the next without its sentence's end, as prose's lines do where the next
    // starts with a name or a noun in capitals.
    // Two rows of a cell in each of three columns or more, each row starting a text of its own,
    // read best as rows: set as blocks they would lose which cell is whose.
    const bool full = std::all_of(rows_.begin() + from, rows_.begin() + to, [&](const auto& row) {
        return rowCellsOf(row).size() == columns.size();
    });
    return !withinText && starts.size() >= 2 &&
           ((starts.size() >= 3 && carrying == 0) ||
            (columns.size() >= 3 && full && carrying == 0 && runsOnAnew == starts.size()) ||
            (starts.size() >= 4 && runsOnAnew == 0 && starts.size() >= 3 * carries) ||
            phrases > 0 || setRight || shortCell || spaced >= 2 || pairs >= 2);
}

TableFinder::ColumnCells TableFinder::columnCells(qsizetype from, qsizetype to,
                                                  qsizetype column) const
{
    ColumnCells cells;
    cells.apart = column > 0;
    for (qsizetype k = from; k < to; ++k) {
        if (rows_[k].size() >= 2) {
            // Where poppler read a cell with the one beside it as one line, the cell.
            const Line& line = lines_[rows_[k][column]];
            cells.pieces.append(
                pieceOf(line.words.first(), firstCellEnd(line), line.top, line.bottom));
            cells.texts.append(lineOf(cellsOf(line).first()).text);
            cells.figures += startsWithFigure(line.words.first().text);
            cells.apart = cells.apart && line.left - lines_[rows_[k][column - 1]].right >
                                             2 * (line.bottom - line.top);
        }
    }
    return cells;
}

// The fewest lines side by side of the rows that have two or more, or -1.
qsizetype columnsOf(const QList<QList<qsizetype>>& rows, qsizetype from, qsizetype to)
{
    qsizetype columns = -1;
    for (qsizetype k = from; k < to; ++k) {
        if (rows[k].size() >= 2)
            columns = columns < 0 ? rows[k].size() : std::min(columns, rows[k].size());
    }
    return columns;
}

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

// Whether a row's cells are set apart from the rows of two cells from one row to before it, as a
// table's below an address and its details are: its first cell starts elsewhere than theirs, or
// its last cell does not stand on the edge their second cells share, the one they start on or the
// one they end on.
bool TableFinder::setApart(qsizetype from, qsizetype k) const
{
    const QList<QList<Word>> cells = rowCellsOf(rows_[k]);
    if (cells.size() < 2)
        return false;
    const double height = lines_[rows_[k].first()].bottom - lines_[rows_[k].first()].top;
    const auto near = [&](double a, double b) { return std::abs(a - b) <= 0.5 * height; };
    QList<QList<QList<Word>>> above;
    for (qsizetype j = from; j < k; ++j) {
        QList<QList<Word>> row = rowCellsOf(rows_[j]);
        if (row.size() == 2)
            above.append(std::move(row));
    }
    if (above.isEmpty())
        return false;
    bool starts = true, ends = true, left = false;
    for (const QList<QList<Word>>& row : std::as_const(above)) {
        starts = starts && near(row[1].first().left, above.first()[1].first().left);
        ends = ends && near(row[1].last().right, above.first()[1].last().right);
        left = left || near(row[0].first().left, cells.first().first().left);
    }
    const QList<Word>& last = cells.last();
    const QList<Word>& edge = above.first()[1];
    const bool onStart = near(last.first().left, edge.first().left);
    const bool onEnd = near(last.last().right, edge.last().right);
    const bool right = starts && ends ? onStart || onEnd : starts ? onStart : ends ? onEnd : true;
    return !left || !right;
}

// Whether a row stands further below the rows from one to before it than they stand from each
// other, as a space sets a table apart from the address and details above it.
bool TableFinder::spacedBelow(qsizetype from, qsizetype k) const
{
    const auto gapAbove = [&](qsizetype j) {
        return lines_[rows_[j].first()].top - bottomOf(rows_[j - 1]);
    };
    double least = std::numeric_limits<double>::max();
    for (qsizetype j = from + 1; j < k; ++j)
        least = std::min(least, gapAbove(j));
    const Line& line = lines_[rows_[k].first()];
    return k - from >= 2 && gapAbove(k) > least + 0.3 * (line.bottom - line.top);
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
// right block's lines read as details (readsAsDetails), the left one's as an address. A table of
// two columns of words set as far apart repeats one kind of line down each column, which reads
// as neither, and keeps its rows.
bool TableFinder::sideBlocks(qsizetype from, qsizetype to) const
{
    double leftEdge = 0, rightStart = textRight_, height = 0;
    // The two blocks' lines, the left one's and the right one's, whether poppler read a row as
    // two lines or as one line of two cells.
    ColumnCells blocks[2];
    // The left block's first and last lines.
    qsizetype first = -1, last = -1;
    for (qsizetype k = from; k < to; ++k) {
        const QList<QList<Word>> cells = rowCellsOf(rows_[k]);
        if (cells.size() == 1)
            continue;
        if (cells.size() != 2)
            return false;
        const Line& line = lines_[rows_[k].first()];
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
        height = std::max(height, line.bottom - line.top);
    }
    if (blocks[0].pieces.size() < 2 || !blocks[1].words())
        return false;
    const QStringList address = blockLines(blocks[0].texts, first, last, rightStart);
    // Two addresses, each of which may open with a heading and its colon ("Bill to:") and hold a
    // line in small letters ("c/o Leila Kim") that carries nothing on, tell themselves by their
    // lines alone, however close they stand: wider apart than a space, and set beside each other
    // as blocks are, no further apart than twice the left one's width, where a table's columns
    // spread across the page stand as far apart as they please.
    if (!readsAsDetails(blocks[1].texts)) {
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
    // itself by its lines, however close the details stand, as two addresses do; a record's
    // labels beside their values, two pairs a row, may read as an address without one.
    const bool ownAddress = rightStart - leftEdge >= 0.5 * height &&
                            besideAsBlocks(extentOf(blocks[0].pieces).left, leftEdge, rightStart) &&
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

// Prose set in columns on one baseline grid, with no gutter found, stands level too; its
// columns run their full measure, where a table's cells end where their text ends.
bool TableFinder::proseColumns(qsizetype from, qsizetype to) const
{
    if (blocks(from, to))
        return true;
    const qsizetype columns = columnsOf(rows_, from, to);
    int full = 0;
    for (qsizetype column = 0; column < columns; ++column) {
        const ColumnCells cells = columnCells(from, to, column);
        // One column set justified is prose enough where its lines read as prose: cells of text
        // end where their text ends, and numbers set right start no sentence.
        if (cells.justifiedProse())
            return true;
        full += runsFullMeasure(cells.pieces) && runsOnAsProse(cells.pieces);
    }
    return full >= 2;
}

// Whether a row goes on with the prose columns of the row above it, across their gutter: its
// lines start where those of that row do, as close below it as that row stands below the one
// above it. A line that runs a little past its column's edge, as a justified line set loose may,
// ends the gutter found above it, not the columns.
bool TableFinder::endsProse(qsizetype k) const
{
    if (k < 2 || rows_[k].size() < 2 || rows_[k].size() != rows_[k - 1].size() ||
        cells(rows_[k - 1]) || cells(rows_[k - 2]))
        return false;
    const Line& first = lines_[rows_[k].first()];
    const double height = first.bottom - first.top;
    for (qsizetype i = 0; i < rows_[k].size(); ++i) {
        if (std::abs(lines_[rows_[k][i]].left - lines_[rows_[k - 1][i]].left) > 0.3 * height)
            return false;
    }
    const double leading = lines_[rows_[k - 1].first()].top - bottomOf(rows_[k - 2]);
    return first.top - bottomOf(rows_[k - 1]) <= leading + 0.2 * height;
}

// Whether a row of level lines alone is the next of the rows right above it that poppler read
// as one line each, their cells set close, where it parted this one's at a wider space: two such
// rows at least, holding figures, starting where it starts and as wide, less than a line apart
// and as close above it as they stand to each other, and none ending a sentence.
bool TableFinder::piecesOfRowsAbove(qsizetype k) const
{
    const QList<qsizetype>& row = rows_[k];
    if (k < 2 || row.size() < 2)
        return false;
    const Line& first = lines_[row.first()];
    const double height = first.bottom - first.top;
    for (qsizetype i = 1; i < row.size(); ++i) {
        if (lines_[row[i]].left < lines_[row[i - 1]].right)
            return false;
    }
    double above = first.top;
    for (const qsizetype j : {k - 1, k - 2}) {
        if (rows_[j].size() != 1 || cells(rows_[j]))
            return false;
        const Line& line = lines_[rows_[j].first()];
        const double gap = above - line.bottom;
        if (gap < 0 || gap > height || std::abs(line.left - first.left) > 0.5 * height ||
            lines_[row.last()].left > line.right ||
            lines_[row.last()].right > line.right + height || !holdsFigure(line.text) ||
            endsProseSentence(line.text))
            return false;
        above = line.top;
    }
    const double gaps[2] = {first.top - lines_[rows_[k - 1].first()].bottom,
                            lines_[rows_[k - 1].first()].top - lines_[rows_[k - 2].first()].bottom};
    return std::abs(gaps[0] - gaps[1]) <= 0.2 * height && holdsFigure(first.text);
}

// Whether a run of rows starts at a row: a row of cells that starts a row of its own and goes on
// with no prose columns above it.
bool TableFinder::startsRun(qsizetype r) const
{
    return cells(rows_[r]) && startsRow(r) && !endsProse(r);
}

// Where a run of rows ends: it takes in the rows below it, one after the other without a gap of
// more than two lines, for as long as they are rows of its cells or further lines of them, and
// stops before another table's rows or where a block beside an address ends.
TableFinder::Run TableFinder::runFrom(qsizetype r, bool resumed, Ends& ends) const
{
    Run run;
    run.from = r;
    run.end = r + 1;
    run.last = rows_[r].size() >= 2 ? r : -1;
    run.cellRows = resumed ? 0 : 1;
    run.lastCells = resumed ? -1 : r;
    run.edges = edgesOf(rows_[r]);
    run.offset = resumed;
    run.offsetBefore = run.offset;
    while (run.end < rows_.size() && gapBetween(rows_[run.end - 1], rows_[run.end])) {
        const qsizetype k = run.end;
        const Line& line = lines_[rows_[k].first()];
        if (cells(rows_[k])) {
            if (anotherTableBelow(run, k)) {
                ends.afterTable = k;
                break;
            }
            if (cells(rows_[k - 1])) {
                const double gap = line.top - bottomOf(rows_[k - 1]);
                run.rowGap = run.cellRows == 1 ? gap : std::min(run.rowGap, gap);
            }
            if (blockEndsAbove(run, k)) {
                // The lines that open the row, reaching down into its cells' line, are
                // its own, not the block's.
                qsizetype first = k;
                while (run.opened >= 0 && first > run.opened &&
                       bottomOf(rows_[first - 1]) > line.top)
                    --first;
                if (first < k) {
                    run.offset = first == run.opened ? run.offsetBefore : run.offset;
                    run.end = ends.resume = first;
                }
                ends.afterBlock = run.end;
                break;
            }
            const QList<double> found = edgesOf(rows_[k]);
            run.opened = -1;
            if (rows_[k].size() >= 2)
                run.last = k;
            run.lastCells = k;
            run.belowOneLine = run.belowOneLine || run.pending >= 0;
            run.pending = -1;
            ++run.cellRows;
            if (found.size() > run.edges.size())
                run.edges = found;
        } else if (!takesFurtherLine(run, k)) {
            break;
        }
        run.widestGap = std::max(run.widestGap, line.top - bottomOf(rows_[k - 1]));
        ++run.end;
    }
    // A row read as one line is no table's last where only lines that may be its cells'
    // further lines follow: a closing sentence set right below a table stays apart.
    if (run.pending >= 0)
        run.end = run.pending;
    return run;
}

// Whether a row of cells below a run is another table's, set otherwise than the run's and
// further below it than its rows stand apart: none of its cells lines up with the run's, or none
// but the first where it stands further below than any of the run's rows. But where the run's
// rows pair an address with its details, set too close beside it to tell them for blocks, the
// rows below keep them together as one row of two cells.
bool TableFinder::anotherTableBelow(const Run& run, qsizetype k) const
{
    const Line& line = lines_[rows_[k].first()];
    const double height = line.bottom - line.top;
    const double below = line.top - bottomOf(rows_[k - 1]);
    const QList<bool> aligned = alignedCells(rows_[k], run.from, k);
    const bool otherwise = (below > run.rowGap + 0.5 * height && !aligned.contains(true)) ||
                           (run.cellRows >= 3 && below > run.widestGap + 0.3 * height &&
                            !aligned.mid(1).contains(true));
    return run.cellRows >= 2 && run.lastCells >= 0 && otherwise &&
           (!detailsBeside(run.from, k) || blocks(run.from, k));
}

// Whether a block set beside an address ends above a row of cells: where rows of more cells
// start, or of cells set otherwise, or further below than its lines stand apart, as an invoice's
// number and date over its items, or a statement's details over rows poppler read as one line,
// are no row of it.
bool TableFinder::blockEndsAbove(const Run& run, qsizetype k) const
{
    const Line& line = lines_[rows_[k].first()];
    const double height = line.bottom - line.top;
    const double below = line.top - bottomOf(rows_[k - 1]);
    const QList<bool> aligned = alignedCells(rows_[k], run.from, k);
    const QList<double> found = edgesOf(rows_[k]);
    // A row poppler read as one line, its cells as many as the row above and lined up with the
    // run's, is the blocks' next line each, as an address's town beside the last of its details.
    const bool readAsOne = run.lastCells >= 0 && !aligned.contains(false) &&
                           rowCellsOf(rows_[k]).size() == rowCellsOf(rows_[run.lastCells]).size();
    return (found.size() > run.edges.size() ||
            (run.lastCells >= 0 && rows_[k].size() != rows_[run.lastCells].size() && !readAsOne) ||
            below > run.widestGap + 0.5 * height ||
            (run.cellRows >= 2 && k - run.from <= addressRows &&
             (spacedBelow(run.from, k) || (rows_[k].size() >= 2 && setApart(run.from, k))))) &&
           blocks(run.from, k);
}

// Whether a line below a run's rows, no row of cells, is a further line of one of them: a cell's
// that runs on below the last row of lines side by side, or below a row read as one line (which
// then waits for a row of cells after it), a cell's that wraps, a line that opens a row of offset
// lines, or, past such a row, a further line of its cells.
bool TableFinder::takesFurtherLine(Run& run, qsizetype k) const
{
    const Line& line = lines_[rows_[k].first()];
    if (run.last >= 0 &&
        continues(run.from, k, rows_[run.last], rows_[k - 1], rows_[k], run.rowGap)) {
        run.loose = run.loose || line.top - bottomOf(rows_[k - 1]) > 0.3 * (line.bottom - line.top);
        return true;
    }
    if (run.lastCells > run.last && run.lastCells >= 0 &&
        continues(run.from, k, rows_[run.lastCells], rows_[k - 1], rows_[k], run.rowGap)) {
        run.pending = run.pending < 0 ? k : run.pending;
        run.loose = run.loose || line.top - bottomOf(rows_[k - 1]) > 0.3 * (line.bottom - line.top);
        return true;
    }
    if (run.last >= 0 && wraps(run.from, k, rows_[run.last], rows_[k - 1]))
        return true;
    // Past a row of offset lines, the further lines of its cells.
    const bool further = run.offset && rows_[k].size() == 1 &&
                         line.top - bottomOf(rows_[k - 1]) <= 0.3 * (line.bottom - line.top) &&
                         withinColumn(run.edges, line);
    if (run.last >= 0 && opensRow(run.edges, k)) {
        if (run.opened < 0) {
            run.opened = k;
            run.offsetBefore = run.offset;
        }
        run.offset = true;
        return true;
    }
    return further;
}

// Whether a row of prose columns stands just above or below a run: a run with one beside it is
// prose, whatever its other rows. The lines of prose columns stand side by side, one of them the
// measure of a few words at least, where a header's cells or the last words of cells that wrap
// may each be a word; lines that overlap across are pieces of one row that poppler read out of
// order.
bool TableFinder::besideProse(const Run& run, const Ends& ends, bool belowTable) const
{
    const qsizetype r = run.from, end = run.end;
    const auto sideBySide = [&](const QList<qsizetype>& row) {
        for (qsizetype k = 1; k < row.size(); ++k) {
            if (lines_[row[k]].left < lines_[row[k - 1]].right)
                return false;
        }
        return row.size() >= 2 && std::any_of(row.begin(), row.end(), [&](qsizetype index) {
                   const Line& line = lines_[index];
                   return line.right - line.left >= 8 * (line.bottom - line.top);
               });
    };
    // But rows with a line that starts within a line of the prose columns' row above them,
    // as a table's three columns below two of prose, are set otherwise: a table's of their
    // own. A line of that row that poppler read across cells set wide apart counts as its
    // cells, as a table's rows, whose further lines start where their cells do. Only the row
    // above tells: a row taken for prose columns below a run may be another table's, whose
    // columns have no say over the run's.
    const auto keepsTo = [&](const QList<qsizetype>& prose) {
        const QList<QList<Word>> proseCells = rowCellsOf(prose);
        for (qsizetype k = r; k < end; ++k) {
            for (const qsizetype index : rows_[k]) {
                const Line& line = lines_[index];
                const double height = line.bottom - line.top;
                if (std::any_of(proseCells.begin(), proseCells.end(), [&](const QList<Word>& cell) {
                        return line.left > cell.first().left + 2 * height &&
                               line.left < cell.last().right;
                    }))
                    return false;
            }
            // So is a cell that starts within such a line and runs on past its end, across
            // the gutter beside it.
            for (const QList<Word>& cell : rowCellsOf(rows_[k])) {
                const double height = cell.first().bottom - cell.first().top;
                if (std::any_of(proseCells.begin(), proseCells.end(),
                                [&](const QList<Word>& prose) {
                                    return cell.first().left > prose.first().left + 2 * height &&
                                           cell.first().left < prose.last().right &&
                                           cell.last().right > prose.last().right + height;
                                }))
                    return false;
            }
        }
        return true;
    };
    // A row above read as cells set wide apart, as a table's header that the prose's gutter
    // runs on into, tells nothing of the prose: the rows are judged by the prose columns'
    // last row of lines side by side above it, past a column's line that ran on alone.
    const auto readAsCells = [&](const QList<qsizetype>& row) {
        return std::any_of(row.begin(), row.end(),
                           [&](qsizetype index) { return cellsAt(index).size() >= 2; });
    };
    const auto proseAbove = [&] {
        qsizetype k = r - 1;
        while (k > 0 && readAsCells(rows_[k]) && gapBetween(rows_[k - 1], rows_[k]))
            --k;
        if (k < r - 1) {
            while (k > 0 && !sideBySide(rows_[k]) && gapBetween(rows_[k - 1], rows_[k]))
                --k;
        }
        return rows_[k];
    };
    // A row below with a line starting in each of the run's three columns or more is the
    // run's next row set a little further down, not prose beside it.
    const QList<double>& edges = run.edges;
    const auto rowOfColumns = [&](const QList<qsizetype>& row) {
        if (edges.size() < 2 || row.size() != edges.size() + 1)
            return false;
        for (qsizetype c = 0; c < row.size(); ++c) {
            const double left = lines_[row[c]].left;
            if ((c > 0 && left < edges[c - 1]) || (c < edges.size() && left >= edges[c]))
                return false;
        }
        return true;
    };
    return (r > 0 && r != ends.afterBlock && !belowTable && sideBySide(rows_[r - 1]) &&
            gapBetween(rows_[r - 1], rows_[r]) && keepsTo(proseAbove())) ||
           (end < rows_.size() && end != ends.afterTable && sideBySide(rows_[end]) &&
            gapBetween(rows_[end - 1], rows_[end]) && !rowOfColumns(rows_[end]));
}

// Whether a run is blocks side by side that poppler read as lines of two cells, an address's and
// its details' lines joined, or an address and its details, set flush right or lines of
// differing kinds beside them, that poppler read one after the other but for what stands below
// them, which it may read between them, as the first of two columns of prose below an address
// before the details beside it. sideBlocks itself asks for rows of two cells at most, so blocks
// that poppler read as lines of two cells need no check of their own.
bool TableFinder::blocksSideBySide(const Run& run) const
{
    const auto twoCells = [&](const QList<qsizetype>& row) { return rowCellsOf(row).size() <= 2; };
    return run.cellRows >= 2 &&
           std::all_of(rows_.begin() + run.from, rows_.begin() + run.end, twoCells) &&
           (flushBlock(run.from, run.end) || sideBlocks(run.from, run.end));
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
    double middle = 0;
    for (qsizetype k = r; k < end && middle == 0; ++k) {
        const QList<QList<Word>> cells = rowCellsOf(rows_[k]);
        if (cells.size() == 2)
            middle = (cells[0].last().right + cells[1].first().left) / 2;
    }
    // Each block's first and last lines in the rows, and how many it has there.
    qsizetype first[2] = {-1, -1}, last[2] = {-1, -1}, count[2] = {0, 0};
    for (qsizetype k = r; k < end; ++k) {
        const Line& line = lines_[rows_[k].first()];
        for (const QList<Word>& cell : rowCellsOf(rows_[k])) {
            const int side = cell.first().left > middle;
            sides[side].append({lineOf(cell).text, line.top, line.bottom, line.bottom - line.top});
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

// Whether each line of a row carries on the cell above it in its column, short of the next line
// of the row.
bool TableFinder::carriedRow(qsizetype from, qsizetype k) const
{
    const QList<qsizetype>& row = rows_[k];
    return std::all_of(row.begin(), row.end(), [&](qsizetype index) {
        double bound = std::numeric_limits<double>::max();
        for (const qsizetype other : row) {
            if (lines_[other].left > lines_[index].left)
                bound = std::min(bound, lines_[other].left);
        }
        return std::any_of(rows_[k - 1].begin(), rows_[k - 1].end(), [&](qsizetype upper) {
            return carriesCellOn(upper, index, from, k, bound);
        });
    });
}

// Whether a run's rows of cells carry the text above them on throughout: where a cell's further
// lines were found set looser than close, by the sentences they carry on, rows of cells each of
// whose lines carries on the cell above it in its column are none of their own either: prose set
// in columns at that leading carries its sentences on in every column line after line, where a
// table's rows start texts of their own, twice at least.
bool TableFinder::carriedThrough(const Run& run) const
{
    qsizetype starts = 0;
    for (qsizetype k = run.from; k < run.end; ++k)
        starts += cells(rows_[k]) && (k == run.from || !carriedRow(run.from, k));
    return starts < 2;
}

// Whether a row has a cell in every column of a run, or across two where poppler read two cells
// as one.
bool TableFinder::fillsColumns(const Run& run, const QList<QList<Word>>& rowCells)
{
    const QList<double>& edges = run.edges;
    for (qsizetype c = 0; c <= edges.size(); ++c) {
        const double from = c > 0 ? edges[c - 1] : std::numeric_limits<double>::lowest();
        const double to = c < edges.size() ? edges[c] : std::numeric_limits<double>::max();
        if (std::none_of(rowCells.begin(), rowCells.end(), [&](const QList<Word>& cell) {
                return cell.first().left < to && cell.last().right > from;
            }))
            return false;
    }
    return true;
}

// Whether a row stands among rows that pair an address's lines with its details' beside them,
// set as close as its own: those keep together best as the two cells of one row.
bool TableFinder::besideAddress(const Run& run, const Spacing& spacing, qsizetype k) const
{
    const qsizetype r = run.from;
    qsizetype first = k, last = k + 1;
    while (first > r + 1 && k - first < addressRows && !spacing.apart(first - r))
        --first;
    while (last < run.end && last - k < addressRows && !spacing.apart(last - r))
        ++last;
    return detailsBeside(first - 1, last) || addressesBeside(first - 1, last);
}

namespace {

// Which of the columns between edges a cell starting at a place stands in.
qsizetype columnAt(const QList<double>& edges, double left)
{
    return std::upper_bound(edges.begin(), edges.end(), left) - edges.begin();
}

} // namespace

// How far right each of a run's columns reaches: the furthest any of its cells ends.
QList<double> TableFinder::columnRights(const Run& run) const
{
    QList<double> rights(run.edges.size() + 1, std::numeric_limits<double>::lowest());
    for (qsizetype k = run.from; k < run.end; ++k) {
        for (const QList<Word>& cell : rowCellsOf(rows_[k])) {
            double& right = rights[columnAt(run.edges, cell.first().left)];
            right = std::max(right, cell.last().right);
        }
    }
    return rights;
}

// Whether a cell of a row stands below a cell of its column that ended with room left for its
// first word: a cell wraps onto its next line only where its next word would not fit, so a line
// that could have run on where the line above ended starts a text of its own.
bool TableFinder::belowRoom(const Run& run, const QList<double>& rights, qsizetype k) const
{
    const QList<QList<Word>> upper = rowCellsOf(rows_[k - 1]);
    for (const QList<Word>& cell : rowCellsOf(rows_[k])) {
        const qsizetype column = columnAt(run.edges, cell.first().left);
        const double height = cell.first().bottom - cell.first().top;
        const double word = cell.first().right - cell.first().left;
        for (const QList<Word>& above : upper) {
            if (columnAt(run.edges, above.first().left) == column &&
                rights[column] - above.last().right > word + 0.4 * height)
                return true;
        }
    }
    return false;
}

// Whether a row starts anew: a row with a cell in every column, each starting a text of its own
// below one that ended no sentence, is a row of its own however close below the one above it, as
// a résumé's entry of a title and its dates over a company and its town: the further lines of
// cells that run on carry their texts on, and seldom in every column at once. But an address's
// lines and its details' beside them, set as close, keep together best as the two cells of one
// row; and where no cell above left room for the first word below it, each cell ran out of room
// and wrapped: the row's lines are further lines, as close as the spacing sets them.
bool TableFinder::startsAnew(const Run& run, const Spacing& spacing, const QList<double>& rights,
                             qsizetype k) const
{
    const QList<QList<Word>> rowCells = rowCellsOf(rows_[k]);
    const QList<QList<Word>> above = rowCellsOf(rows_[k - 1]);
    return (fillsColumns(run, rowCells) ||
            (rowCells.size() >= 2 && rowCells.size() == above.size())) &&
           !besideAddress(run, spacing, k) &&
           std::none_of(
               above.begin(), above.end(),
               [](const QList<Word>& cell) { return endsProseSentence(cell.last().text); }) &&
           std::none_of(rowCells.begin(), rowCells.end(),
                        [](const QList<Word>& cell) { return startsSmall(cell.first().text); }) &&
           std::none_of(rows_[k].begin(), rows_[k].end(),
                        [&](qsizetype index) { return joins_[index].carriesOn; }) &&
           belowRoom(run, rights, k);
}

// Whether the cells of the row above a row each end short of the next cell of that row, as a
// table's cells keep to their columns; a cell that runs across where the row below has another is
// none of a column's.
bool TableFinder::keepsColumns(qsizetype k) const
{
    const QList<QList<Word>> lower = rowCellsOf(rows_[k]);
    const QList<QList<Word>> upper = rowCellsOf(rows_[k - 1]);
    return std::all_of(upper.begin(), upper.end(), [&](const QList<Word>& cell) {
        const double height = cell.first().bottom - cell.first().top;
        return std::none_of(lower.begin(), lower.end(), [&](const QList<Word>& next) {
            return next.first().left > cell.first().left + 0.5 * height &&
                   next.first().left < cell.last().right;
        });
    });
}

// Whether a row with cells in some columns only holds further lines of the cells above it: its
// first cell carries on the one above it in small letters within its column (or ends where it
// ends, as a column set flush right wraps) and its other cells each start where a cell above
// starts, though a narrow column's words start with a capital, as a role's second word does.
bool TableFinder::underCells(const Run& run, qsizetype k, const QList<QList<Word>>& rowCells) const
{
    const QList<QList<Word>> upper = rowCellsOf(rows_[k - 1]);
    if (rowCells.size() >= upper.size() || fillsColumns(run, rowCells) ||
        !startsSmall(rowCells.first().first().text) ||
        rowCells.first().last().right >= upper[1].first().left)
        return false;
    const double height = rowCells.first().first().bottom - rowCells.first().first().top;
    const bool flushRight =
        std::abs(rowCells.first().last().right - upper.first().last().right) <= 0.05 * height &&
        !endsSentence(upper.first().last().text);
    if (!joins_[rows_[k].first()].carriesOn && !flushRight)
        return false;
    return std::all_of(rowCells.begin() + 1, rowCells.end(), [&](const QList<Word>& cell) {
        const double height = cell.first().bottom - cell.first().top;
        return std::any_of(upper.begin(), upper.end(), [&](const QList<Word>& above) {
            return std::abs(above.first().left - cell.first().left) <= 0.15 * height;
        });
    });
}

// Whether a cell of the row above a row has its text still to run on: a cell below the header
// that ends no sentence, in a column whose cells end sentences in the run's rows twice at least.
// The row, each of its lines carrying a cell on, holds its further lines though it has a cell in
// every column.
bool TableFinder::unfinished(const Run& run, qsizetype k) const
{
    if (k - 1 <= run.from)
        return false;
    const QList<QList<Word>> upper = rowCellsOf(rows_[k - 1]);
    return std::any_of(upper.begin(), upper.end(), [&](const QList<Word>& cell) {
        const double height = cell.first().bottom - cell.first().top;
        if (endsSentence(cell.last().text))
            return false;
        qsizetype sentences = 0;
        for (qsizetype j = run.from; j < run.end; ++j) {
            for (const QList<Word>& other : rowCellsOf(rows_[j])) {
                if (std::abs(other.first().left - cell.first().left) <= 0.15 * height &&
                    endsProseSentence(lineOf(other).text))
                    ++sentences;
            }
        }
        return sentences >= 2;
    });
}

// Whether a row's cells carry on the cells above them: cells side by side in some columns only,
// each carrying on the text of the line above it in small letters (where the cells' lines were
// found set looser than close, as far below it as they stand, or where the cells above keep to
// their columns, in a column however narrow) and standing as close below it as the run's lines
// stand closest, are the further lines of cells that run on; a cell in every column starts a row
// however its words run, as a table of words in small letters has.
bool TableFinder::carriedOn(const Run& run, const Spacing& spacing, qsizetype k) const
{
    const QList<QList<Word>> rowCells = rowCellsOf(rows_[k]);
    return !spacing.apart(k - run.from) &&
           (rowCells.size() <= run.edges.size() || (!startsRow(k) && unfinished(run, k))) &&
           (((!startsRow(k) || (run.loose && carriedRow(run.from, k)) ||
              (carriedRow(run.from, k) && keepsColumns(k))) &&
             std::all_of(rowCells.begin(), rowCells.end(),
                         [](const QList<Word>& cell) { return startsSmall(cell.first().text); })) ||
            underCells(run, k, rowCells));
}

// Whether a row of a run's lines joins the row above it as further lines of its cells, the top
// of that row's lowest line so far given: lines offset within a row stand close to or across each
// other; rows stand apart by their padding, where `closeRowsJoin` says that rows set close may
// be one row's lines.
bool TableFinder::joinsRowAbove(const Run& run, const Spacing& spacing, const QList<double>& rights,
                                bool closeRowsJoin, qsizetype k, double bottom) const
{
    const Line& first = lines_[rows_[k].first()];
    return k > run.from &&
           (run.offset ? first.top - bottom <= 0.3 * (first.bottom - first.top)
            : (rows_[k].size() == 1 && !cells(rows_[k])) || carriedOn(run, spacing, k)
                ? true
                : closeRowsJoin && !spacing.apart(k - run.from) &&
                      !startsAnew(run, spacing, rights, k));
}

// A run's rows, as a table's: each row with the further lines of its cells.
void TableFinder::readRows(const Run& run, const Spacing& spacing, QList<qsizetype>& tableOf,
                           QList<QList<QList<qsizetype>>>& tableRows,
                           QHash<qsizetype, QList<double>>& columnEdges) const
{
    const qsizetype table = tableRows.size();
    if (run.offset || run.belowOneLine)
        columnEdges.insert(table, run.edges);
    double bottom = bottomOf(rows_[run.from]);
    const QList<double> rights = columnRights(run);
    // Rows set close are one row's lines only where wider spaces part the rows, twice or more,
    // or where the rows are the lines of addresses under their headings, side by side.
    const bool closeRowsJoin = spacing.wider >= 2 || addressesBeside(run.from, run.end, true);
    for (qsizetype k = run.from; k < run.end; ++k) {
        const bool joins = joinsRowAbove(run, spacing, rights, closeRowsJoin, k, bottom);
        bottom = std::max(bottom, bottomOf(rows_[k]));
        if (joins)
            tableRows.last().append(rows_[k]);
        else
            tableRows.append({rows_[k]});
        for (const qsizetype index : rows_[k])
            tableOf[index] = table;
    }
}

QList<qsizetype> TableFinder::find(QList<QList<QList<qsizetype>>>& tableRows,
                                   QHash<qsizetype, QList<double>>& columnEdges,
                                   QHash<qsizetype, QList<Row>>& blockRows)
{
    QList<qsizetype> tableOf(lines_.size(), -1);
    Ends ends;
    for (qsizetype r = 0; r < rows_.size();) {
        const bool resumed = r == ends.resume, belowTable = r == ends.afterTable;
        if (!resumed && !startsRun(r)) {
            ++r;
            continue;
        }
        const Run run = runFrom(r, resumed, ends);
        const bool prose = besideProse(run, ends, belowTable);
        const Spacing spacing = spacingOf(r, run.end);
        if (blocksSideBySide(run)) {
            r = readBlocks(run, tableOf, tableRows, blockRows);
            continue;
        }
        if (run.cellRows >= 2 && (run.last >= 0 || run.belowOneLine) && !prose &&
            showsRows(r, run.end, spacing) && !proseColumns(r, run.end) &&
            !(run.loose && carriedThrough(run))) {
            readRows(run, spacing, tableOf, tableRows, columnEdges);
        } else if (run.end == r + 1 && piecesOfRowsAbove(r)) {
            for (const qsizetype index : rows_[r])
                tableOf[index] = tableRows.size();
            tableRows.append({rows_[r]});
        }
        r = run.end;
    }
    return tableOf;
}

// A cell's further line after its text so far: a word broken with a hyphen at the line's end
// made whole where the line goes on in small letters, a hyphen that joins a capital or a figure
// ("USB-C") kept, and a space between words.
void appendLine(QString& cell, const QString& text)
{
    static const QString hyphens = QStringLiteral("-\u2010");
    if (cell.size() > 1 && hyphens.contains(cell.back()) && cell[cell.size() - 2].isLetter()) {
        if (!text.isEmpty() && text.front().isLower())
            cell.chop(1);
    } else if (!cell.isEmpty()) {
        cell += QLatin1Char(' ');
    }
    cell += text;
}

// A table row's text: its cells apart by tabs, and the lines of a cell that runs over several
// lines joined, a word broken at a line's end made whole.
QString rowText(const QList<Line>& lines, const QList<QList<qsizetype>>& row)
{
    const QList<qsizetype>& first = row.first();
    // Where the cells of the first lines start, each line's first cell's column, and how many
    // columns come before each line's.
    QList<double> starts, ends;
    QList<qsizetype> before;
    for (const qsizetype index : first) {
        before.append(starts.size());
        for (const QList<Word>& cell : cellsOf(lines[index])) {
            starts.append(cell.first().left);
            ends.append(cell.last().right);
        }
    }
    QStringList cells(first.size() >= 2 ? starts.size() : 1);
    for (const QList<qsizetype>& part : row) {
        for (const qsizetype index : part) {
            const Line& line = lines[index];
            const double height = line.bottom - line.top;
            // The last cell of the first line that starts left of the line, or the first cell.
            const auto after = std::upper_bound(
                first.begin(), first.end(), line.left + 0.5 * height,
                [&](double left, qsizetype index) { return left < lines[index].left; });
            const qsizetype column = std::max(qsizetype(0), (after - first.begin()) - 1);
            QList<QList<Word>> lineCells = cellsOf(line);
            if (first.size() < 2) {
                appendLine(cells[0], line.text);
                continue;
            }
            // A first line's cells go one after the other; a further line of one piece, or one
            // that starts no cell in small letters, goes after the last cell of the first line
            // that starts left of it.
            if (part == first) {
                for (qsizetype c = 0; c < lineCells.size(); ++c)
                    appendLine(cells[before[first.indexOf(index)] + c],
                               lineOf(std::move(lineCells[c])).text);
                continue;
            }
            if (lineCells.size() < 2 ||
                !std::all_of(lineCells.begin(), lineCells.end(), [](const QList<Word>& cell) {
                    return startsSmall(cell.first().text);
                })) {
                // A line set flush right carries on the cell it ends under, as a column set
                // flush right wraps with its further line starting left of its first.
                qsizetype under = -1;
                for (qsizetype c = 0; c < ends.size(); ++c) {
                    if (std::abs(ends[c] - line.right) <= 0.05 * height &&
                        (c == 0 || line.left > ends[c - 1]))
                        under = c;
                }
                const qsizetype next =
                    column + 1 < before.size() ? before[column + 1] : starts.size();
                appendLine(cells[under >= 0 ? under : next - 1], line.text);
                continue;
            }
            // A further line that poppler read across cells, each carrying its cell on in
            // small letters, goes cell by cell, to the first lines' cells that start left of
            // its own.
            for (QList<Word>& words : lineCells) {
                const double left = words.first().left + 0.5 * height;
                qsizetype at = 0;
                for (qsizetype c = 0; c < starts.size(); ++c) {
                    if (starts[c] <= left && starts[c] >= starts[at])
                        at = c;
                }
                appendLine(cells[at], lineOf(std::move(words)).text);
            }
        }
    }
    return cells.join(QLatin1Char('\t'));
}

// The text of a row whose lines stand offset: each cell's words go to the column between the
// table's edges they stand in.
QString offsetRowText(const QList<Line>& lines, const QList<QList<qsizetype>>& row,
                      const QList<double>& edges)
{
    QStringList cells(edges.size() + 1);
    for (const QList<qsizetype>& part : row) {
        for (const qsizetype index : part) {
            for (QList<Word>& words : cellsOf(lines[index])) {
                const double left = words.first().left;
                appendLine(
                    cells[std::upper_bound(edges.begin(), edges.end(), left) - edges.begin()],
                    lineOf(std::move(words)).text);
            }
        }
    }
    return cells.join(QLatin1Char('\t'));
}

} // namespace

// The page's lines in poppler's order, except that a table poppler read one column at a time
// is put back row by row where its first line comes.
QList<Row> rowsOf(const QList<Line>& lines, const QList<Gutter>& gutters, const Margins& margins,
                  double pageWidth)
{
    QList<QList<QList<qsizetype>>> tableRows;
    QHash<qsizetype, QList<double>> columnEdges;
    QHash<qsizetype, QList<Row>> blockRows;
    const QList<qsizetype> tableOf =
        TableFinder(lines, gutters, margins, pageWidth).find(tableRows, columnEdges, blockRows);
    QList<Row> rows;
    QSet<qsizetype> written;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype table = tableOf[i];
        if (table < 0) {
            rows.append(
                {lines[i].text, lines[i].top, lines[i].bottom, lines[i].bottom - lines[i].top});
            continue;
        }
        if (written.contains(table))
            continue;
        written.insert(table);
        if (const auto block = blockRows.constFind(table); block != blockRows.constEnd()) {
            rows += *block;
            continue;
        }
        for (const QList<QList<qsizetype>>& tableRow : std::as_const(tableRows)) {
            const qsizetype start = tableRow.first().first();
            if (tableOf[start] != table)
                continue;
            const auto edges = columnEdges.constFind(table);
            Row row{edges == columnEdges.constEnd() ? rowText(lines, tableRow)
                                                    : offsetRowText(lines, tableRow, *edges),
                    lines[start].top, lines[start].bottom, lines[start].bottom - lines[start].top};
            for (const QList<qsizetype>& part : tableRow) {
                for (const qsizetype index : part) {
                    row.top = std::min(row.top, lines[index].top);
                    row.bottom = std::max(row.bottom, lines[index].bottom);
                }
            }
            if (tableRow.size() == 1)
                row.height = row.bottom - row.top;
            rows.append(row);
        }
    }
    return rows;
}

} // namespace quillmere::PdfReadingOrder
