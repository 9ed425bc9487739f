// The reading order's own header, for PdfReadingOrder's files alone.
// Notes set in a margin beside a text: where the text runs, which margin holds notes or labels,
// and the notes poppler read with a line of the text set apart from it.
#pragma once

#include "knowledge/documents/PdfLines.h"

#include <QList>

namespace quillmere::PdfReadingOrder {

// Where a page's text runs, and whether a margin beside it holds notes, as a manual's side notes
// stand: the text's lines are those of one piece with nothing beside them, and a margin holds
// notes where every piece of a line standing wholly in it, left or right of the text, is a few
// words wide, and some stand beside a paragraph of the text that runs on past them, none beside
// cells: a table wider than the text around it has cells in the margin beside its rows.
struct Margins
{
    double left = 0, right = 0;
    bool notes[2] = {false, false};
    // A margin of narrow pieces level with the first line of every text beside them holds
    // labels, not notes.
    bool labels[2] = {false, false};

    // Which side of the text a cell stands in, if outside it: -1 left, 1 right, 0 neither.
    int side(const QList<Word>& cell) const
    {
        const double height = cell.first().bottom - cell.first().top;
        return cell.last().right < left - 0.5 * height    ? -1
               : cell.first().left > right + 0.5 * height ? 1
                                                          : 0;
    }
    // Whether a cell is a note.
    bool note(const QList<Word>& cell) const
    {
        const int where = side(cell);
        return where != 0 && notes[where > 0];
    }
    // Whether a cell is a label.
    bool label(const QList<Word>& cell) const
    {
        const int where = side(cell);
        return where != 0 && labels[where > 0];
    }
    // Whether a cell starts a line of the text, indented or not.
    bool text(const QList<Word>& cell) const
    {
        const double height = cell.first().bottom - cell.first().top;
        return cell.first().left >= left - 0.5 * height && cell.first().left <= left + 3 * height;
    }
};

// Where the page's text runs and whether its margins hold notes.
Margins marginsOf(const QList<Line>& lines);
// The page's lines with each note read before the paragraph it stands by.
QList<Line> notesSetApart(const QList<Line>& lines, const Margins& margins);

} // namespace quillmere::PdfReadingOrder
