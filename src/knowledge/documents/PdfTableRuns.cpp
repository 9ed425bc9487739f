// Where a run of rows starts and ends, and whether prose columns stand beside it or make it.
#include "knowledge/documents/PdfTableFinder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmere::PdfReadingOrder {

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

// Whether a row's cells are set apart from the rows of two cells from one row to before it, as a
// table's below an address and its details are: its first cell starts elsewhere than theirs, or
// its last cell does not stand on the edge their second cells share, the one they start on or the
// one they end on.
bool TableFinder::setApart(qsizetype from, qsizetype k) const
{
    // A right block's label and value set apart are one cell, as the blocks read them.
    const double labels = labelsBeside(from, k + 1);
    const QList<QList<Word>> cells = blockCellsOf(k, labels);
    if (cells.size() < 2)
        return false;
    const double height = lines_[rows_[k].first()].bottom - lines_[rows_[k].first()].top;
    const auto near = [&](double a, double b) { return std::abs(a - b) <= 0.5 * height; };
    QList<QList<QList<Word>>> above;
    for (qsizetype j = from; j < k; ++j) {
        QList<QList<Word>> row = blockCellsOf(j, labels);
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

} // namespace quillmere::PdfReadingOrder
