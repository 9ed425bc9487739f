// Words into lines, for the reading order. poppler gives each word's box and whether a space
// follows it, in its own reading order, and sets the cells of a table row apart as separate
// blocks: words that follow each other on one baseline, left to right, make one line whatever
// block they came from. Within a line a gap poppler saw no space in keeps a word whole, and a
// jump to another block is a tab, which parts the line's cells; a gap wider than justified text
// spreads its words ends the line's first cell, where the line ends in its column. Lines stand
// level, as a table row's cells do, where they are set in one size with their boxes level within
// a fraction of their height, and the page's lines group into rows of level lines.
#include "knowledge/documents/PdfLines.h"

#include <numeric>

namespace quillmere::PdfReadingOrder {

// One line of words. A gap poppler saw no space in keeps the word whole; a jump to another block
// is a tab.
Line lineOf(QList<Word> words)
{
    const Word& first = words.first();
    Line line{first.text, first.left, first.top, first.right, first.bottom, {}};
    for (qsizetype k = 1; k < words.size(); ++k) {
        const Word& previous = words[k - 1];
        const Word& word = words[k];
        if (previous.spaceAfter)
            line.text += QLatin1Char(' ');
        else if (word.left - previous.right > 0.2 * (word.bottom - word.top))
            line.text += QLatin1Char('\t');
        line.text += word.text;
        line.left = std::min(line.left, word.left);
        line.right = std::max(line.right, word.right);
        line.top = std::min(line.top, word.top);
        line.bottom = std::max(line.bottom, word.bottom);
    }
    line.words = std::move(words);
    return line;
}

// Words into lines: poppler sets the cells of a table row apart as separate blocks, so words
// that follow each other on one baseline, left to right, form one line whatever block they came
// from.
QList<Line> linesOf(const QList<Word>& words)
{
    QList<QList<Word>> runs;
    const Word* previous = nullptr;
    for (const Word& word : words) {
        if (word.text.isEmpty())
            continue;
        const bool continues = previous &&
                               word.left >= previous->right - 0.5 * (word.bottom - word.top) &&
                               sameRow(previous->top, previous->bottom, word.top, word.bottom);
        if (continues)
            runs.last().append(word);
        else
            runs.append({word});
        previous = &word;
    }
    QList<Line> lines;
    for (QList<Word>& run : runs)
        lines.append(lineOf(std::move(run)));
    return lines;
}

// The lines of the page grouped into rows of lines that stand level, top to bottom; each row's
// lines left to right.
QList<QList<qsizetype>> levelRows(const QList<Line>& lines)
{
    QList<qsizetype> order(lines.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return lines[a].bottom < lines[b].bottom; });
    QList<QList<qsizetype>> rows;
    for (const qsizetype index : order) {
        if (!rows.isEmpty() && level(lines[rows.last().first()], lines[index]))
            rows.last().append(index);
        else
            rows.append(QList<qsizetype>{index});
    }
    for (QList<qsizetype>& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [&](qsizetype a, qsizetype b) { return lines[a].left < lines[b].left; });
    }
    return rows;
}

// A line's cells: its words split where lineOf sets a tab.
QList<QList<Word>> cellsOf(const Line& line)
{
    QList<QList<Word>> cells{{line.words.first()}};
    for (qsizetype k = 1; k < line.words.size(); ++k) {
        const Word& previous = line.words[k - 1];
        const Word& word = line.words[k];
        if (!previous.spaceAfter && word.left - previous.right > 0.2 * (word.bottom - word.top))
            cells.append(QList<Word>{});
        cells.last().append(word);
    }
    return cells;
}

// The last word of a line's first cell: where the line ends in its column. Justified text
// spreads its words by less than the gap between two cells.
const Word& firstCellEnd(const Line& line)
{
    for (qsizetype k = 1; k < line.words.size(); ++k) {
        const Word& previous = line.words[k - 1];
        const Word& word = line.words[k];
        if (!previous.spaceAfter && word.left - previous.right > 0.8 * (word.bottom - word.top))
            return previous;
    }
    return line.words.last();
}

} // namespace quillmere::PdfReadingOrder
