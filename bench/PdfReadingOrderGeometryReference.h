#pragma once

// The reading order of PDF pages as the extractor had it when tables were first told from prose
// columns by how their text flows (the version before lines level side by side had to show
// their rows by text starting anew in the cells, and before notes in a margin were kept beside
// their paragraph): kept as it was, because it read business pages right that later versions
// read worse (a table with two short lines by it, a column of labels whose values wrap, an
// address beside a date block), so that the reading-order benchmark can hold invoices, quotes,
// order forms, label sheets and letters to reading no worse than it did.
//
// It decides, from where poppler's words stand on the page and never from what they say, where
// prose columns run and where a table's, a form's or a glossary's rows do. A gutter between
// prose columns is a strip no word crosses down the page, with the next column's lines starting
// level, where the text flows as prose: the columns' lines run their full measure, or their
// paragraphs break apart from each other, or their lines stand off each other's baselines; where
// both sides take spaces only together, they keep to rows, as a table's cells do. Lines poppler
// read across a gutter are split and put column after column, pieces of one justified line that
// poppler set apart are joined, and the rows of lines level side by side with no gutter between
// them are written one to a line, cells apart by tabs and the lines of a cell that runs over
// several lines joined. A column of a few words' width, such as a glossary's terms or a form's
// labels, is never taken for prose. Where none of that can be told, poppler's own order is kept.

#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

namespace quillmere::bench::geometryReference {

inline QString fromUstring(const poppler::ustring& text)
{
    const poppler::byte_array bytes = text.to_utf8();
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// The page's text as poppler reads it, line by line in reading order.
inline QString readingOrderText(const poppler::page& page)
{
    QString text =
        fromUstring(page.text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
    // Poppler ends a page's text with a form feed after the last line's break; neither is part
    // of the page.
    if (text.endsWith(QLatin1Char('\f')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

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

// One line of words. A gap poppler saw no space in keeps the word whole; a jump to another block
// is a tab.
inline Line lineOf(QList<Word> words)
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
inline QList<Line> linesOf(const QList<Word>& words)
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

// A line of the page's text; a table row gathers the lines of its cells.
struct Row
{
    QString text;
    double top, bottom;
    // The height of one of its lines: a table row whose cells run over several lines is taller.
    double height;
};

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

// A column's share of one line: where it stands and how wide its first word is.
struct Piece
{
    double left, top, right, bottom, firstWord;
    double height() const { return bottom - top; }
};

inline Piece pieceOf(const Line& line)
{
    const Word& first = line.words.first();
    return {line.left, line.top, line.right, line.bottom, first.right - first.left};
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

// Whether the lines of a column run its full measure, as prose does: a line that another line
// follows closely and unindented ends where the next line's first word would not have fitted
// after it. A column of a few words' width says nothing, since no word fits after its cells.
inline bool runsFullMeasure(QList<Piece> pieces, double measure = 8)
{
    if (pieces.size() < 4)
        return false;
    sortDown(pieces);
    const Extent extent = extentOf(pieces);
    const double left = extent.left, edge = extent.edge, height = extent.height;
    if (edge - left < measure * height)
        return false;
    const double leading = leadingOf(pieces);
    int followed = 0, full = 0, justified = 0;
    for (qsizetype k = 0; k + 1 < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        const Piece& next = pieces[k + 1];
        // A space between paragraphs, an indented first line or a heading in another size ends
        // a paragraph: its last line ends where it ends.
        if (next.top - piece.bottom > leading + 0.3 * height || next.left > left + 0.5 * height ||
            std::abs(next.height() - piece.height()) > 0.2 * height)
            continue;
        ++followed;
        full += edge - piece.right <= next.firstWord + 0.4 * height;
        justified += edge - piece.right <= 0.1 * height;
    }
    // Justified, most lines end on the edge; set ragged, nearly all end within a word of it,
    // which a few cells of like widths do by chance too.
    return (followed >= 4 && 3 * justified >= 2 * followed) ||
           (followed >= 6 && 4 * full >= 3 * followed);
}

// Whether a few lines of a column are set justified: all but the last end on one edge, over a
// measure wider than a few words. Cells of text end where their text ends.
inline bool setJustified(QList<Piece> pieces)
{
    if (pieces.size() < 3)
        return false;
    sortDown(pieces);
    const Extent extent = extentOf(pieces);
    const double left = extent.left, edge = extent.edge, height = extent.height;
    return edge - left >= 8 * height &&
           std::all_of(pieces.begin(), pieces.end() - 1,
                       [&](const Piece& piece) { return edge - piece.right <= 0.1 * height; });
}

// Whether two columns flow on independently of each other, as prose columns do: somewhere both
// run on for three lines or more side by side with their lines off each other's baselines, so
// that no gap between rows runs across both. A table's cells start on a shared top line and each
// row ends together across the columns, so its rows stand apart.
inline bool flowIndependently(const QList<Piece>& left, const QList<Piece>& right)
{
    struct Side
    {
        const Piece* piece;
        bool left;
    };
    QList<Side> all;
    for (const Piece& piece : left)
        all.append({&piece, true});
    for (const Piece& piece : right)
        all.append({&piece, false});
    std::stable_sort(all.begin(), all.end(),
                     [](const Side& a, const Side& b) { return a.piece->top < b.piece->top; });
    qsizetype start = 0;
    double bottom = 0;
    for (qsizetype k = 0; k <= all.size(); ++k) {
        if (k < all.size() && k > start &&
            all[k].piece->top < bottom - 0.05 * all[k].piece->height()) {
            bottom = std::max(bottom, all[k].piece->bottom);
            continue;
        }
        // The band of lines from start to k has ended: no line reaches over the gap below it.
        int lefts = 0, rights = 0;
        bool offset = false;
        for (qsizetype a = start; a < k; ++a) {
            (all[a].left ? lefts : rights) += 1;
            if (a > start && all[a].left != all[a - 1].left) {
                const Piece& above = *all[a - 1].piece;
                const Piece& piece = *all[a].piece;
                offset = offset || std::abs(above.bottom - piece.bottom) >
                                       0.2 * std::max(above.height(), piece.height());
            }
        }
        if (lefts >= 3 && rights >= 3 && offset)
            return true;
        if (k < all.size()) {
            start = k;
            bottom = all[k].piece->bottom;
        }
    }
    return false;
}

// Whether the paragraphs of two columns break apart from each other, as prose columns' do: a
// paragraph or a heading of one column starts after a space beside a line of the other that runs
// on from the line above it to the line below it, and twice. A table's row ends together across the
// columns, and the next starts on a shared top line.
inline bool breaksFallApart(QList<Piece> left, QList<Piece> right)
{
    struct Flow
    {
        QList<Piece> pieces;
        QList<bool> afterSpace, runsOn;
    };
    const auto flowOf = [](QList<Piece> pieces) {
        sortDown(pieces);
        Flow flow{pieces, QList<bool>(pieces.size(), false), QList<bool>(pieces.size(), false)};
        if (pieces.size() < 3)
            return flow;
        const double leading = leadingOf(pieces);
        QList<bool> closeAbove(pieces.size(), false);
        for (qsizetype k = 1; k < pieces.size(); ++k) {
            const double gap = pieces[k].top - pieces[k - 1].bottom;
            const bool close = gap <= leading + 0.3 * pieces[k].height();
            closeAbove[k] = close;
            flow.afterSpace[k] = !close;
        }
        for (qsizetype k = 1; k + 1 < pieces.size(); ++k)
            flow.runsOn[k] = closeAbove[k] && closeAbove[k + 1];
        return flow;
    };
    const Flow flows[2] = {flowOf(std::move(left)), flowOf(std::move(right))};
    int apart = 0;
    for (int side = 0; side < 2; ++side) {
        const Flow& starts = flows[side];
        const Flow& beside = flows[1 - side];
        qsizetype from = 0;
        for (qsizetype k = 0; k + 1 < starts.pieces.size(); ++k) {
            // A paragraph's first line after a space, with its second line close below it, or
            // a heading after a space, set in another size than the line after it.
            const bool heading =
                std::abs(starts.pieces[k].height() - starts.pieces[k + 1].height()) >
                0.05 * starts.pieces[k + 1].height();
            if (!starts.afterSpace[k] || (starts.afterSpace[k + 1] && !heading))
                continue;
            const Piece& start = starts.pieces[k];
            while (from < beside.pieces.size() && beside.pieces[from].bottom <= start.top)
                ++from;
            for (qsizetype b = from;
                 b < beside.pieces.size() && beside.pieces[b].top < start.bottom; ++b) {
                if (beside.runsOn[b]) {
                    ++apart;
                    break;
                }
            }
        }
    }
    return apart >= 2;
}

// Whether the lines of two columns set on one baseline grid end apart from each other, as
// prose columns' do: a line of one column ends short, where the next line's first word would
// have fitted after it (a paragraph's end), beside a line of the other that runs the full width
// of a prose measure on to the line below, on both sides, and at least twice as often as both
// end short together. A table's row ends together across its columns: where a cell's text ends
// and the next row starts on the line below, the cell beside ends there too.
inline bool linesEndApart(QList<Piece> left, QList<Piece> right)
{
    struct Flow
    {
        QList<Piece> pieces;
        // Whether each line is followed closely by the next, unindented; whether it ends short
        // of the column's edge by more than the next line's first word; whether it runs the
        // column's full width.
        QList<bool> followed, endsShort, full, endsEarly;
    };
    const auto flowOf = [](QList<Piece> pieces) {
        sortDown(pieces);
        const qsizetype count = pieces.size();
        Flow flow{pieces, QList<bool>(count, false), QList<bool>(count, false),
                  QList<bool>(count, false), QList<bool>(count, false)};
        if (count < 3)
            return flow;
        const double leading = leadingOf(pieces);
        const Extent extent = extentOf(pieces);
        const double start = extent.left, edge = extent.edge;
        for (qsizetype k = 0; k + 1 < count; ++k) {
            const Piece& piece = pieces[k];
            const Piece& next = pieces[k + 1];
            const double height = piece.height();
            flow.followed[k] = next.top - piece.bottom <= leading + 0.3 * height &&
                               std::abs(next.height() - height) <= 0.05 * height &&
                               next.left <= start + 0.5 * height;
            flow.endsShort[k] = edge - piece.right > next.firstWord + 0.4 * height;
            // A paragraph's last line mostly stops well before the edge; cells of like widths
            // end near each other.
            flow.endsEarly[k] = flow.endsShort[k] && edge - piece.right > (edge - start) / 3;
            flow.full[k] = !flow.endsShort[k] && piece.left <= start + 0.5 * height &&
                           piece.right - piece.left >= 8 * height;
        }
        return flow;
    };
    const auto levelWith = [](const Piece& a, const Piece& b) {
        return std::abs(a.bottom - b.bottom) <= 0.2 * std::max(a.height(), b.height());
    };
    const Flow flows[2] = {flowOf(std::move(left)), flowOf(std::move(right))};
    int apart[2] = {0, 0}, together = 0;
    for (int side = 0; side < 2; ++side) {
        const Flow& ends = flows[side];
        const Flow& beside = flows[1 - side];
        qsizetype from = 0;
        for (qsizetype k = 0; k + 1 < ends.pieces.size(); ++k) {
            if (!ends.followed[k] || !ends.endsShort[k])
                continue;
            const Piece& end = ends.pieces[k];
            while (from < beside.pieces.size() && beside.pieces[from].bottom < end.top)
                ++from;
            // The line beside, level with the short one and followed closely by a line level
            // with the next one.
            if (from + 1 >= beside.pieces.size() || !levelWith(beside.pieces[from], end) ||
                !beside.followed[from] || !levelWith(beside.pieces[from + 1], ends.pieces[k + 1]))
                continue;
            if (beside.full[from] && ends.endsEarly[k])
                ++apart[side];
            else if (beside.endsShort[from])
                ++together;
        }
    }
    // Each column runs its full measure on most of its lines, as prose does between its
    // paragraphs' ends; a table's cells end where their text ends.
    const auto runsFull = [](const Flow& flow) {
        int followed = 0, full = 0;
        for (qsizetype k = 0; k < flow.pieces.size(); ++k) {
            followed += flow.followed[k];
            full += flow.followed[k] && flow.full[k];
        }
        return full >= 3 && 2 * full > followed;
    };
    return apart[0] >= 1 && apart[1] >= 1 && apart[0] + apart[1] >= 3 &&
           2 * together <= apart[0] + apart[1] && runsFull(flows[0]) && runsFull(flows[1]);
}

// Whether two columns keep to common rows, as a table's do: each of them takes a space before a
// new line only where the other takes it too, so that the space runs across both, and so at
// least twice each. Prose columns take a space before a paragraph or a heading where the column
// beside runs on.
inline bool rowsEndTogether(QList<Piece> left, QList<Piece> right)
{
    struct Space
    {
        double above, below;
    };
    // Each side's spaces between lines wider than those between the lines of a paragraph.
    const auto spacesOf = [](QList<Piece>& pieces) {
        sortDown(pieces);
        QList<Space> spaces;
        if (pieces.size() < 3)
            return spaces;
        const double leading = leadingOf(pieces);
        for (qsizetype k = 1; k < pieces.size(); ++k) {
            if (pieces[k].top - pieces[k - 1].bottom > leading + 0.3 * pieces[k].height())
                spaces.append({pieces[k - 1].bottom, pieces[k].top});
        }
        return spaces;
    };
    const QList<Space> spaces[2] = {spacesOf(left), spacesOf(right)};
    const QList<Piece>* pieces[2] = {&left, &right};
    for (int s = 0; s < 2; ++s) {
        if (spaces[s].size() < 2)
            return false;
        const QList<Piece>& beside = *pieces[1 - s];
        const QList<Space>& besideSpaces = spaces[1 - s];
        qsizetype from = 0, space = 0;
        for (const Space& gap : spaces[s]) {
            while (from < beside.size() && beside[from].bottom <= gap.above)
                ++from;
            while (space < besideSpaces.size() && besideSpaces[space].below <= gap.above)
                ++space;
            // A line beside stands in the space, and no space beside meets it: the column beside
            // runs on.
            const double slack = 0.1 * beside.value(from, Piece{}).height();
            const bool standing = from < beside.size() && beside[from].top < gap.below - slack &&
                                  beside[from].bottom > gap.above + slack;
            const bool meets = space < besideSpaces.size() && besideSpaces[space].above < gap.below;
            if (standing && !meets)
                return false;
        }
    }
    return true;
}

// A gutter between two columns of prose: where it runs and how far down.
struct Gutter
{
    double left, right, top, bottom;
    double middle() const { return (left + right) / 2; }
};

// No page has more gutters than this; a page made to show more keeps the ones found first.
inline constexpr qsizetype maximumGutters = 64;

// A gutter found again from another line lengthens the one found before.
inline void addGutter(QList<Gutter>& gutters, const Gutter& found)
{
    for (Gutter& gutter : gutters) {
        if (found.left < gutter.right && found.right > gutter.left && found.top <= gutter.bottom &&
            found.bottom >= gutter.top) {
            gutter.top = std::min(gutter.top, found.top);
            gutter.bottom = std::max(gutter.bottom, found.bottom);
            return;
        }
    }
    if (gutters.size() < maximumGutters)
        gutters.append(found);
}

// Finds the gutters between columns of prose in the gaps of a page's lines. A gutter is a strip
// that no word sets foot in from line to line down the page, where the lines to its right start
// level with each other and the text on both sides flows as prose. Justified text leaves gaps as
// wide between its words, but the lines above and below fill them, and the words after them
// start anywhere; the columns of a table start level too, but they keep to its rows.
class GutterFinder
{
public:
    explicit GutterFinder(const QList<Line>& lines) : lines_(lines), order_(lines.size())
    {
        std::iota(order_.begin(), order_.end(), qsizetype(0));
        std::stable_sort(order_.begin(), order_.end(),
                         [&](qsizetype a, qsizetype b) { return lines_[a].top < lines_[b].top; });
    }

    // The gutter in the gap between two words on the line, or nothing. Words of columns set
    // side by side stand a little apart in height, so a line poppler read across them is
    // taller than its words: the words tell the size of the text.
    std::optional<Gutter> find(const Line& line, const Word& before, const Word& after)
    {
        const double left = before.right, right = after.left;
        const double height = std::min(before.bottom - before.top, after.bottom - after.top);
        if (!(height > 0) || right - left < 0.5 * height)
            return std::nullopt;
        // The next column starts where the gap ends, or, where poppler read on past a column
        // into the one after, where the gap begins.
        if (auto gutter = search(line, left, right, height, Edge::right))
            return gutter;
        return search(line, left, right, height, Edge::left);
    }

    // Whether two lines side by side on one baseline are pieces of one line of a column: a line
    // of the text around, within the same run of a gutter, reaches from the start of the first
    // to the end of the second.
    bool spanned(const Line& a, const Line& b, const Gutter& gutter)
    {
        const double height = a.bottom - a.top;
        const auto start =
            std::lower_bound(order_.begin(), order_.end(), a.top - 8 * height,
                             [&](qsizetype index, double top) { return lines_[index].top < top; });
        for (auto k = start; k != order_.end() && k - start < 2 * reach; ++k) {
            if (++work_ > maximumWork)
                return false;
            const Line& other = lines_[*k];
            if (other.top > a.bottom + 8 * height)
                break;
            const double otherHeight = other.bottom - other.top;
            if (&other == &a || &other == &b || otherHeight < 0.7 * height ||
                otherHeight > 1.3 * height || other.top < gutter.top ||
                other.bottom > gutter.bottom)
                continue;
            if (other.left <= a.left + 0.5 * height && other.right >= b.right - 0.5 * height)
                return true;
        }
        return false;
    }

private:
    // Which edge of the gap the strip keeps as it narrows: the start of the next column.
    enum class Edge { left, right };

    std::optional<Gutter> search(const Line& line, double left, double right, double height,
                                 Edge edge)
    {
        if (work_ > maximumWork)
            return std::nullopt;
        const double narrowest = 0.5 * height;
        Strip strip{left, right, line.top, line.bottom, {}};
        const auto start =
            std::lower_bound(order_.begin(), order_.end(), line.top,
                             [&](qsizetype index, double top) { return lines_[index].top < top; });
        const qsizetype from = start - order_.begin();
        // Down the page from the line, then up from it, until a line crosses the strip or
        // the text breaks off.
        for (qsizetype k = from; k < order_.size() && k < from + reach; ++k) {
            const Line& other = lines_[order_[k]];
            if (other.top > strip.bottom + 2 * height || !narrow(strip, other, narrowest, edge))
                break;
        }
        for (qsizetype k = from - 1; k >= 0 && k >= from - reach; --k) {
            const Line& other = lines_[order_[k]];
            if (other.bottom < strip.top - 2 * height || !narrow(strip, other, narrowest, edge))
                break;
        }
        int level = 0;
        // Each line's share of the columns on either side: its words that run up to the strip,
        // up to a gap as wide as the strip (the next gutter along).
        const double apart = std::max(0.8 * (strip.right - strip.left), 0.5 * height);
        QList<Piece> lefts, rights;
        for (const Line* other : std::as_const(strip.lines)) {
            const QList<Word>& words = other->words;
            work_ += words.size();
            const Word* first = nullptr;
            qsizetype last = -1, next = -1;
            for (qsizetype k = 0; k < words.size(); ++k) {
                const Word& word = words[k];
                if (word.left >= strip.right && (!first || word.left < first->left))
                    first = &word;
                // The edges of a column waver by a hair into the strip.
                const double middle = (word.left + word.right) / 2;
                if (middle < strip.left)
                    last = k;
                else if (middle > strip.right && next < 0)
                    next = k;
            }
            // A heading or a title set in another size says nothing of the columns.
            if (first && std::abs(first->left - strip.right) <= 0.05 * height &&
                std::abs((first->bottom - first->top) - height) < 0.3 * height)
                ++level;
            if (last >= 0) {
                qsizetype start = last;
                while (start > 0 && words[start].left - words[start - 1].right < apart)
                    --start;
                lefts.append({words[start].left, other->top, words[last].right, other->bottom,
                              words[start].right - words[start].left});
            }
            // A line that starts further right than an indent belongs to a column beyond.
            if (next >= 0 && words[next].left - strip.right <= 3 * height) {
                qsizetype end = next;
                while (end + 1 < words.size() && words[end + 1].left - words[end].right < apart)
                    ++end;
                rights.append({words[next].left, other->top, words[end].right, other->bottom,
                               words[next].right - words[next].left});
            }
        }
        // Lines side by side on one row, such as the pieces of a justified line that poppler set
        // apart, make one line of the column.
        const auto rowsOf = [](QList<Piece>& pieces) {
            std::stable_sort(pieces.begin(), pieces.end(),
                             [](const Piece& a, const Piece& b) { return a.top < b.top; });
            QList<Piece> kept;
            for (const Piece& piece : std::as_const(pieces)) {
                if (!kept.isEmpty() &&
                    sameRow(kept.last().top, kept.last().bottom, piece.top, piece.bottom)) {
                    Piece& row = kept.last();
                    if (piece.left < row.left)
                        row.firstWord = piece.firstWord;
                    row.left = std::min(row.left, piece.left);
                    row.right = std::max(row.right, piece.right);
                    row.top = std::min(row.top, piece.top);
                    row.bottom = std::max(row.bottom, piece.bottom);
                    continue;
                }
                kept.append(piece);
            }
            pieces = kept;
        };
        rowsOf(lefts);
        rowsOf(rights);
        // The gaps of justified text line up by chance over two or three lines, but their far
        // sides do not start level four times. The columns of a table start level too, but they
        // keep to its rows, where prose runs on down its columns past the rows beside.
        if (level < 4)
            return std::nullopt;
        // A column of a few words' width, such as a glossary's terms or a form's labels, is no
        // column of prose.
        const auto wide = [&](const QList<Piece>& pieces) {
            double left = strip.left, right = strip.left;
            for (const Piece& piece : pieces) {
                left = std::min(left, piece.left);
                right = std::max(right, piece.right);
            }
            return !pieces.isEmpty() && right - left >= 8 * height;
        };
        // Short lines that start on a column's edge and stand across each other, twice, are the
        // lines of a table's cells set in the middle of their rows beside a cell that runs over
        // more lines. Lines of prose never stand across each other but where poppler set pieces
        // of them apart, which start anywhere, or read them across columns, which makes them
        // taller than their words.
        const auto across = [&](const QList<Piece>& pieces) {
            const auto onEdge = [&](const Piece& piece) {
                return std::count_if(pieces.begin(), pieces.end(),
                                     [&](const Piece& other) {
                                         return std::abs(other.left - piece.left) <= 0.1 * height;
                                     }) >= 3 &&
                       piece.right - piece.left < 8 * height &&
                       std::abs(piece.height() - height) < 0.3 * height;
            };
            int count = 0;
            for (qsizetype k = 1; k < pieces.size() && count < 2; ++k) {
                count += pieces[k].top < pieces[k - 1].bottom - 0.3 * height && onEdge(pieces[k]) &&
                         onEdge(pieces[k - 1]);
            }
            return count >= 2;
        };
        if (!wide(lefts) || !wide(rights) || across(lefts) || across(rights) ||
            rowsEndTogether(lefts, rights) ||
            (!flowIndependently(lefts, rights) && !breaksFallApart(lefts, rights) &&
             !linesEndApart(lefts, rights) && !(runsFullMeasure(lefts) && runsFullMeasure(rights))))
            return std::nullopt;
        return Gutter{strip.left, strip.right, strip.top, strip.bottom};
    }

    // No gutter search looks further than this many lines either way, and the searches of one
    // page visit no more words than this in all, so a page of any size costs at most this much.
    static constexpr qsizetype reach = 80;
    static constexpr qsizetype maximumWork = 4'000'000;

    struct Strip
    {
        double left, right, top, bottom;
        QList<const Line*> lines;
    };

    // Whether the strip runs on past the line: it keeps the part at its edge that none of the
    // line's words stand in, if that is wide enough.
    bool narrow(Strip& strip, const Line& line, double narrowest, Edge edge)
    {
        work_ += line.words.size();
        double left = strip.left, right = strip.right;
        // The edges of a justified column waver by a hair from line to line.
        const double slack = 0.1 * narrowest;
        for (const Word& word : line.words) {
            if (word.right > left + slack && word.left < right - slack) {
                if (edge == Edge::right)
                    left = word.right;
                else
                    right = word.left;
            }
        }
        if (right - left < narrowest)
            return false;
        strip.left = left;
        strip.right = right;
        strip.top = std::min(strip.top, line.top);
        strip.bottom = std::max(strip.bottom, line.bottom);
        strip.lines.append(&line);
        return true;
    }

    const QList<Line>& lines_;
    QList<qsizetype> order_;
    qsizetype work_ = 0;
};

// Lines that poppler read across the gutters of prose columns, split at the gutters and read
// column after column; the page's other lines keep their order. The gutters found go to
// gutters.
inline QList<Line> unwoven(const QList<Line>& lines, QList<Gutter>& found)
{
    GutterFinder finder(lines);
    QList<Line> pieces;
    QList<double> gutters;
    qsizetype first = -1, last = -1;
    for (const Line& line : lines) {
        const QList<Word>& words = line.words;
        const qsizetype begin = pieces.size();
        qsizetype start = 0;
        for (qsizetype k = 1; k < words.size(); ++k) {
            if (const auto gutter = finder.find(line, words[k - 1], words[k])) {
                pieces.append(lineOf(words.mid(start, k - start)));
                gutters.append(gutter->middle());
                addGutter(found, *gutter);
                start = k;
            }
        }
        if (start == 0) {
            pieces.append(line);
            continue;
        }
        pieces.append(lineOf(words.mid(start)));
        if (first < 0)
            first = begin;
        last = pieces.size();
    }
    if (first < 0)
        return lines;
    // The lines next to the split ones that stand within a gutter's run belong to the columns
    // too, such as a column's last line that poppler read after the lines split beside it.
    const auto besideGutter = [&](const Line& piece) {
        const double slack = 0.1 * (piece.bottom - piece.top);
        return std::any_of(found.begin(), found.end(), [&](const Gutter& gutter) {
            return piece.top >= gutter.top - slack && piece.bottom <= gutter.bottom + slack;
        });
    };
    while (last < pieces.size() && besideGutter(pieces[last]))
        ++last;
    while (first > 0 && besideGutter(pieces[first - 1]))
        --first;
    // A piece's column: how many of the splits lie left of it.
    std::sort(gutters.begin(), gutters.end());
    const auto column = [&](const Line& piece) {
        return std::lower_bound(gutters.begin(), gutters.end(), piece.left) - gutters.begin();
    };
    std::stable_sort(pieces.begin() + first, pieces.begin() + last,
                     [&](const Line& a, const Line& b) { return column(a) < column(b); });
    return pieces;
}

// The lines of the page grouped into rows of lines that stand level, top to bottom; each row's
// lines left to right.
inline QList<QList<qsizetype>> levelRows(const QList<Line>& lines)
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

// Whether a gutter runs between two lines on one baseline.
inline bool gutterBetween(const QList<Gutter>& gutters, const Line& a, const Line& b)
{
    return std::any_of(gutters.begin(), gutters.end(), [&](const Gutter& gutter) {
        return gutter.top <= a.bottom && gutter.bottom >= a.top && gutter.middle() > a.right &&
               gutter.middle() < b.left;
    });
}

// Pieces of one line of a prose column that poppler set apart at a wide gap of justified text,
// joined again: lines side by side on one baseline with a gutter beside them, none between them,
// and a line of their column near them that reaches across both. Gutters found between lines side
// by side go to gutters.
inline QList<Line> rejoined(const QList<Line>& lines, QList<Gutter>& gutters)
{
    // Lines on one row stand this near each other in the order from top to bottom.
    constexpr qsizetype nearby = 16;
    GutterFinder finder(lines);
    // Each line with the nearest line to its right on its row, level with it or not: columns
    // whose paragraphs are spaced apart drift off one baseline grid.
    QList<qsizetype> order(lines.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return lines[a].top < lines[b].top; });
    for (qsizetype p = 0; p < order.size(); ++p) {
        const Line& a = lines[order[p]];
        const Word& last = a.words.last();
        const Line* nearest = nullptr;
        for (qsizetype q = std::max(qsizetype(0), p - nearby); q < order.size() && q <= p + nearby;
             ++q) {
            const Line& b = lines[order[q]];
            const Word& first = b.words.first();
            if (first.left >= last.right &&
                sameRow(last.top, last.bottom, first.top, first.bottom) &&
                (!nearest || b.left < nearest->left))
                nearest = &b;
        }
        if (!nearest || gutterBetween(gutters, a, *nearest))
            continue;
        if (const auto gutter = finder.find(a, last, nearest->words.first()))
            addGutter(gutters, *gutter);
    }
    if (gutters.isEmpty())
        return lines;
    const QList<QList<qsizetype>> rows = levelRows(lines);
    const auto inColumn = [&](const Line& a, const Line& b) {
        return b.left >= a.right && !gutterBetween(gutters, a, b) &&
               std::any_of(gutters.begin(), gutters.end(), [&](const Gutter& gutter) {
                   return gutter.top <= a.bottom && gutter.bottom >= a.top &&
                          (gutter.middle() < a.left || gutter.middle() > b.right) &&
                          finder.spanned(a, b, gutter);
               });
    };
    // Each line's place in the page's order: the first of the pieces it joins, or -1 for a
    // piece joined to an earlier one.
    QList<qsizetype> joinedTo(lines.size());
    std::iota(joinedTo.begin(), joinedTo.end(), qsizetype(0));
    QHash<qsizetype, QList<qsizetype>> groups;
    for (const QList<qsizetype>& row : rows) {
        qsizetype start = 0;
        for (qsizetype k = 1; k <= row.size(); ++k) {
            if (k < row.size() && inColumn(lines[row[k - 1]], lines[row[k]]))
                continue;
            if (k - start >= 2) {
                const QList<qsizetype> group = row.mid(start, k - start);
                const qsizetype first = *std::min_element(group.begin(), group.end());
                for (const qsizetype index : group)
                    joinedTo[index] = index == first ? first : -1;
                groups.insert(first, group);
            }
            start = k;
        }
    }
    if (groups.isEmpty())
        return lines;
    QList<Line> joined;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (joinedTo[i] < 0)
            continue;
        const auto group = groups.constFind(i);
        if (group == groups.constEnd()) {
            joined.append(lines[i]);
            continue;
        }
        QList<Word> words;
        for (const qsizetype index : *group)
            words += lines[index].words;
        joined.append(lineOf(std::move(words)));
    }
    return joined;
}

// A line's cells: its words split where lineOf sets a tab.
inline QList<QList<Word>> cellsOf(const Line& line)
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

// The tables of a page: runs of two rows or more, one below the other without a gap of more
// than two lines, in which lines stand level side by side with no gutter between them (or, where
// poppler read a row as one line, its cells stand apart by a wide gap). Prose set in columns on
// one baseline grid stands level too, but its columns run their full measure; its text is left in
// poppler's order. Each line's table, or -1.
inline QList<qsizetype> tablesOf(const QList<Line>& lines, const QList<Gutter>& gutters,
                                 QList<QList<QList<qsizetype>>>& tableRows,
                                 QHash<qsizetype, QList<double>>& columnEdges)
{
    QList<qsizetype> tableOf(lines.size(), -1);
    const QList<QList<qsizetype>> rows = levelRows(lines);
    const auto gapBetween = [&](const QList<qsizetype>& above, const QList<qsizetype>& below) {
        const Line& a = lines[above.first()];
        const Line& b = lines[below.first()];
        return b.top - a.bottom <= 2 * std::max(a.bottom - a.top, b.bottom - b.top);
    };
    // Lines that overlap across are no cells side by side.
    const auto cells = [&](const QList<qsizetype>& row) {
        for (qsizetype k = 1; k < row.size(); ++k) {
            if (lines[row[k]].left < lines[row[k - 1]].right ||
                gutterBetween(gutters, lines[row[k - 1]], lines[row[k]]))
                return false;
        }
        if (row.size() >= 2)
            return true;
        // A row poppler read as one line holds its cells apart by a gap wider than a space, but
        // so does justified prose between its columns' gutters.
        const Line& line = lines[row.first()];
        if (std::any_of(gutters.begin(), gutters.end(), [&](const Gutter& gutter) {
                return gutter.top <= line.bottom && gutter.bottom >= line.top;
            }))
            return false;
        const QList<Word>& words = line.words;
        for (qsizetype k = 1; k < words.size(); ++k) {
            if (words[k].left - words[k - 1].right >= 1.5 * (words[k].bottom - words[k].top))
                return true;
        }
        return false;
    };
    // Prose set in columns on one baseline grid, with no gutter found, stands level too; its
    // columns run their full measure, where a table's cells end where their text ends.
    const auto proseColumns = [&](qsizetype from, qsizetype to) {
        qsizetype columns = -1;
        for (qsizetype k = from; k < to; ++k) {
            if (rows[k].size() >= 2)
                columns = columns < 0 ? rows[k].size() : std::min(columns, rows[k].size());
        }
        int full = 0;
        for (qsizetype column = 0; column < columns; ++column) {
            QList<Piece> pieces;
            for (qsizetype k = from; k < to; ++k) {
                if (rows[k].size() >= 2)
                    pieces.append(pieceOf(lines[rows[k][column]]));
            }
            // One column set justified is prose enough: cells of text end where their text ends.
            if (setJustified(pieces))
                return true;
            full += runsFullMeasure(pieces);
        }
        return full >= 2;
    };
    // A line alone on its row, close below the row above, within one column of the last row of
    // cells side by side: the next line of a cell that runs over several lines.
    const auto continues = [&](const QList<qsizetype>& cellsRow, const QList<qsizetype>& above,
                               const QList<qsizetype>& row) {
        if (row.size() != 1)
            return false;
        const Line& line = lines[row.first()];
        const double height = line.bottom - line.top;
        double bottom = lines[above.first()].bottom;
        for (const qsizetype index : above)
            bottom = std::max(bottom, lines[index].bottom);
        if (line.top - bottom > 0.3 * height)
            return false;
        for (qsizetype c = 0; c < cellsRow.size(); ++c) {
            if (std::abs(line.left - lines[cellsRow[c]].left) <= 0.5 * height &&
                (c + 1 == cellsRow.size() || line.right < lines[cellsRow[c + 1]].left))
                return true;
        }
        return false;
    };
    // Where the cells of a row stand apart, the middles of the gaps between them.
    const auto edgesOf = [&](const QList<qsizetype>& row) {
        QList<double> edges;
        std::optional<double> right;
        for (const qsizetype index : row) {
            for (const QList<Word>& cell : cellsOf(lines[index])) {
                if (right)
                    edges.append((*right + cell.first().left) / 2);
                right = cell.last().right;
            }
        }
        return edges;
    };
    const auto bottomOf = [&](const QList<qsizetype>& row) {
        double bottom = lines[row.first()].bottom;
        for (const qsizetype index : row)
            bottom = std::max(bottom, lines[index].bottom);
        return bottom;
    };
    // A line that stays within one column of a row of cells.
    const auto withinColumn = [&](const QList<double>& edges, const Line& line) {
        const auto after = std::upper_bound(edges.begin(), edges.end(), line.left);
        return after == edges.end() || line.right < *after;
    };
    // The first line of a row whose cells are set in its middle or at its foot, as HTML sets
    // them: a cell that runs over more lines than the others starts the row alone, narrower than
    // a measure of prose, its neighbours' lines stand offset from its own, and a row of cells
    // side by side follows close below. Looks a few lines ahead at most.
    const auto opensRow = [&](const QList<double>& edges, qsizetype k) {
        const Line& line = lines[rows[k].first()];
        const double height = line.bottom - line.top;
        if (edges.isEmpty() || rows[k].size() != 1 || !withinColumn(edges, line) ||
            line.right - line.left >= 12 * height)
            return false;
        double bottom = bottomOf(rows[k]);
        for (qsizetype j = k + 1; j < rows.size() && j <= k + 8; ++j) {
            if (lines[rows[j].first()].top - bottom > 0.3 * height)
                return false;
            if (cells(rows[j]))
                return true;
            if (rows[j].size() >= 2 || !withinColumn(edges, lines[rows[j].first()]))
                return false;
            bottom = std::max(bottom, bottomOf(rows[j]));
        }
        return false;
    };
    for (qsizetype r = 0; r < rows.size();) {
        if (!cells(rows[r])) {
            ++r;
            continue;
        }
        qsizetype end = r + 1, last = rows[r].size() >= 2 ? r : -1, cellRows = 1;
        // The gaps between the cells of the row with most cells, and whether rows of offset
        // lines were found.
        QList<double> edges = edgesOf(rows[r]);
        bool offset = false;
        while (end < rows.size() && gapBetween(rows[end - 1], rows[end])) {
            const Line& line = lines[rows[end].first()];
            if (cells(rows[end])) {
                if (rows[end].size() >= 2)
                    last = end;
                ++cellRows;
                if (const QList<double> found = edgesOf(rows[end]); found.size() > edges.size())
                    edges = found;
            } else if (last < 0 || !continues(rows[last], rows[end - 1], rows[end])) {
                // Past a row of offset lines, the further lines of its cells.
                const bool further =
                    offset && rows[end].size() == 1 &&
                    line.top - bottomOf(rows[end - 1]) <= 0.3 * (line.bottom - line.top) &&
                    withinColumn(edges, line);
                if (last >= 0 && opensRow(edges, end))
                    offset = true;
                else if (!further)
                    break;
            }
            ++end;
        }
        // A run with a row of prose columns beside it is prose, whatever its other rows. The
        // lines of prose columns stand side by side; lines that overlap across are pieces of one
        // row that poppler read out of order.
        const auto sideBySide = [&](const QList<qsizetype>& row) {
            for (qsizetype k = 1; k < row.size(); ++k) {
                if (lines[row[k]].left < lines[row[k - 1]].right)
                    return false;
            }
            return row.size() >= 2;
        };
        const bool besideProse =
            (r > 0 && sideBySide(rows[r - 1]) && gapBetween(rows[r - 1], rows[r])) ||
            (end < rows.size() && sideBySide(rows[end]) && gapBetween(rows[end - 1], rows[end]));
        if (cellRows >= 2 && last >= 0 && !besideProse && !proseColumns(r, end)) {
            // Where rows stand apart by wider spaces, twice or more, the rows closer than those
            // are the further lines of cells that run over several lines: one row of the table.
            QList<double> gaps(end - r, 0);
            double least = std::numeric_limits<double>::max();
            for (qsizetype k = r + 1; k < end; ++k) {
                gaps[k - r] = lines[rows[k].first()].top - lines[rows[k - 1].first()].bottom;
                least = std::min(least, gaps[k - r]);
            }
            const double height = lines[rows[r].first()].bottom - lines[rows[r].first()].top;
            const auto apart = [&](qsizetype k) { return gaps[k - r] > least + 0.3 * height; };
            qsizetype wider = 0;
            for (qsizetype k = r + 1; k < end; ++k)
                wider += apart(k);
            const qsizetype table = tableRows.size();
            if (offset)
                columnEdges.insert(table, edges);
            double bottom = bottomOf(rows[r]);
            for (qsizetype k = r; k < end; ++k) {
                // Lines offset within a row stand close to or across each other; rows stand
                // apart by their padding.
                const Line& first = lines[rows[k].first()];
                const bool joins =
                    k > r && (offset ? first.top - bottom <= 0.3 * (first.bottom - first.top)
                              : rows[k].size() == 1 && !cells(rows[k]) ? true
                                                                       : wider >= 2 && !apart(k));
                bottom = std::max(bottom, bottomOf(rows[k]));
                if (joins)
                    tableRows.last().append(rows[k]);
                else
                    tableRows.append({rows[k]});
                for (const qsizetype index : rows[k])
                    tableOf[index] = table;
            }
        }
        r = end;
    }
    return tableOf;
}

// A table row's text: its cells apart by tabs, and the lines of a cell that runs over several
// lines joined, a word broken at a line's end made whole.
inline QString rowText(const QList<Line>& lines, const QList<QList<qsizetype>>& row)
{
    const QList<qsizetype>& first = row.first();
    QStringList cells(first.size());
    for (const QList<qsizetype>& part : row) {
        for (const qsizetype index : part) {
            const Line& line = lines[index];
            const double height = line.bottom - line.top;
            // The last cell of the first line that starts left of the line, or the first cell.
            const auto after = std::upper_bound(
                first.begin(), first.end(), line.left + 0.5 * height,
                [&](double left, qsizetype index) { return left < lines[index].left; });
            const qsizetype column = std::max(qsizetype(0), (after - first.begin()) - 1);
            QString& cell = cells[column];
            static const QString hyphens = QStringLiteral("-\u2010");
            if (cell.size() > 1 && hyphens.contains(cell.back()) &&
                cell[cell.size() - 2].isLetter())
                cell.chop(1);
            else if (!cell.isEmpty())
                cell += QLatin1Char(' ');
            cell += line.text;
        }
    }
    return cells.join(QLatin1Char('\t'));
}

// The text of a row whose lines stand offset: each cell's words go to the column between the
// table's edges they stand in.
inline QString offsetRowText(const QList<Line>& lines, const QList<QList<qsizetype>>& row,
                             const QList<double>& edges)
{
    QStringList cells(edges.size() + 1);
    static const QString hyphens = QStringLiteral("-\u2010");
    for (const QList<qsizetype>& part : row) {
        for (const qsizetype index : part) {
            for (QList<Word>& words : cellsOf(lines[index])) {
                const double left = words.first().left;
                QString& cell =
                    cells[std::upper_bound(edges.begin(), edges.end(), left) - edges.begin()];
                if (cell.size() > 1 && hyphens.contains(cell.back()) &&
                    cell[cell.size() - 2].isLetter())
                    cell.chop(1);
                else if (!cell.isEmpty())
                    cell += QLatin1Char(' ');
                cell += lineOf(std::move(words)).text;
            }
        }
    }
    return cells.join(QLatin1Char('\t'));
}

// The page's lines in poppler's order, except that a table poppler read one column at a time
// is put back row by row where its first line comes.
inline QList<Row> rowsOf(const QList<Line>& lines, const QList<Gutter>& gutters)
{
    QList<QList<QList<qsizetype>>> tableRows;
    QHash<qsizetype, QList<double>> columnEdges;
    const QList<qsizetype> tableOf = tablesOf(lines, gutters, tableRows, columnEdges);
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

// A word broken at the end of a line is read whole, as poppler reads it in its own text: the
// hyphen goes, and the line runs on.
inline bool joinsHyphenated(const Row& line, const Row& next)
{
    static const QString hyphens = QStringLiteral("-\u2010");
    const double height = std::max(line.height, next.height);
    return line.text.size() > 1 && hyphens.contains(line.text.back()) &&
           line.text[line.text.size() - 2].isLetter() && !line.text.contains(QLatin1Char('\t')) &&
           !next.text.contains(QLatin1Char('\t')) && next.top >= line.bottom - 0.5 * height &&
           next.top - line.bottom <= 0.8 * height;
}

// The page's text in reading order, with each table row on one line.
inline QString pageText(const poppler::page& page)
{
    const std::vector<poppler::text_box> boxes = page.text_list();
    // Words set at an angle have no baseline to group by; poppler's own order serves them.
    for (const poppler::text_box& box : boxes) {
        if (box.rotation() != 0)
            return readingOrderText(page);
    }
    QList<Word> words;
    for (const poppler::text_box& box : boxes) {
        const poppler::rectf r = box.bbox();
        words.append({fromUstring(box.text()), r.left(), r.top(), r.right(), r.bottom(),
                      box.has_space_after()});
    }
    QList<Gutter> gutters;
    const QList<Line> lines = rejoined(unwoven(linesOf(words), gutters), gutters);
    const QList<Row> rows = rowsOf(lines, gutters);
    QString text;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0 && joinsHyphenated(rows[i - 1], rows[i])) {
            text.chop(1);
        } else if (i > 0) {
            // A gap of a line or more between two lines sets a paragraph apart.
            const Row& before = rows[i - 1];
            const double height = std::max(before.height, rows[i].height);
            text += rows[i].top - before.bottom > 0.8 * height ? QStringLiteral("\n\n")
                                                               : QStringLiteral("\n");
        }
        text += rows[i].text;
    }
    return text;
}

} // namespace quillmere::bench::geometryReference
