// Which lines beside a table are a paragraph set beside it, not a column of its rows.
#include "knowledge/documents/PdfTableFinder.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmere::PdfReadingOrder {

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

} // namespace quillmere::PdfReadingOrder
