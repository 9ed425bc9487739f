// The table finder's own header, for its files alone: which of a page's lines are a table's rows.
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
#pragma once

#include "knowledge/documents/PdfColumnFlow.h"
#include "knowledge/documents/PdfLines.h"
#include "knowledge/documents/PdfMarginNotes.h"
#include "knowledge/documents/PdfProseGutters.h"
#include "knowledge/documents/PdfTableRows.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace quillmere::PdfReadingOrder {

// The most rows an address and the details beside it take: a bound on the search for them.
constexpr qsizetype addressRows = 12;

// A sentence's end, but for a label's colon, which ends no sentence of prose.
inline bool endsProseSentence(const QString& text)
{
    return endsSentence(text) && !text.endsWith(QLatin1Char(':'));
}

// Whether lines all end on one edge and start where their text makes them, as a column or a block
// set flush right does: two lines or more.
inline bool flushRight(const QList<Piece>& pieces)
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

// The fewest lines side by side of the rows that have two or more, or -1.
inline qsizetype columnsOf(const QList<QList<qsizetype>>& rows, qsizetype from, qsizetype to)
{
    qsizetype columns = -1;
    for (qsizetype k = from; k < to; ++k) {
        if (rows[k].size() >= 2)
            columns = columns < 0 ? rows[k].size() : std::min(columns, rows[k].size());
    }
    return columns;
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
    bool headerBelowBlocks(qsizetype r, const Ends& ends) const;
    qsizetype readBlocks(const Run& run, QList<qsizetype>& tableOf,
                         QList<QList<QList<qsizetype>>>& tableRows,
                         QHash<qsizetype, QList<Row>>& blockRows) const;
    bool carriedRow(qsizetype from, qsizetype k) const;
    bool carriedThrough(const Run& run) const;
    static bool fillsColumns(const Run& run, const QList<QList<Word>>& rowCells);
    bool besideAddress(const Run& run, const Spacing& spacing, qsizetype k) const;
    QList<double> columnWidths(const Run& run) const;
    bool belowRoom(const Run& run, const QList<double>& widths, qsizetype k) const;
    bool valuesApart(const Run& run, qsizetype k) const;
    bool startsAnew(const Run& run, const Spacing& spacing, const QList<double>& widths,
                    qsizetype k) const;
    bool keepsColumns(qsizetype k) const;
    bool underCells(const Run& run, qsizetype k, const QList<QList<Word>>& rowCells) const;
    bool unfinished(const Run& run, qsizetype k) const;
    bool carriedOn(const Run& run, const Spacing& spacing, qsizetype k) const;
    bool joinsRowAbove(const Run& run, const Spacing& spacing, const QList<double>& widths,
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
    double labelsBeside(qsizetype from, qsizetype to) const;
    QList<QList<Word>> blockCellsOf(qsizetype k, double labels) const;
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

} // namespace quillmere::PdfReadingOrder
