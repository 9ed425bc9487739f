// The reading order of a PDF page's text. poppler reads a page block by block: it reads the
// columns of prose one after the other, mostly, but a table one column at a time, and lines of
// columns set level on one baseline across the gutter. This decides where prose columns run and
// where a table's, a form's or a glossary's rows do, from where poppler's words stand on the page
// and from how a column's lines follow each other: prose carries its sentences on from line to
// line (a line runs to the column's edge without ending a sentence and the next goes on in small
// letters, or a word is broken with a hyphen), and ends a line short only where a sentence ends;
// a table's cells start texts of their own. It reorders only on positive evidence:
// - A gutter between prose columns is a strip no word crosses down the page, with the next
//   column's lines starting level, where the text flows as prose on both sides; lines poppler
//   read across it are split and put column after column, and pieces of one justified line
//   that poppler set apart are joined.
// - Lines level side by side with no gutter between them are written as a table's rows, one to
//   a line, cells apart by tabs and the lines of a cell that runs over several lines joined,
//   only where the rows show: a column a few words wide (codes, labels, prices, terms), cells
//   ending short of their column's edge without ending a sentence, cells that start texts of
//   their own throughout, a cell shorter than its row, or spaces running across every column.
// - Notes set in a margin beside a text are read before the paragraph they stand by, and never
//   taken for a column of cells.
// Where none of that can be told, poppler's own order is kept.
#include "knowledge/documents/PdfReadingOrder.h"

#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace quillmere::PdfReadingOrder {

namespace {

QString fromUstring(const poppler::ustring& text)
{
    const poppler::byte_array bytes = text.to_utf8();
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// The page's text as poppler reads it, line by line in reading order.
QString readingOrderText(const poppler::page& page)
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
bool sameRow(double topA, double bottomA, double topB, double bottomB)
{
    const double middleA = (topA + bottomA) / 2, middleB = (topB + bottomB) / 2;
    return middleA > topB && middleA < bottomB && middleB > topA && middleB < bottomA;
}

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

// How a line's text ends and the next one's starts, which tells whether the second carries on
// the first's sentence: a word broken at a line's end, or a line that stops short of a
// sentence's end followed by one that starts in small letters.
bool endsSentence(const QString& text)
{
    qsizetype k = text.size() - 1;
    static const QString closing = QStringLiteral("\"')]\u201d\u2019\u00bb");
    while (k > 0 && closing.contains(text[k]))
        --k;
    return k >= 0 && QStringLiteral(".!?:").contains(text[k]);
}

bool endsBroken(const QString& text)
{
    static const QString hyphens = QStringLiteral("-\u2010");
    return text.size() > 1 && hyphens.contains(text.back()) && text[text.size() - 2].isLetter();
}

// A word in small letters, such as a sentence carries on with; an address or a code is none.
bool startsSmall(const QString& text)
{
    if (text.isEmpty() || !text.front().isLower())
        return false;
    qsizetype end = text.indexOf(QLatin1Char(' '));
    if (end < 0)
        end = text.size();
    while (end > 1 && QStringLiteral(".,;:!?)\"'\u2019\u201d").contains(text[end - 1]))
        --end;
    for (qsizetype k = 0; k < end; ++k) {
        if (!text[k].isLetter() && !QStringLiteral("-\u2010'\u2019").contains(text[k]))
            return false;
    }
    return true;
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
bool level(const Line& a, const Line& b)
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
    // How its text starts and ends: in a small letter; with a sentence's end; with a word
    // broken by a hyphen.
    bool smallStart = false, sentenceEnd = false, brokenEnd = false;
    double height() const { return bottom - top; }
};

Piece pieceOf(const Word& first, const Word& last, double top, double bottom)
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
Piece pieceOf(const QList<Word>& words, qsizetype from, qsizetype to)
{
    double top = words[from].top, bottom = words[from].bottom;
    for (qsizetype k = from + 1; k <= to; ++k) {
        top = std::min(top, words[k].top);
        bottom = std::max(bottom, words[k].bottom);
    }
    return pieceOf(words[from], words[to], top, bottom);
}

// A column's lines from the top down.
void sortDown(QList<Piece>& pieces)
{
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.top < b.top; });
}

// The space between the lines of a paragraph: the least between two lines of a column in a
// row, of two lines or more sorted down.
double leadingOf(const QList<Piece>& pieces)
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

Extent extentOf(const QList<Piece>& pieces)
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
bool runsFullMeasure(QList<Piece> pieces, double measure = 8)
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

// How the lines of a column follow each other: how often a line followed closely by the next
// ends in a word broken with a hyphen, or runs to the column's edge without ending a sentence,
// and the next carries its sentence on in small letters, as prose does; and how often a line
// ends short of the edge without ending a sentence, as a table's cells of a few words do and
// prose's lines never do.
struct Flow
{
    int joints = 0, carries = 0, phrases = 0, sentences = 0;
};

Flow flowOf(QList<Piece> pieces)
{
    Flow flow;
    if (pieces.size() < 2)
        return flow;
    sortDown(pieces);
    const Extent extent = extentOf(pieces);
    const double leading = leadingOf(pieces);
    const double height = extent.height;
    flow.sentences = int(std::count_if(pieces.begin(), pieces.end(),
                                       [](const Piece& piece) { return piece.sentenceEnd; }));
    for (qsizetype k = 0; k + 1 < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        const Piece& next = pieces[k + 1];
        // Lines of a paragraph stand close; the line above may start it indented.
        if (next.top - piece.bottom > std::min(leading + 0.3 * height, 0.5 * height) ||
            piece.left < next.left - 0.5 * height || piece.left > next.left + 3 * height)
            continue;
        ++flow.joints;
        const bool full =
            piece.brokenEnd || extent.edge - piece.right <= next.firstWord + 0.4 * height;
        if (next.smallStart && (piece.brokenEnd || (full && !piece.sentenceEnd)))
            ++flow.carries;
        if (!full && !piece.sentenceEnd &&
            std::abs(next.height() - piece.height()) <= 0.05 * height)
            ++flow.phrases;
    }
    return flow;
}

// Whether the lines of a column carry each other's sentences on somewhere, as prose does. The
// cells of a table, of like widths or not, start texts of their own.
bool carriesOn(const QList<Piece>& pieces)
{
    return flowOf(pieces).carries > 0;
}

// Whether a column that runs its full measure reads as prose by its flow: its lines carry their
// sentences on somewhere, and where one ends short mid-phrase, as a heading set in the text's size
// does, a sentence ends somewhere too. Cells of like widths in small letters carry on by chance,
// and end phrases but never a sentence.
bool runsOnAsProse(const QList<Piece>& pieces)
{
    const Flow flow = flowOf(pieces);
    return flow.carries > 0 && (flow.phrases == 0 || flow.sentences > 0);
}

// Whether the text on both sides of a gap carries its sentences on from line to line, from most
// lines to the next and twice at least, to a sentence's end, and ends no line short but where a
// sentence ends, as two columns of prose do however few their lines. Cells in small letters
// carry on by chance now and then, start anew as often, and end no sentence.
bool runsOnBothSides(const QList<Piece>& left, const QList<Piece>& right)
{
    const Flow flows[2] = {flowOf(left), flowOf(right)};
    return std::all_of(std::begin(flows), std::end(flows), [](const Flow& flow) {
        return flow.carries >= 2 && 3 * flow.carries >= 2 * flow.joints && flow.phrases == 0 &&
               flow.sentences > 0;
    });
}

// Whether a few lines of a column are set justified: all but the last end on one edge, over a
// measure wider than a few words. Cells of text end where their text ends.
bool setJustified(QList<Piece> pieces)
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

// A gutter between two columns of prose: where it runs and how far down.
struct Gutter
{
    double left, right, top, bottom;
    double middle() const { return (left + right) / 2; }
};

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

// Whether a gutter runs between two lines on one baseline.
bool gutterBetween(const QList<Gutter>& gutters, const Line& a, const Line& b)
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

// Whether each line is one of justified text that poppler set apart at its wide spaces: it
// stretches every space alike, or it reaches the very edge where a line of one piece starting
// with it a few lines above or below ends. A table's cells stand apart as their widths fall, and a
// row's last cell ends where no cell of its first column does.
QList<bool> spreadLines(const QList<Line>& lines, const ColumnNeighbours& neighbours)
{
    QList<bool> spread(lines.size(), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const QList<QList<Word>> cells = cellsOf(line);
        if (cells.size() < 2)
            continue;
        const double height = line.bottom - line.top;
        double least = std::numeric_limits<double>::max(), most = 0;
        for (qsizetype k = 1; k < cells.size(); ++k) {
            const double gap = cells[k].first().left - cells[k - 1].last().right;
            least = std::min(least, gap);
            most = std::max(most, gap);
        }
        if (cells.size() >= 3 && most - least <= 0.1 * height) {
            spread[i] = true;
            continue;
        }
        // The column's lines a few up and down.
        for (const bool up : {true, false}) {
            qsizetype next = i;
            for (int step = 0; step < 4 && !spread[i]; ++step) {
                next = up ? neighbours.above(next, 0.5) : neighbours.below(next, 0.5);
                if (next < 0)
                    break;
                spread[i] = cellsOf(lines[next]).size() == 1 &&
                            std::abs(lines[next].right - line.right) <= 0.1 * height;
            }
        }
    }
    return spread;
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

QList<Join> joinsOf(const QList<Line>& lines, const ColumnNeighbours& neighbours)
{
    // Each line's line above in its column, and each column's right edge: the furthest the
    // first cell of any of its lines reaches.
    QList<qsizetype> column(lines.size(), -1);
    QList<double> edges;
    QList<Join> joins(lines.size());
    for (const qsizetype index : neighbours.fromTop()) {
        // The line above may start a paragraph indented.
        const Line& line = lines[index];
        const double height = line.bottom - line.top;
        const qsizetype above =
            neighbours.above(index, 0.5, line.left - 0.5 * height, line.left + 3 * height);
        const double right = firstCellEnd(lines[index]).right;
        joins[index].above = above;
        if (above >= 0) {
            column[index] = column[above];
            edges[column[index]] = std::max(edges[column[index]], right);
        } else {
            column[index] = edges.size();
            edges.append(right);
        }
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (joins[i].above < 0)
            continue;
        const Line& line = lines[i];
        const Line& previous = lines[joins[i].above];
        const Word& first = line.words.first();
        const double height = line.bottom - line.top;
        const double edge = edges[column[i]];
        // A line of justified text that poppler set apart at its wide spaces still reaches the
        // column's edge.
        const Word& end =
            previous.right >= edge - 0.1 * height ? previous.words.last() : firstCellEnd(previous);
        const bool broken = endsBroken(end.text);
        const bool wide = edge - line.left >= 8 * height;
        const bool sentence = endsSentence(end.text);
        joins[i].afterShort = !broken && edge - end.right > first.right - first.left + 0.4 * height;
        joins[i].afterSentence = sentence;
        joins[i].carriesOn =
            startsSmall(first.text) && (broken || (!joins[i].afterShort && wide && !sentence));
        // A heading ends short too, set in another size.
        joins[i].afterPhrase = joins[i].afterShort && wide && !sentence &&
                               std::abs(previous.bottom - previous.top - height) <= 0.05 * height;
    }
    return joins;
}

// Where a page's text runs, and whether a margin beside it holds notes, as a manual's side notes
// stand: the text's lines are those of one piece with nothing beside them, and a margin holds
// notes where every piece of a line standing wholly in it, left or right of the text, is a few
// words wide, and some stand beside a paragraph of the text that runs on past them, none beside
// cells: a table wider than the text around it has cells in the margin beside its rows.
struct Margins
{
    double left = 0, right = 0;
    bool notes[2] = {false, false};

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
    // Whether a cell starts a line of the text, indented or not.
    bool text(const QList<Word>& cell) const
    {
        const double height = cell.first().bottom - cell.first().top;
        return cell.first().left >= left - 0.5 * height && cell.first().left <= left + 3 * height;
    }
};

Margins marginsOf(const QList<Line>& lines)
{
    Margins margins;
    const ColumnNeighbours neighbours(lines);
    // The text's lines, of one piece with nothing beside them: those at least half as wide as
    // the widest, which a note in a margin is not.
    QList<qsizetype> text;
    double widest = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.right - line.left >= 8 * (line.bottom - line.top) && neighbours.alone(i) &&
            cellsOf(line).size() == 1) {
            text.append(i);
            widest = std::max(widest, line.right - line.left);
        }
    }
    double left = std::numeric_limits<double>::max(), right = std::numeric_limits<double>::lowest();
    int measured = 0;
    for (const qsizetype i : std::as_const(text)) {
        const Line& line = lines[i];
        if (line.right - line.left >= 0.5 * widest) {
            left = std::min(left, line.left);
            right = std::max(right, line.right);
            ++measured;
        }
    }
    if (measured < 2)
        return margins;
    margins.left = left;
    margins.right = right;
    // What stands in each margin, and what inside the text on each line: a line of the text
    // (one piece), or cells.
    bool narrow[2] = {true, true}, cells[2] = {false, false};
    QList<int> inside(lines.size(), 0);
    QList<bool> outside[2] = {QList<bool>(lines.size(), false), QList<bool>(lines.size(), false)};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        bool text = false;
        for (const QList<Word>& cell : cellsOf(line)) {
            const int where = margins.side(cell);
            if (where == 0) {
                ++inside[i];
                text = text || margins.text(cell);
                continue;
            }
            outside[where > 0][i] = true;
            if (cell.last().right - cell.first().left >= 12 * (line.bottom - line.top))
                narrow[where > 0] = false;
        }
        // A line of the text starts where the text starts; a count of its pieces only says it.
        if (!text)
            inside[i] = -inside[i];
    }
    bool beside[2] = {false, false};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        for (const int side : {0, 1}) {
            if (!outside[side][i])
                continue;
            // The line of the text beside the note, the same line or one level with it, is a
            // line of prose: one piece, and the measure of a few words or more.
            int pieces = 0;
            bool prose = false;
            for (const qsizetype other : neighbours.level(i)) {
                pieces += std::abs(inside[other]);
                const Line& line = lines[other];
                prose = prose || (inside[other] == 1 &&
                                  line.right - line.left >= 8 * (line.bottom - line.top));
            }
            // A note stands beside a paragraph that runs on past it, close above or below, or
            // beside a line with none in the margin beside the lines around it, where a table
            // wider than the text has a cell in the margin beside each of its rows.
            if (pieces == 1 && prose) {
                const auto marked = [&](qsizetype line) {
                    const QList<qsizetype> row = neighbours.level(line);
                    return std::any_of(row.begin(), row.end(),
                                       [&](qsizetype other) { return outside[side][other]; });
                };
                const auto bare = [&](qsizetype line) { return line >= 0 && !marked(line); };
                for (const qsizetype other : neighbours.level(i)) {
                    if (inside[other] != 1)
                        continue;
                    const double height = lines[other].bottom - lines[other].top;
                    const double from = left - 0.5 * height, to = left + 3 * height;
                    const qsizetype above = neighbours.above(other, 1.5, from, to);
                    const qsizetype below = neighbours.below(other, 1.5, from, to);
                    beside[side] = beside[side] || bare(neighbours.above(other, 0.5, from, to)) ||
                                   bare(neighbours.below(other, 0.5, from, to)) ||
                                   ((above < 0 || !marked(above)) && (below < 0 || !marked(below)));
                }
            }
            cells[side] = cells[side] || pieces > 1;
        }
    }
    for (const int side : {0, 1})
        margins.notes[side] = narrow[side] && beside[side] && !cells[side];
    return margins;
}

// Poppler reads a note and the line of text beside it as one line at times; such a line is
// split, and its note read before the paragraph it stands in, which so stays whole.
QList<Line> notesSetApart(const QList<Line>& lines, const Margins& margins)
{
    if (!margins.notes[0] && !margins.notes[1])
        return lines;
    const double right = margins.right;
    // The text's lines in their order, each with the notes to be read before it.
    QList<Line> read;
    QList<QList<Line>> notesBefore;
    for (const Line& line : lines) {
        QList<Word> body;
        QList<Line> found;
        for (const QList<Word>& cell : cellsOf(line)) {
            if (margins.note(cell))
                found.append(lineOf(cell));
            else
                body += cell;
        }
        if (found.isEmpty() || body.isEmpty() || !margins.text(body)) {
            read.append(line);
            notesBefore.append(QList<Line>{});
            continue;
        }
        Line piece = lineOf(std::move(body));
        // The paragraph's first line: back over the lines just above it in its column that run
        // on into the line below, ending no sentence short of the text's edge; no further back
        // than a long paragraph's lines, on a page of any size.
        constexpr qsizetype longest = 64;
        qsizetype start = read.size();
        for (const Line* below = &piece; start > 0 && read.size() - start < longest; --start) {
            const Line& above = read[start - 1];
            const double height = below->bottom - below->top;
            const Word& first = below->words.first();
            const bool ended = endsSentence(above.text) &&
                               right - above.right > first.right - first.left + 0.4 * height;
            if (std::abs(above.left - below->left) > 0.5 * height || below->top < above.bottom ||
                below->top - above.bottom > 0.5 * height || ended)
                break;
            below = &above;
        }
        read.append(piece);
        notesBefore.append(QList<Line>{});
        notesBefore[start] += found;
    }
    QList<Line> withNotes;
    for (qsizetype i = 0; i < read.size(); ++i)
        withNotes += notesBefore[i] + QList<Line>{read[i]};
    return withNotes;
}

// The tables of a page: runs of two rows or more, one below the other without a gap of more
// than two lines, in which lines stand level side by side with no gutter between them (or, where
// poppler read a row as one line, its cells stand apart by a wide gap), and which show
// themselves as a table's rows rather than prose columns on one baseline grid, whose text is
// left in poppler's order.
class TableFinder
{
public:
    TableFinder(const QList<Line>& lines, const QList<Gutter>& gutters, const Margins& margins)
        : lines_(lines), gutters_(gutters), margins_(margins), rows_(levelRows(lines)),
          neighbours_(lines), joins_(joinsOf(lines, neighbours_)),
          spread_(spreadLines(lines, neighbours_)), runOf_(lines.size(), -1)
    {}

    // Each line's table, or -1; the tables' rows, each the rows of lines it gathers; and the
    // edges between the columns of the tables whose rows' lines stand offset.
    QList<qsizetype> find(QList<QList<QList<qsizetype>>>& tableRows,
                          QHash<qsizetype, QList<double>>& columnEdges);

private:
    // A run's spaces between its rows: where rows stand apart by wider spaces, twice or more,
    // the rows closer than those are the further lines of cells that run over several lines.
    struct Spacing
    {
        QList<double> gaps;
        double least = std::numeric_limits<double>::max(), height = 0;
        qsizetype wider = 0;
        bool apart(qsizetype k) const { return gaps[k] > least + 0.3 * height; }
    };

    bool gapBetween(const QList<qsizetype>& above, const QList<qsizetype>& below) const;
    bool cells(const QList<qsizetype>& row) const;
    bool proseColumns(qsizetype from, qsizetype to) const;
    bool continues(const QList<qsizetype>& cellsRow, const QList<qsizetype>& above,
                   const QList<qsizetype>& row) const;
    QList<double> edgesOf(const QList<qsizetype>& row) const;
    double bottomOf(const QList<qsizetype>& row) const;
    static bool withinColumn(const QList<double>& edges, const Line& line);
    bool opensRow(const QList<double>& edges, qsizetype k) const;
    bool startsRow(qsizetype k) const;
    QList<QList<Word>> cellsOrLine(qsizetype index) const;
    Spacing spacingOf(qsizetype from, qsizetype to) const;
    bool showsRows(qsizetype from, qsizetype to, const Spacing& spacing);

    const QList<Line>& lines_;
    const QList<Gutter>& gutters_;
    const Margins& margins_;
    const QList<QList<qsizetype>> rows_;
    const ColumnNeighbours neighbours_;
    const QList<Join> joins_;
    const QList<bool> spread_;
    // The run of rows each line was last looked at in.
    QList<qsizetype> runOf_;
};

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

// Prose set in columns on one baseline grid, with no gutter found, stands level too; its
// columns run their full measure, where a table's cells end where their text ends.
bool TableFinder::proseColumns(qsizetype from, qsizetype to) const
{
    qsizetype columns = -1;
    for (qsizetype k = from; k < to; ++k) {
        if (rows_[k].size() >= 2)
            columns = columns < 0 ? rows_[k].size() : std::min(columns, rows_[k].size());
    }
    int full = 0;
    for (qsizetype column = 0; column < columns; ++column) {
        QList<Piece> pieces;
        for (qsizetype k = from; k < to; ++k) {
            if (rows_[k].size() >= 2) {
                // Where poppler read a cell with the one beside it as one line, the cell.
                const Line& line = lines_[rows_[k][column]];
                pieces.append(
                    pieceOf(line.words.first(), firstCellEnd(line), line.top, line.bottom));
            }
        }
        // One column set justified and carrying its sentences on is prose enough: cells of
        // text end where their text ends, and numbers set right start no sentence.
        if (setJustified(pieces) && carriesOn(pieces))
            return true;
        full += runsFullMeasure(pieces) && runsOnAsProse(pieces);
    }
    return full >= 2;
}

// A line alone on its row, close below the row above, within one column of the last row of
// cells side by side: the next line of a cell that runs over several lines.
bool TableFinder::continues(const QList<qsizetype>& cellsRow, const QList<qsizetype>& above,
                            const QList<qsizetype>& row) const
{
    if (row.size() != 1)
        return false;
    const Line& line = lines_[row.first()];
    const double height = line.bottom - line.top;
    // A cell's text ends where its line ends short of the column's edge.
    if (line.top - bottomOf(above) > 0.3 * height || joins_[row.first()].afterShort)
        return false;
    for (qsizetype c = 0; c < cellsRow.size(); ++c) {
        if (std::abs(line.left - lines_[cellsRow[c]].left) <= 0.5 * height &&
            (c + 1 == cellsRow.size() || line.right < lines_[cellsRow[c + 1]].left))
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
        for (const QList<Word>& cell : cellsOf(lines_[index])) {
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

// A line that stays within one column of a row of cells.
bool TableFinder::withinColumn(const QList<double>& edges, const Line& line)
{
    const auto after = std::upper_bound(edges.begin(), edges.end(), line.left);
    return after == edges.end() || line.right < *after;
}

// The first line of a row whose cells are set in its middle or at its foot, as HTML sets
// them: a cell that runs over more lines than the others starts the row alone, narrower than
// a measure of prose, its neighbours' lines stand offset from its own, and a row of cells
// side by side follows close below. Looks a few lines ahead at most.
bool TableFinder::opensRow(const QList<double>& edges, qsizetype k) const
{
    const Line& line = lines_[rows_[k].first()];
    const double height = line.bottom - line.top;
    if (edges.isEmpty() || rows_[k].size() != 1 || !withinColumn(edges, line) ||
        line.right - line.left >= 12 * height)
        return false;
    double bottom = bottomOf(rows_[k]);
    for (qsizetype j = k + 1; j < rows_.size() && j <= k + 8; ++j) {
        if (lines_[rows_[j].first()].top - bottom > 0.3 * height)
            return false;
        if (cells(rows_[j]))
            return true;
        if (rows_[j].size() >= 2 || !withinColumn(edges, lines_[rows_[j].first()]))
            return false;
        bottom = std::max(bottom, bottomOf(rows_[j]));
    }
    return false;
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
    return spread_[index] ? QList<QList<Word>>{lines_[index].words} : cellsOf(lines_[index]);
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
        // Every cell starts with a figure, as prices, amounts and dates do.
        bool figures = true;
    };
    // Where the run's cells start: a line belongs to the column that starts last at or
    // before it, or a little after, as a paragraph's first line is indented.
    const double height = lines_[rows_[from].first()].bottom - lines_[rows_[from].first()].top;
    qsizetype carries = 0, runsOnAnew = 0;
    QList<double> columnStarts;
    for (qsizetype k = from; k < to; ++k) {
        for (const qsizetype index : rows_[k]) {
            for (const QList<Word>& cell : cellsOrLine(index))
                columnStarts.append(cell.first().left);
        }
    }
    std::sort(columnStarts.begin(), columnStarts.end());
    columnStarts.erase(std::unique(columnStarts.begin(), columnStarts.end(),
                                   [&](double a, double b) { return b - a <= 0.5 * height; }),
                       columnStarts.end());
    QList<Column> columns(columnStarts.size());
    const auto columnOf = [&](double left) -> Column& {
        const auto after =
            std::upper_bound(columnStarts.begin(), columnStarts.end(), left + 3 * height);
        return columns[std::max(qsizetype(0), (after - columnStarts.begin()) - 1)];
    };
    for (qsizetype k = from; k < to; ++k) {
        for (const qsizetype index : rows_[k]) {
            const Line& line = lines_[index];
            for (const QList<Word>& cell : cellsOrLine(index)) {
                Column& column = columnOf(cell.first().left);
                ++column.cells;
                column.figures = column.figures && !cell.first().text.isEmpty() &&
                                 cell.first().text.front().isDigit();
                column.left = std::min(column.left, cell.first().left);
                column.right = std::max(column.right, cell.last().right);
                column.height = std::max(column.height, line.bottom - line.top);
            }
            if (inRun(joins_[index].above)) {
                Column& column = columnOf(line.left);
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
            const Column* column = &columnOf(lines_[index].left);
            const auto holds = [&](qsizetype k) {
                return std::any_of(rows_[k].begin(), rows_[k].end(), [&](qsizetype other) {
                    return &columnOf(lines_[other].left) == column;
                });
            };
            // A column of prose that ends leaves no gap before its next row.
            if (!holds(starts[s + 1]))
                continue;
            for (qsizetype k = starts[s] + 1; k < starts[s + 1]; ++k)
                shortCell = shortCell || !holds(k);
        }
    }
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
    // table's columns start and end with it, and stand apart from the text around it.
    const double widest = *std::max_element(spacing.gaps.begin(), spacing.gaps.end());
    const double reach = std::min(1.5, std::max(0.0, widest) / spacing.height + 0.8);
    const auto runsPast = [&](qsizetype index) {
        const Line& line = lines_[index];
        const double height = line.bottom - line.top;
        const Column& column = columnOf(line.left);
        if (!wide(column))
            return false;
        const auto within = [&](qsizetype other) {
            return other >= 0 && !inRun(other) && neighbours_.alone(other) &&
                   lines_[other].right <= column.right + 0.5 * height;
        };
        // Two lines of one text, set in one size: a heading and the line after it are none.
        const auto runOn = [&](qsizetype first, qsizetype second) {
            if (!within(first) || !within(second))
                return false;
            const double a = lines_[first].bottom - lines_[first].top;
            const double b = lines_[second].bottom - lines_[second].top;
            return std::abs(a - b) <= 0.1 * std::min(a, b);
        };
        const qsizetype above = neighbours_.above(index, reach);
        if (above >= 0 && runOn(above, neighbours_.above(above, reach)))
            return true;
        const qsizetype below = neighbours_.below(index, reach);
        return below >= 0 && runOn(below, neighbours_.below(below, reach));
    };
    bool withinText = false;
    for (qsizetype k = from; k < to && !withinText; ++k) {
        for (const qsizetype index : rows_[k]) {
            withinText =
                withinText || runsPast(index) || margins_.note(cellsOf(lines_[index]).first());
        }
    }
    // Cells of a sentence or two start anew far more often than they carry on, and no line of
    // them runs on to the next without its sentence's end, as prose's lines do where the next
    // starts with a name or a noun in capitals.
    return !withinText && starts.size() >= 2 &&
           ((starts.size() >= 3 && carrying == 0) ||
            (starts.size() >= 4 && runsOnAnew == 0 && starts.size() >= 3 * carries) ||
            phrases > 0 || shortCell || spaced >= 2);
}

QList<qsizetype> TableFinder::find(QList<QList<QList<qsizetype>>>& tableRows,
                                   QHash<qsizetype, QList<double>>& columnEdges)
{
    QList<qsizetype> tableOf(lines_.size(), -1);
    for (qsizetype r = 0; r < rows_.size();) {
        if (!cells(rows_[r]) || !startsRow(r)) {
            ++r;
            continue;
        }
        qsizetype end = r + 1, last = rows_[r].size() >= 2 ? r : -1, cellRows = 1;
        // The gaps between the cells of the row with most cells, and whether rows of offset
        // lines were found.
        QList<double> edges = edgesOf(rows_[r]);
        bool offset = false;
        while (end < rows_.size() && gapBetween(rows_[end - 1], rows_[end])) {
            const Line& line = lines_[rows_[end].first()];
            if (cells(rows_[end])) {
                if (rows_[end].size() >= 2)
                    last = end;
                ++cellRows;
                if (const QList<double> found = edgesOf(rows_[end]); found.size() > edges.size())
                    edges = found;
            } else if (last < 0 || !continues(rows_[last], rows_[end - 1], rows_[end])) {
                // Past a row of offset lines, the further lines of its cells.
                const bool further =
                    offset && rows_[end].size() == 1 &&
                    line.top - bottomOf(rows_[end - 1]) <= 0.3 * (line.bottom - line.top) &&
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
                if (lines_[row[k]].left < lines_[row[k - 1]].right)
                    return false;
            }
            return row.size() >= 2;
        };
        const bool besideProse =
            (r > 0 && sideBySide(rows_[r - 1]) && gapBetween(rows_[r - 1], rows_[r])) ||
            (end < rows_.size() && sideBySide(rows_[end]) &&
             gapBetween(rows_[end - 1], rows_[end]));
        const Spacing spacing = spacingOf(r, end);
        if (cellRows >= 2 && last >= 0 && !besideProse && showsRows(r, end, spacing) &&
            !proseColumns(r, end)) {
            const qsizetype table = tableRows.size();
            if (offset)
                columnEdges.insert(table, edges);
            double bottom = bottomOf(rows_[r]);
            for (qsizetype k = r; k < end; ++k) {
                // Lines offset within a row stand close to or across each other; rows stand
                // apart by their padding.
                const Line& first = lines_[rows_[k].first()];
                const bool joins =
                    k > r && (offset ? first.top - bottom <= 0.3 * (first.bottom - first.top)
                              : rows_[k].size() == 1 && !cells(rows_[k])
                                  ? true
                                  : spacing.wider >= 2 && !spacing.apart(k - r));
                bottom = std::max(bottom, bottomOf(rows_[k]));
                if (joins)
                    tableRows.last().append(rows_[k]);
                else
                    tableRows.append({rows_[k]});
                for (const qsizetype index : rows_[k])
                    tableOf[index] = table;
            }
        }
        r = end;
    }
    return tableOf;
}
// A table row's text: its cells apart by tabs, and the lines of a cell that runs over several
// lines joined, a word broken at a line's end made whole.
QString rowText(const QList<Line>& lines, const QList<QList<qsizetype>>& row)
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
QString offsetRowText(const QList<Line>& lines, const QList<QList<qsizetype>>& row,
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
QList<Row> rowsOf(const QList<Line>& lines, const QList<Gutter>& gutters, const Margins& margins)
{
    QList<QList<QList<qsizetype>>> tableRows;
    QHash<qsizetype, QList<double>> columnEdges;
    const QList<qsizetype> tableOf =
        TableFinder(lines, gutters, margins).find(tableRows, columnEdges);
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
bool joinsHyphenated(const Row& line, const Row& next)
{
    static const QString hyphens = QStringLiteral("-\u2010");
    const double height = std::max(line.height, next.height);
    return line.text.size() > 1 && hyphens.contains(line.text.back()) &&
           line.text[line.text.size() - 2].isLetter() && !line.text.contains(QLatin1Char('\t')) &&
           !next.text.contains(QLatin1Char('\t')) && next.top >= line.bottom - 0.5 * height &&
           next.top - line.bottom <= 0.8 * height;
}

} // namespace

// The page's text in reading order, with each table row on one line.
QString pageText(const poppler::page& page)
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
    const QList<Line> read = linesOf(words);
    const Margins margins = marginsOf(read);
    const QList<Line> lines = rejoined(unwoven(notesSetApart(read, margins), gutters), gutters);
    const QList<Row> rows = rowsOf(lines, gutters, margins);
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

} // namespace quillmere::PdfReadingOrder
