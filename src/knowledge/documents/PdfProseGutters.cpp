// The gutters between prose columns, for the reading order. poppler reads prose columns one
// after the other, mostly, but reads lines of columns set level on one baseline across the
// gutter as one line, and sets pieces of one justified line apart at its wide gaps. A gutter is
// found from a gap between two words of a line: a strip that no word crosses down the page,
// along which the next column's lines start level four times or more. The columns on both sides
// must be more than a few words wide, hold no short lines standing across each other as a
// table's cells set in the middle of their rows do, and not keep to common rows as a table's
// columns do; and the text must flow as prose: the two columns flow on independently, or their
// paragraphs break apart, or their lines end apart, or both run their full measure and run on
// as prose, or both carry their sentences on throughout. Lines read across a gutter are split
// there and put column after column; lines side by side on one baseline, with a gutter beside
// them and none between them, that a line of their column reaches across, are pieces of one
// line and are joined. A table's rows are never found across a gutter.
#include "knowledge/documents/PdfProseGutters.h"

#include "knowledge/documents/PdfColumnFlow.h"

#include <QHash>

#include <numeric>
#include <optional>

namespace quillmere::PdfReadingOrder {

namespace {

// Whether two columns flow on independently of each other, as prose columns do: somewhere both
// run on for three lines or more side by side with their lines off each other's baselines, so
// that no gap between rows runs across both. A table's cells start on a shared top line and each
// row ends together across the columns, so its rows stand apart.
bool flowIndependently(const QList<Piece>& left, const QList<Piece>& right)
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
bool breaksFallApart(QList<Piece> left, QList<Piece> right)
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
bool linesEndApart(QList<Piece> left, QList<Piece> right)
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
bool rowsEndTogether(QList<Piece> left, QList<Piece> right)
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

// No page has more gutters than this; a page made to show more keeps the ones found first.
constexpr qsizetype maximumGutters = 64;

// A gutter found again from another line lengthens the one found before.
void addGutter(QList<Gutter>& gutters, const Gutter& found)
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
                lefts.append(pieceOf(words, start, last));
            }
            // A line that starts further right than an indent belongs to a column beyond.
            if (next >= 0 && words[next].left - strip.right <= 3 * height) {
                qsizetype end = next;
                while (end + 1 < words.size() && words[end + 1].left - words[end].right < apart)
                    ++end;
                rights.append(pieceOf(words, next, end));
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
                    if (piece.left < row.left) {
                        row.firstWord = piece.firstWord;
                        row.smallStart = piece.smallStart;
                    }
                    if (piece.right > row.right) {
                        row.sentenceEnd = piece.sentenceEnd;
                        row.brokenEnd = piece.brokenEnd;
                    }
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
             !linesEndApart(lefts, rights) &&
             !(runsFullMeasure(lefts) && runsFullMeasure(rights) && runsOnAsProse(lefts) &&
               runsOnAsProse(rights)) &&
             !runsOnBothSides(lefts, rights)))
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

} // namespace

// Lines that poppler read across the gutters of prose columns, split at the gutters and read
// column after column; the page's other lines keep their order. The gutters found go to
// gutters.
QList<Line> unwoven(const QList<Line>& lines, QList<Gutter>& found)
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

// Pieces of one line of a prose column that poppler set apart at a wide gap of justified text,
// joined again: lines side by side on one baseline with a gutter beside them, none between them,
// and a line of their column near them that reaches across both. Gutters found between lines side
// by side go to gutters.
QList<Line> rejoined(const QList<Line>& lines, QList<Gutter>& gutters)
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

} // namespace quillmere::PdfReadingOrder
