#pragma once

// The reading order of PDF pages as the extractor had it when prose columns were found by their
// gutters and a table's rows by lines that stand level without a sentence among them (the
// version before rows were told from prose by how their text flows): kept as it was, so that the
// reading-order benchmark can hold every generated document to reading no worse than it did,
// and time the extractor against it on dense pages.
//
// It decides, from poppler's word boxes alone, where prose columns run (gutters: strips no word
// crosses down the page, with the next column's lines starting level and sentences on both
// sides), splits the lines poppler read across a gutter and puts them column after column, joins
// the pieces of one justified line that poppler set apart, and writes the rows of a table (lines
// level side by side, without sentences) one to a line. Where none of that can be told,
// poppler's own order is kept.

#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

namespace quillmere::bench::sentenceReference {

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

// Whether a line reads as running text rather than as a cell: a word broken at its end, or a
// sentence that ends before its end or at it. Cells of a word or a few hold no sentence.
inline bool readsAsProse(const QString& text)
{
    static const QRegularExpression prose(
        QStringLiteral("\\p{L}[-\u2010]$|\\p{L}[.!?]\\s+\\S|\\p{L}[.!?]$"));
    return text.contains(prose);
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
// level with each other and both sides hold sentences. Justified text leaves gaps as wide between
// its words, but the lines above and below fill them, and the words after them start anywhere;
// the columns of a table start level too, but their cells hold no sentences.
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
        bool proseLeft = false, proseRight = false;
        for (const Line* other : std::as_const(strip.lines)) {
            work_ += other->words.size();
            QString leftText, rightText;
            const Word* first = nullptr;
            for (const Word& word : other->words) {
                if (word.right <= strip.left) {
                    leftText += word.text + QLatin1Char(' ');
                } else if (word.left >= strip.right) {
                    if (!first || word.left < first->left)
                        first = &word;
                    rightText += word.text + QLatin1Char(' ');
                }
            }
            // A heading or a title set in another size says nothing of the columns.
            if (first && std::abs(first->left - strip.right) <= 0.05 * height &&
                std::abs((first->bottom - first->top) - height) < 0.3 * height)
                ++level;
            proseLeft = proseLeft || readsAsProse(leftText.trimmed());
            proseRight = proseRight || readsAsProse(rightText.trimmed());
        }
        // The gaps of justified text line up by chance over two or three lines, but their far
        // sides do not start level four times.
        if (level < 4 || !proseLeft || !proseRight)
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

// The tables of a page: runs of two rows or more, one below the other without a gap of more
// than two lines, in which two lines or more stand level side by side and none reads as running
// text. Prose set in columns on one baseline grid stands level too, but its lines hold sentences;
// where they hold none, the text is left in poppler's order. Each line's table, or -1.
inline QList<qsizetype> tablesOf(const QList<Line>& lines, const QList<Gutter>& gutters,
                                 QList<QList<qsizetype>>& tableRows)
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
        return row.size() >= 2 && std::none_of(row.begin(), row.end(), [&](qsizetype index) {
                   return readsAsProse(lines[index].text);
               });
    };
    for (qsizetype r = 0; r < rows.size();) {
        if (!cells(rows[r])) {
            ++r;
            continue;
        }
        qsizetype end = r + 1;
        while (end < rows.size() && cells(rows[end]) && gapBetween(rows[end - 1], rows[end]))
            ++end;
        // A run with a row that holds sentences beside it is prose, whatever its other rows.
        const bool besideProse =
            (r > 0 && rows[r - 1].size() >= 2 && gapBetween(rows[r - 1], rows[r])) ||
            (end < rows.size() && rows[end].size() >= 2 && gapBetween(rows[end - 1], rows[end]));
        if (end - r >= 2 && !besideProse) {
            const qsizetype table = tableRows.size();
            for (qsizetype k = r; k < end; ++k) {
                tableRows.append(rows[k]);
                for (const qsizetype index : rows[k])
                    tableOf[index] = table;
            }
        }
        r = end;
    }
    return tableOf;
}

// The page's lines in poppler's order, except that a table poppler read one column at a time
// is put back row by row where its first line comes.
inline QList<Row> rowsOf(const QList<Line>& lines, const QList<Gutter>& gutters)
{
    QList<QList<qsizetype>> tableRows;
    const QList<qsizetype> tableOf = tablesOf(lines, gutters, tableRows);
    QList<Row> rows;
    QSet<qsizetype> written;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype table = tableOf[i];
        if (table < 0) {
            rows.append({lines[i].text, lines[i].top, lines[i].bottom});
            continue;
        }
        if (written.contains(table))
            continue;
        written.insert(table);
        for (const QList<qsizetype>& tableRow : std::as_const(tableRows)) {
            if (tableOf[tableRow.first()] != table)
                continue;
            Row row{QString(), lines[tableRow.first()].top, lines[tableRow.first()].bottom};
            for (const qsizetype index : tableRow) {
                if (!row.text.isEmpty())
                    row.text += QLatin1Char('\t');
                row.text += lines[index].text;
                row.top = std::min(row.top, lines[index].top);
                row.bottom = std::max(row.bottom, lines[index].bottom);
            }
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
    const double height = std::max(line.bottom - line.top, next.bottom - next.top);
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
            const double height =
                std::max(before.bottom - before.top, rows[i].bottom - rows[i].top);
            text += rows[i].top - before.bottom > 0.8 * height ? QStringLiteral("\n\n")
                                                               : QStringLiteral("\n");
        }
        text += rows[i].text;
    }
    return text;
}

} // namespace quillmere::bench::sentenceReference
