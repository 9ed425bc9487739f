// The reading order's own header, for PdfReadingOrder's files alone.
// Words into lines: words that follow each other on one baseline, left to right, make a line
// whatever block poppler read them in; a gap poppler saw no space in parts a line's cells.
#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>

namespace quillmere::PdfReadingOrder {

// One word as poppler reads it, in poppler's reading order (columns one after the other).
struct Word
{
    QString text;
    double left, top, right, bottom;
    bool spaceAfter;
};

// Words on one baseline, left to right.
struct Line
{
    QString text;
    double left, top, right, bottom;
    QList<Word> words;
};

// Two boxes sit on one baseline when each one's middle lies within the other's height.
inline bool sameRow(double topA, double bottomA, double topB, double bottomB)
{
    const double middleA = (topA + bottomA) / 2, middleB = (topB + bottomB) / 2;
    return middleA > topB && middleA < bottomB && middleB > topA && middleB < bottomA;
}

// Whether two lines stand on one baseline as the cells of a table row do: set in one size, their
// boxes level within a fraction of their height. Lines of prose columns that merely overlap in
// height sit a few points apart.
inline bool level(const Line& a, const Line& b)
{
    const double heightA = a.bottom - a.top, heightB = b.bottom - b.top;
    const double height = std::max(heightA, heightB);
    return std::min(heightA, heightB) > 0.7 * height &&
           std::abs(a.bottom - b.bottom) <= 0.2 * height;
}

// One line of the words, left to right.
Line lineOf(QList<Word> words);
// Poppler's words, in its reading order, into lines.
QList<Line> linesOf(const QList<Word>& words);
// The page's lines in rows of level lines, top to bottom; each row's lines left to right.
QList<QList<qsizetype>> levelRows(const QList<Line>& lines);
// A line's cells, its words split where lineOf sets a tab.
QList<QList<Word>> cellsOf(const Line& line);
// The last word of a line's first cell.
const Word& firstCellEnd(const Line& line);

} // namespace quillmere::PdfReadingOrder
