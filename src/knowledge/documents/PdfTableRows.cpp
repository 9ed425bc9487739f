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

// A sentence's end, but for a label's colon, which ends no sentence of prose.
bool endsProseSentence(const QString& text)
{
    return endsSentence(text) && !text.endsWith(QLatin1Char(':'));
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
        : lines_(lines), gutters_(gutters), margins_(margins), rows_(levelRows(lines)),
          neighbours_(lines), joins_(joinsOf(lines, neighbours_)),
          spread_(spreadLines(lines, neighbours_)), runOf_(lines.size(), -1)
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

    bool gapBetween(const QList<qsizetype>& above, const QList<qsizetype>& below) const;
    bool cells(const QList<qsizetype>& row) const;
    bool endsShort(qsizetype from, qsizetype to, qsizetype index, double left) const;
    bool wraps(qsizetype from, qsizetype to, const QList<qsizetype>& cellsRow,
               const QList<qsizetype>& above) const;
    bool proseColumns(qsizetype from, qsizetype to) const;
    bool flushBlock(qsizetype from, qsizetype to) const;
    bool sideBlocks(qsizetype from, qsizetype to, bool flush = false) const;
    bool blocks(qsizetype from, qsizetype to) const
    {
        return flushBlock(from, to) || sideBlocks(from, to);
    }
    ColumnCells columnCells(qsizetype from, qsizetype to, qsizetype column) const;
    bool continues(qsizetype from, qsizetype to, const QList<qsizetype>& cellsRow,
                   const QList<qsizetype>& above, const QList<qsizetype>& row, double rowGap) const;
    QList<double> edgesOf(const QList<qsizetype>& row) const;
    double bottomOf(const QList<qsizetype>& row) const;
    static bool withinColumn(const QList<double>& edges, const Line& line);
    bool opensRow(const QList<double>& edges, qsizetype k) const;
    bool startsRow(qsizetype k) const;
    QList<QList<Word>> cellsOrLine(qsizetype index) const;
    QList<QList<Word>> rowCellsOf(const QList<qsizetype>& row) const;
    Spacing spacingOf(qsizetype from, qsizetype to) const;
    bool showsRows(qsizetype from, qsizetype to, const Spacing& spacing);

    const QList<Line>& lines_;
    const QList<Gutter>& gutters_;
    const Margins& margins_;
    const QList<QList<qsizetype>> rows_;
    const ColumnNeighbours neighbours_;
    const QList<Join> joins_;
    const QList<bool> spread_;
    // The run of rows each line was last looked at in.
    QList<qsizetype> runOf_;
    // Where the page's text starts and ends across.
    double textLeft_ = 0, textRight_ = 0;
};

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
    const QList<QList<Word>> cells = rowCellsOf(cellsRow);
    if (gap <= 0.3 * height) {
        // The row's columns: its lines, or the cells of the one line poppler read it as.
        const bool oneLine = cellsRow.size() == 1;
        QList<QList<Word>> columns = cells;
        if (oneLine && cells.size() < 2)
            return false;
        if (!oneLine) {
            columns.clear();
            for (const qsizetype index : cellsRow)
                columns.append(lines_[index].words);
        }
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (std::abs(line.left - columns[c].first().left) > 0.15 * height ||
                (c + 1 < columns.size() && line.right >= columns[c + 1].first().left))
                continue;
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
                endsProseSentence(line.text) && !endsSentence(cells[c].last().text))
                return false;
            if (!join.afterShort ||
                (oneLine && !endsShort(from, to, row.first(), columns[c].first().left)))
                return true;
            const QList<Word>& label = columns.first();
            return c > 0 && c + 1 == columns.size() && join.above >= 0 && !join.afterSentence &&
                   label.last().right - label.first().left < 8 * height;
        }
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
            for (const QList<Word>& cell : cellsOf(lines_[other])) {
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
        for (const QList<Word>& cell : cellsOf(lines_[index])) {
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
    return spread_[index] ? QList<QList<Word>>{lines_[index].words} : cellsOf(lines_[index]);
}

// The cells of a row's lines, left to right.
QList<QList<Word>> TableFinder::rowCellsOf(const QList<qsizetype>& row) const
{
    QList<QList<Word>> cells;
    for (const qsizetype index : row)
        cells += cellsOf(lines_[index]);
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
            for (qsizetype k = starts[s] + 1; k < starts[s + 1]; ++k)
                shortCell = shortCell || !holds(k);
        }
    }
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
    const double widest = *std::max_element(spacing.gaps.begin(), spacing.gaps.end());
    const double reach = std::min(1.5, std::max(0.0, widest) / spacing.height + 0.8);
    const auto runsPast = [&](qsizetype index) {
        const Line& line = lines_[index];
        const double height = line.bottom - line.top;
        const Column& column = lineColumn(index);
        // Prose runs a wide column; a block of short lines may be narrow.
        const bool first = &column == &columns.first();
        if (!first && !wide(column))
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
        const qsizetype above = neighbours_.above(index, reach);
        if (above >= 0 && runOn(neighbours_.above(above, reach), above))
            return true;
        const qsizetype below = neighbours_.below(index, reach);
        return below >= 0 && runOn(below, neighbours_.below(below, reach));
    };
    // Labels start their values' texts, which run on past the labels' rows: labels in a margin,
    // or rows that are all a label a few words wide beside the start of its value, four or more
    // (a few notes beside one-line paragraphs may stand like two or three of them).
    bool labelled = false;
    for (qsizetype k = from; k < to && !labelled; ++k) {
        for (const qsizetype index : rows_[k])
            labelled = labelled || margins_.label(cellsOf(lines_[index]).first());
    }
    labelled = labelled || (labels >= 4 && !others);
    bool withinText = false;
    for (qsizetype k = from; k < to && !withinText; ++k) {
        for (const qsizetype index : rows_[k]) {
            withinText = withinText || (!labelled && !tableColumn && runsPast(index)) ||
                         margins_.note(cellsOf(lines_[index]).first());
        }
    }
    // Cells of a sentence or two start anew far more often than they carry on, and no line of
    // them runs on to the next without its sentence's end, as prose's lines do where the next
    // starts with a name or a noun in capitals.
    return !withinText && starts.size() >= 2 &&
           ((starts.size() >= 3 && carrying == 0) ||
            (starts.size() >= 4 && runsOnAnew == 0 && starts.size() >= 3 * carries) ||
            phrases > 0 || shortCell || spaced >= 2 || pairs >= 2);
}

// Whether lines all end on one edge and start where their text makes them, as a block set flush
// right does: two lines or more.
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
    // The column's lines end their rows, each a cell of its own.
    const auto endsRows = [&](qsizetype column) {
        for (qsizetype k = from; k < to; ++k) {
            if (rows_[k].size() >= 2 &&
                (rows_[k].size() != column + 1 || cellsOf(lines_[rows_[k][column]]).size() > 1))
                return false;
        }
        return true;
    };
    for (qsizetype column = 1; column < columns; ++column) {
        const ColumnCells cells = columnCells(from, to, column);
        if (cells.apart && cells.words() && !carriesOn(cells.pieces) && flushRight(cells.pieces) &&
            endsRows(column))
            return true;
    }
    return false;
}

// Two blocks of short lines side by side are blocks of their own, as an address and the
// statement's or invoice's details set beside it flush left (or, asked for, flush right) are: two
// lines a row, each a line of words of its own that ends no sentence (but an abbreviation), the
// right block starting well into the text's measure and far from the left one's longest line. A
// table of two columns of words has cells that run on or end sentences, or sets its second column
// closer beside its first: a label's value starts within the first third of the measure.
bool TableFinder::sideBlocks(qsizetype from, qsizetype to, bool flush) const
{
    double leftEdge = 0, rightStart = textRight_, height = 0;
    // The two blocks' lines, the left one's and the right one's, whether poppler read a row as
    // two lines or as one line of two cells.
    ColumnCells blocks[2];
    for (qsizetype k = from; k < to; ++k) {
        const QList<QList<Word>> cells = rowCellsOf(rows_[k]);
        if (cells.size() == 1)
            continue;
        if (cells.size() != 2)
            return false;
        const Line& line = lines_[rows_[k].first()];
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
    if (blocks[0].pieces.size() < 2 || rightStart - leftEdge < 10 * height ||
        rightStart - textLeft_ < 0.38 * (textRight_ - textLeft_))
        return false;
    // A company's name may end in an abbreviation's point ("Fairway S.A.", "Acme Ltd.").
    const auto abbreviation = [](const QString& text) {
        const QString word = text.section(QLatin1Char(' '), -1);
        return word.endsWith(QLatin1Char('.')) && !word.front().isLower() &&
               (word.size() <= 4 || word.chopped(1).contains(QLatin1Char('.')));
    };
    // An address's street and town may start with figures, not all its lines.
    const auto block = [&](const ColumnCells& cells) {
        if (cells.figures == cells.pieces.size() || carriesOn(cells.pieces))
            return false;
        for (qsizetype k = 0; k < cells.pieces.size(); ++k) {
            if (cells.pieces[k].sentenceEnd && !abbreviation(cells.texts[k]))
                return false;
        }
        return true;
    };
    return block(blocks[0]) && block(blocks[1]) && blocks[1].words() &&
           (!flush || flushRight(blocks[1].pieces));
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

QList<qsizetype> TableFinder::find(QList<QList<QList<qsizetype>>>& tableRows,
                                   QHash<qsizetype, QList<double>>& columnEdges,
                                   QHash<qsizetype, QList<Row>>& blockRows)
{
    QList<qsizetype> tableOf(lines_.size(), -1);
    // Where the last run ended at a block set flush right: the rows after it, which the block's
    // rows above stand beside as no prose columns do.
    qsizetype afterBlock = -1;
    // Where the rows below such a block start with lines set offset above their first row's
    // cells, as a header's cells that run over two lines stand: the next run starts there.
    qsizetype resume = -1;
    for (qsizetype r = 0; r < rows_.size();) {
        const bool resumed = r == resume;
        if (!resumed && (!cells(rows_[r]) || !startsRow(r))) {
            ++r;
            continue;
        }
        qsizetype end = r + 1, last = rows_[r].size() >= 2 ? r : -1, cellRows = resumed ? 0 : 1;
        // The last row of cells, side by side or read as one line; whether the next line of a
        // cell was found below one read as one line, with a row of cells after it, whose cells
        // then go by the edges; and where such lines start that no row has followed yet.
        qsizetype lastCells = resumed ? -1 : r, pending = -1;
        bool belowOneLine = false;
        // The gaps between the cells of the row with most cells, and whether rows of offset
        // lines were found.
        QList<double> edges = edgesOf(rows_[r]);
        bool offset = resumed;
        // The first line of the row of offset lines being read, until its cells come, and
        // whether lines stood offset before it.
        qsizetype opened = -1;
        bool offsetBefore = offset;
        // The least space between two rows of cells of the run, one right below the other.
        double rowGap = 0;
        while (end < rows_.size() && gapBetween(rows_[end - 1], rows_[end])) {
            const Line& line = lines_[rows_[end].first()];
            if (cells(rows_[end])) {
                if (cells(rows_[end - 1])) {
                    const double gap = line.top - bottomOf(rows_[end - 1]);
                    rowGap = cellRows == 1 ? gap : std::min(rowGap, gap);
                }
                const QList<double> found = edgesOf(rows_[end]);
                // A block set beside an address ends where rows of more cells start, or of
                // cells set otherwise: an invoice's number and date over its items, or a
                // statement's details over rows poppler read as one line, are no row of them.
                if ((found.size() > edges.size() ||
                     (lastCells >= 0 && rows_[end].size() != rows_[lastCells].size())) &&
                    blocks(r, end)) {
                    // The lines that open the row, reaching down into its cells' line, are
                    // its own, not the block's.
                    qsizetype first = end;
                    while (opened >= 0 && first > opened && bottomOf(rows_[first - 1]) > line.top)
                        --first;
                    if (first < end) {
                        offset = first == opened ? offsetBefore : offset;
                        end = resume = first;
                    }
                    afterBlock = end;
                    break;
                }
                opened = -1;
                if (rows_[end].size() >= 2)
                    last = end;
                lastCells = end;
                belowOneLine = belowOneLine || pending >= 0;
                pending = -1;
                ++cellRows;
                if (found.size() > edges.size())
                    edges = found;
            } else if (last >= 0 &&
                       continues(r, end, rows_[last], rows_[end - 1], rows_[end], rowGap)) {
            } else if (lastCells > last && lastCells >= 0 &&
                       continues(r, end, rows_[lastCells], rows_[end - 1], rows_[end], rowGap)) {
                pending = pending < 0 ? end : pending;
            } else if (last >= 0 && wraps(r, end, rows_[last], rows_[end - 1])) {
            } else {
                // Past a row of offset lines, the further lines of its cells.
                const bool further =
                    offset && rows_[end].size() == 1 &&
                    line.top - bottomOf(rows_[end - 1]) <= 0.3 * (line.bottom - line.top) &&
                    withinColumn(edges, line);
                if (last >= 0 && opensRow(edges, end)) {
                    if (opened < 0) {
                        opened = end;
                        offsetBefore = offset;
                    }
                    offset = true;
                } else if (!further) {
                    break;
                }
            }
            ++end;
        }
        // A row read as one line is no table's last where only lines that may be its cells'
        // further lines follow: a closing sentence set right below a table stays apart.
        if (pending >= 0)
            end = pending;
        // A run with a row of prose columns beside it is prose, whatever its other rows. The
        // lines of prose columns stand side by side; lines that overlap across are pieces of one
        // row that poppler read out of order.
        const auto sideBySide = [&](const QList<qsizetype>& row) {
            for (qsizetype k = 1; k < row.size(); ++k) {
                if (lines_[row[k]].left < lines_[row[k - 1]].right)
                    return false;
            }
            return row.size() >= 2;
        };
        const bool besideProse = (r > 0 && r != afterBlock && sideBySide(rows_[r - 1]) &&
                                  gapBetween(rows_[r - 1], rows_[r])) ||
                                 (end < rows_.size() && sideBySide(rows_[end]) &&
                                  gapBetween(rows_[end - 1], rows_[end]));
        const Spacing spacing = spacingOf(r, end);
        // Blocks side by side that poppler read as lines of two cells, an address's and its
        // details' lines joined, are parted: the left block's lines, then the right one's.
        if (cellRows >= 2 && sideBlocks(r, end, true) &&
            std::any_of(rows_.begin() + r, rows_.begin() + end, [&](const QList<qsizetype>& row) {
                return row.size() == 1 && cellsOf(lines_[row.first()]).size() == 2;
            })) {
            const qsizetype table = tableRows.size();
            tableRows.append({rows_[r]});
            QList<Row> sides[2];
            double middle = 0;
            for (qsizetype k = r; k < end && middle == 0; ++k) {
                const QList<QList<Word>> cells = rowCellsOf(rows_[k]);
                if (cells.size() == 2)
                    middle = (cells[0].last().right + cells[1].first().left) / 2;
            }
            for (qsizetype k = r; k < end; ++k) {
                const Line& line = lines_[rows_[k].first()];
                for (const QList<Word>& cell : rowCellsOf(rows_[k])) {
                    sides[cell.first().left > middle].append(
                        {lineOf(cell).text, line.top, line.bottom, line.bottom - line.top});
                }
                for (const qsizetype index : rows_[k])
                    tableOf[index] = table;
            }
            blockRows.insert(table, sides[0] + sides[1]);
            r = end;
            continue;
        }
        if (cellRows >= 2 && (last >= 0 || belowOneLine) && !besideProse &&
            showsRows(r, end, spacing) && !proseColumns(r, end)) {
            const qsizetype table = tableRows.size();
            if (offset || belowOneLine)
                columnEdges.insert(table, edges);
            double bottom = bottomOf(rows_[r]);
            for (qsizetype k = r; k < end; ++k) {
                // Lines offset within a row stand close to or across each other; rows stand
                // apart by their padding.
                const Line& first = lines_[rows_[k].first()];
                const bool joins =
                    k > r && (offset ? first.top - bottom <= 0.3 * (first.bottom - first.top)
                              : rows_[k].size() == 1 && !cells(rows_[k])
                                  ? true
                                  : spacing.wider >= 2 && !spacing.apart(k - r));
                bottom = std::max(bottom, bottomOf(rows_[k]));
                if (joins)
                    tableRows.last().append(rows_[k]);
                else
                    tableRows.append({rows_[k]});
                for (const qsizetype index : rows_[k])
                    tableOf[index] = table;
            }
        }
        r = end;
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
    QStringList cells(first.size());
    for (const QList<qsizetype>& part : row) {
        for (const qsizetype index : part) {
            const Line& line = lines[index];
            const double height = line.bottom - line.top;
            // The last cell of the first line that starts left of the line, or the first cell.
            const auto after = std::upper_bound(
                first.begin(), first.end(), line.left + 0.5 * height,
                [&](double left, qsizetype index) { return left < lines[index].left; });
            const qsizetype column = std::max(qsizetype(0), (after - first.begin()) - 1);
            appendLine(cells[column], line.text);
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
