// The reading order's own header, for PdfReadingOrder's files alone.
// How a column's lines flow, which tells prose from a table's cells: prose carries its
// sentences on from line to line and ends a line short only where a sentence ends; a table's
// cells start texts of their own and end where their text ends.
#pragma once

#include "knowledge/documents/PdfLines.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillmere::PdfReadingOrder {

// Whether a line's text ends a sentence; ends in a word broken with a hyphen; starts with a
// word in small letters; starts with a figure, signed or after a currency's sign.
bool endsSentence(const QString& text);
bool endsBroken(const QString& text);
bool startsSmall(const QString& text);
bool startsWithFigure(const QString& text);
// Whether a line's text ends in a name's abbreviation; holds a figure; is a month's name; starts
// with a label and its colon; what kind of line it is, word by word; its label before its value;
// whether it is a value that stands whole in its cell; and whether lines read as the details set
// beside an address.
bool endsAbbreviation(const QString& text);
bool holdsFigure(const QString& text);
bool monthName(const QString& word);
bool startsWithLabel(const QString& text);
QString kindOf(const QString& text);
QString labelOf(const QString& text);
bool wholeValue(const QString& text);
bool readsAsDetails(const QStringList& lines);

// A column's share of one line: where it stands and how wide its first word is.
struct Piece
{
    double left, top, right, bottom, firstWord;
    // How its text starts and ends: in a small letter; with a sentence's end; with a word
    // broken by a hyphen.
    bool smallStart = false, sentenceEnd = false, brokenEnd = false;
    double height() const { return bottom - top; }
};

inline Piece pieceOf(const Word& first, const Word& last, double top, double bottom)
{
    return {first.left,
            top,
            last.right,
            bottom,
            first.right - first.left,
            startsSmall(first.text),
            endsSentence(last.text),
            endsBroken(last.text)};
}

// Some words of a line, from one to another, as tall as all of them: a line poppler read across
// two columns is as tall as both.
inline Piece pieceOf(const QList<Word>& words, qsizetype from, qsizetype to)
{
    double top = words[from].top, bottom = words[from].bottom;
    for (qsizetype k = from + 1; k <= to; ++k) {
        top = std::min(top, words[k].top);
        bottom = std::max(bottom, words[k].bottom);
    }
    return pieceOf(words[from], words[to], top, bottom);
}

// A column's lines from the top down.
inline void sortDown(QList<Piece>& pieces)
{
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.top < b.top; });
}

// The space between the lines of a paragraph: the least between two lines of a column in a
// row, of two lines or more sorted down.
inline double leadingOf(const QList<Piece>& pieces)
{
    double leading = pieces[1].top - pieces[0].bottom;
    for (qsizetype k = 1; k < pieces.size(); ++k)
        leading = std::min(leading, pieces[k].top - pieces[k - 1].bottom);
    return leading;
}

// Where the lines of a column start furthest left and end furthest right, and its tallest line.
struct Extent
{
    double left, edge, height;
};

inline Extent extentOf(const QList<Piece>& pieces)
{
    Extent extent{pieces.first().left, pieces.first().right, 0};
    for (const Piece& piece : pieces) {
        extent.left = std::min(extent.left, piece.left);
        extent.edge = std::max(extent.edge, piece.right);
        extent.height = std::max(extent.height, piece.height());
    }
    return extent;
}

// Whether a column's pieces read as prose, each by one signal: they run the column's full
// measure; carry their sentences on somewhere; run on as prose by their flow; carry their
// sentences on throughout on both sides of a gap; are set justified (flush at both edges).
bool runsFullMeasure(QList<Piece> pieces, double measure = 8);
bool carriesOn(const QList<Piece>& pieces);
bool runsOnAsProse(const QList<Piece>& pieces);
bool runsOnBothSides(const QList<Piece>& left, const QList<Piece>& right);
bool setJustified(QList<Piece> pieces);

// How a line meets the line above it in its column (the line that starts level with it close
// above, or indented as a paragraph's first line is): whether that line ended short, where this
// line's first word would have fitted after it (its text ended there); and whether this line
// carries on its sentence: the line above ended in a word broken with a hyphen, or ran to the
// column's edge without ending a sentence, and this line starts in small letters. Prose runs on
// like this from line to line; a table's cell ends where its text ends and the cell below starts a
// text of its own. A column of a few words' width says nothing of sentences: no word fits after its
// cells.
struct Join
{
    qsizetype above = -1;
    bool afterShort = false;
    bool carriesOn = false;
    // The line above ended short of a wide column's edge without ending a sentence, as a
    // table's cells of a few words do and prose's lines never do.
    bool afterPhrase = false;
    // The line above ended a sentence.
    bool afterSentence = false;
};

// The lines of a page from the top down, to find the line next above or below one in its
// column: the nearest that starts level with it, within a gap of some line heights.
class ColumnNeighbours
{
public:
    explicit ColumnNeighbours(const QList<Line>& lines)
        : lines_(lines), order_(lines.size()), position_(lines.size())
    {
        std::iota(order_.begin(), order_.end(), qsizetype(0));
        std::stable_sort(order_.begin(), order_.end(),
                         [&](qsizetype a, qsizetype b) { return lines_[a].top < lines_[b].top; });
        for (qsizetype p = 0; p < order_.size(); ++p)
            position_[order_[p]] = p;
    }

    // The page's lines from the top down.
    const QList<qsizetype>& fromTop() const { return order_; }
    qsizetype above(qsizetype index, double gap) const
    {
        const Line& line = lines_[index];
        const double slack = 0.5 * (line.bottom - line.top);
        return next(index, gap, -1, line.left - slack, line.left + slack);
    }
    qsizetype below(qsizetype index, double gap) const
    {
        const Line& line = lines_[index];
        const double slack = 0.5 * (line.bottom - line.top);
        return next(index, gap, 1, line.left - slack, line.left + slack);
    }

    // The line and those beside it, level with it or a little off.
    QList<qsizetype> level(qsizetype index) const
    {
        QList<qsizetype> found{index};
        const Line& line = lines_[index];
        const double height = line.bottom - line.top;
        const qsizetype from = position_[index];
        for (const qsizetype step : {qsizetype(-1), qsizetype(1)}) {
            for (qsizetype q = from + step;
                 q >= 0 && q < order_.size() && std::abs(q - from) <= nearby; q += step) {
                const Line& other = lines_[order_[q]];
                if (std::abs(other.top - line.top) > 2 * height)
                    break;
                if (std::min(other.bottom, line.bottom) - std::max(other.top, line.top) >
                    0.3 * height)
                    found.append(order_[q]);
            }
        }
        return found;
    }

    // Whether no other line stands beside the line, level with it or a little off.
    bool alone(qsizetype index) const { return level(index).size() == 1; }

    // The nearest line above or below the line, within a gap of some line heights, that starts
    // between two places.
    qsizetype above(qsizetype index, double gap, double from, double to) const
    {
        return next(index, gap, -1, from, to);
    }
    qsizetype below(qsizetype index, double gap, double from, double to) const
    {
        return next(index, gap, 1, from, to);
    }

private:
    qsizetype next(qsizetype index, double gap, qsizetype step, double from, double to) const
    {
        const Line& line = lines_[index];
        const double height = line.bottom - line.top;
        qsizetype best = -1;
        const qsizetype at = position_[index];
        for (qsizetype q = at + step; q >= 0 && q < order_.size() && std::abs(q - at) <= nearby;
             q += step) {
            const Line& other = lines_[order_[q]];
            if (std::abs(other.top - line.top) > (gap + 3) * height)
                break;
            const Line& upper = step < 0 ? other : line;
            const Line& lower = step < 0 ? line : other;
            if (other.left >= from && other.left <= to &&
                upper.bottom <= lower.top + 0.3 * height &&
                lower.top - upper.bottom <= gap * height &&
                (best < 0 ||
                 std::abs(other.top - line.top) < std::abs(lines_[best].top - line.top)))
                best = order_[q];
        }
        return best;
    }

    // The line next above or below stands this near in the order from top to bottom on any page
    // short of one with more columns than that: a bound for any input.
    static constexpr qsizetype nearby = 64;

    const QList<Line>& lines_;
    QList<qsizetype> order_, position_;
};

// Which of the page's lines are justified text that poppler set apart at its wide spaces.
QList<bool> spreadLines(const QList<Line>& lines, const ColumnNeighbours& neighbours);
// How each of the page's lines meets the line above it in its column.
QList<Join> joinsOf(const QList<Line>& lines, const ColumnNeighbours& neighbours);

} // namespace quillmere::PdfReadingOrder
