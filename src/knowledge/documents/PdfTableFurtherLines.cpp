// How a row's further lines join it, where its cells' texts run on below their first lines.
#include "knowledge/documents/PdfTableFinder.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace quillmere::PdfReadingOrder {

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

// How wide each of a run's columns is: its widest cell, however the column sets its cells, and
// where it stands further from the next column than a table's padding, the space beyond, as a
// table set wide leaves its cells room that a column set to its cells' width does not.
QList<double> TableFinder::columnWidths(const Run& run) const
{
    const qsizetype columns = run.edges.size() + 1;
    QList<double> widths(columns, 0.0), lefts(columns, std::numeric_limits<double>::max()),
        rights(columns, std::numeric_limits<double>::lowest()), heights(columns, 0.0);
    for (qsizetype k = run.from; k < run.end; ++k) {
        for (const QList<Word>& cell : rowCellsOf(rows_[k])) {
            const qsizetype column = columnAt(run.edges, cell.first().left);
            widths[column] = std::max(widths[column], cell.last().right - cell.first().left);
            lefts[column] = std::min(lefts[column], cell.first().left);
            rights[column] = std::max(rights[column], cell.last().right);
            heights[column] = std::max(heights[column], cell.first().bottom - cell.first().top);
        }
    }
    for (qsizetype c = 0; c + 1 < columns; ++c) {
        if (heights[c] > 0 && heights[c + 1] > 0)
            widths[c] += std::max(0.0, lefts[c + 1] - rights[c] - 2 * heights[c]);
    }
    return widths;
}

// Whether a cell of a row stands below a cell of its column that ended with room left for its
// first word, the column as wide as columnWidths says, whether set left, right or centred: a cell
// wraps onto its next line only where its next word would not fit, so a line that could have
// run on where the line above ended starts a text of its own.
bool TableFinder::belowRoom(const Run& run, const QList<double>& widths, qsizetype k) const
{
    const QList<QList<Word>> upper = rowCellsOf(rows_[k - 1]);
    for (const QList<Word>& cell : rowCellsOf(rows_[k])) {
        const qsizetype column = columnAt(run.edges, cell.first().left);
        const double height = cell.first().bottom - cell.first().top;
        const double word = cell.first().right - cell.first().left;
        for (const QList<Word>& above : upper) {
            if (columnAt(run.edges, above.first().left) == column &&
                widths[column] - (above.last().right - above.first().left) > word + 0.4 * height)
                return true;
        }
    }
    return false;
}

// Whether a row and the one above it each hold a value that stands whole in one column of the
// run, a figure, an amount, a date or a code: none of those wraps into a cell of several values.
bool TableFinder::valuesApart(const Run& run, qsizetype k) const
{
    const QList<QList<Word>> upper = rowCellsOf(rows_[k - 1]);
    for (const QList<Word>& cell : rowCellsOf(rows_[k])) {
        if (!wholeValue(lineOf(cell).text))
            continue;
        const qsizetype column = columnAt(run.edges, cell.first().left);
        for (const QList<Word>& above : upper) {
            if (columnAt(run.edges, above.first().left) == column && wholeValue(lineOf(above).text))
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
// and wrapped: the row's lines are further lines, as close as the spacing sets them, unless a
// column holds a whole value on both lines (valuesApart).
bool TableFinder::startsAnew(const Run& run, const Spacing& spacing, const QList<double>& widths,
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
           (belowRoom(run, widths, k) || valuesApart(run, k));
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
bool TableFinder::joinsRowAbove(const Run& run, const Spacing& spacing, const QList<double>& widths,
                                bool closeRowsJoin, qsizetype k, double bottom) const
{
    const Line& first = lines_[rows_[k].first()];
    return k > run.from &&
           (run.offset ? first.top - bottom <= 0.3 * (first.bottom - first.top)
            : (rows_[k].size() == 1 && !cells(rows_[k])) || carriedOn(run, spacing, k)
                ? true
                : closeRowsJoin && !spacing.apart(k - run.from) &&
                      !startsAnew(run, spacing, widths, k));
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
    const QList<double> widths = columnWidths(run);
    // Rows set close are one row's lines only where wider spaces part the rows, twice or more,
    // or where the rows are the lines of addresses under their headings, side by side.
    const bool closeRowsJoin = spacing.wider >= 2 || addressesBeside(run.from, run.end, true);
    for (qsizetype k = run.from; k < run.end; ++k) {
        const bool joins = joinsRowAbove(run, spacing, widths, closeRowsJoin, k, bottom);
        bottom = std::max(bottom, bottomOf(rows_[k]));
        if (joins)
            tableRows.last().append(rows_[k]);
        else
            tableRows.append({rows_[k]});
        for (const qsizetype index : rows_[k])
            tableOf[index] = table;
    }
}

} // namespace quillmere::PdfReadingOrder
