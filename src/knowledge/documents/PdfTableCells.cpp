// What a row's cells are and where they stand, as every step of the table finder reads them.
#include "knowledge/documents/PdfTableFinder.h"

#include <algorithm>
#include <optional>

namespace quillmere::PdfReadingOrder {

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

} // namespace quillmere::PdfReadingOrder
