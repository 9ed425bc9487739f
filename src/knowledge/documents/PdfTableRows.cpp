// A table's rows, for the reading order. poppler reads a table one column at a time; its rows
// are put back where its first line comes, one to a line, with the cells apart by tabs and the
// lines of a cell that runs over several lines joined. Only a run of rows that shows itself as a
// table's is, and never one that something shows to be prose or blocks of their own.
#include "knowledge/documents/PdfTableRows.h"

#include "knowledge/documents/PdfTableFinder.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillmere::PdfReadingOrder {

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

// Whether a row of cells alone, right where blocks end above it, stands apart from what follows
// it by more than half a line, as a table's header over its first group's heading does: a row of
// its own, read as one line. A row with a cell's further line right below it is no whole row.
bool TableFinder::headerBelowBlocks(qsizetype r, const Ends& ends) const
{
    if (r != ends.afterBlock || rowCellsOf(rows_[r]).size() < 2)
        return false;
    const Line& line = lines_[rows_[r].first()];
    return r + 1 == rows_.size() ||
           lines_[rows_[r + 1].first()].top - bottomOf(rows_[r]) > 0.5 * (line.bottom - line.top);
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
        } else if (run.end == r + 1 && (piecesOfRowsAbove(r) || headerBelowBlocks(r, ends))) {
            for (const qsizetype index : rows_[r])
                tableOf[index] = tableRows.size();
            tableRows.append({rows_[r]});
        }
        r = run.end;
    }
    return tableOf;
}

namespace {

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
