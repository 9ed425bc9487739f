#pragma once

// The reading order of PDF pages as the extractor had it before tables and prose columns were
// told apart by their rows and their sentences, when a table was put back together from the
// columns poppler read wherever a column lined up with the lines beside it as cells do: kept as
// it was, so that the reading-order benchmark can hold every generated document to reading no
// worse than it did.

#include <poppler/cpp/poppler-page.h>

#include <QList>
#include <QString>

#include <algorithm>
#include <vector>

namespace quillmere::bench::cellReference {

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

// Words on one baseline.
struct Line
{
    QString text;
    double left, top, right, bottom;
    int words;
    double firstWordWidth;
    double middle() const { return (top + bottom) / 2; }
};

// Two boxes sit on one baseline when each one's middle lies within the other's height.
inline bool sameRow(double topA, double bottomA, double topB, double bottomB)
{
    const double middleA = (topA + bottomA) / 2, middleB = (topB + bottomB) / 2;
    return middleA > topB && middleA < bottomB && middleB > topA && middleB < bottomA;
}

// Words into lines: poppler sets the cells of a table row apart as separate blocks, so words
// that follow each other on one baseline, left to right, form one line whatever block they came
// from. A gap poppler saw no space in keeps the word whole; a jump to another block is a tab.
inline QList<Line> linesOf(const QList<Word>& words)
{
    QList<Line> lines;
    const Word* previous = nullptr;
    for (const Word& word : words) {
        if (word.text.isEmpty())
            continue;
        const bool continues = previous &&
                               word.left >= previous->right - 0.5 * (word.bottom - word.top) &&
                               sameRow(previous->top, previous->bottom, word.top, word.bottom);
        if (!continues) {
            lines.append({word.text, word.left, word.top, word.right, word.bottom, 1,
                          word.right - word.left});
        } else {
            Line& line = lines.last();
            if (previous->spaceAfter)
                line.text += QLatin1Char(' ');
            else if (word.left - previous->right > 0.2 * (word.bottom - word.top))
                line.text += QLatin1Char('\t');
            line.text += word.text;
            line.left = std::min(line.left, word.left);
            line.right = std::max(line.right, word.right);
            line.top = std::min(line.top, word.top);
            line.bottom = std::max(line.bottom, word.bottom);
            ++line.words;
        }
        previous = &word;
    }
    return lines;
}

// A line of the page's text; a table row gathers the lines of its cells.
struct Row
{
    QString text;
    double top, right, bottom;
    Line line;      // the line it began as
    bool continues; // that line carries on the text of the line before it
    bool tableRow;  // it gathers the lines of its cells
};

// Whether a line follows right below another, with no gap of a line between them, in the same
// size: a heading set larger says nothing of the width of the text below it.
inline bool adjoins(const Line& line, const Line& next)
{
    const double lineHeight = line.bottom - line.top, nextHeight = next.bottom - next.top;
    const double height = std::max(lineHeight, nextHeight);
    return next.middle() > line.bottom && next.top - line.bottom <= 0.8 * height &&
           std::min(lineHeight, nextHeight) > 0.8 * height;
}

// Whether the text of a line goes on in the next one, as running text does: a word is broken
// across the two, or the next line's first word would not have fitted after this one within the
// right edge that the other lines of its column reach. A line of a word or two, as cells hold,
// says nothing of how full it is, and neither does a line that reaches past all the others: the
// edge is its own.
inline bool continuesInto(const Line& line, const Line& next, double othersRight)
{
    static const QString hyphens = QStringLiteral("-\u2010");
    static const QString sentenceEnds = QStringLiteral(".!?");
    const QChar last = line.text.back();
    if (line.text.size() > 1 && hyphens.contains(last) &&
        line.text[line.text.size() - 2].isLetter())
        return true;
    const double space = 0.25 * (line.bottom - line.top);
    return line.words > 2 && !sentenceEnds.contains(last) && next.text.front().isLetter() &&
           line.right <= othersRight + 0.1 * (line.bottom - line.top) &&
           line.right + space + next.firstWordWidth > othersRight;
}

// Whether a column read after the rows from `table` on lines up with them as the cells of a
// table do. Its cells begin on the baselines where the cells beside them begin, and a cell that
// runs long leaves a hole beside it. Prose set in columns, however narrow, has no such rows: its
// text runs on from the foot of one column into the head of the next, its paragraphs begin
// beside the middle of another's, and a column whose line pitch differs sits between the other's
// baselines. Two texts that run on beside each other for lines on end are two columns of prose,
// even where their paragraphs happen to begin side by side: a cell that wraps seldom runs as long
// as the one beside it, and one-line cells of like widths only seem to run on for a line or two.
inline bool alignsAsCells(const QList<Row>& rows, qsizetype table, const QList<Line>& column,
                          const QList<bool>& continues)
{
    qsizetype agree = 0, disagree = continues[0] ? 1 : 0;
    qsizetype run = 0;
    for (qsizetype k = 0; k < column.size(); ++k) {
        const Line& line = column[k];
        bool above = false, beside = false, below = false, runsOn = false;
        for (qsizetype r = table; r < rows.size(); ++r) {
            const Row& row = rows[r];
            if (sameRow(row.top, row.bottom, line.top, line.bottom)) {
                beside = true;
                // From the third line on end that runs on beside running text.
                runsOn = k > 0 && continues[k] && row.continues;
                if (runsOn && run >= 2)
                    ++disagree;
                if ((k > 0 || row.tableRow) && !continues[k])
                    ++(row.continues ? disagree : agree);
            } else if (row.top < line.bottom && line.top < row.bottom) {
                beside = true;
                ++disagree;
            } else {
                (row.bottom <= line.top ? above : below) = true;
            }
        }
        run = runsOn ? run + 1 : 0;
        if (!beside && above && below)
            ++agree;
    }
    return agree > disagree;
}

// The page's lines in poppler's order, except that a table poppler read one column at a time
// is put back row by row. A column is taken for the next column of a table when it begins on
// the baseline of an earlier line, stands right of everything from there on, and lines up with
// it as cells do.
inline QList<Row> rowsOf(const QList<Line>& lines)
{
    QList<Row> rows;
    for (qsizetype i = 0; i < lines.size();) {
        // A column runs down the page; a line above the one before starts the next.
        qsizetype end = i + 1;
        while (end < lines.size() && lines[end].middle() > lines[end - 1].bottom)
            ++end;
        // The right edge of the rows beside, and the one the rows other than the last reach.
        qsizetype table = -1;
        double right = 0, othersRight = 0;
        for (qsizetype r = rows.size() - 1; r >= 0; --r) {
            right = std::max(right, rows[r].right);
            if (r < rows.size() - 1)
                othersRight = std::max(othersRight, rows[r].right);
            if (sameRow(rows[r].top, rows[r].bottom, lines[i].top, lines[i].bottom)) {
                table = r;
                break;
            }
        }
        // Which lines carry on the text of the line above them, within a block of lines with no
        // gap between them (a heading or a paragraph apart is not part of the column's width);
        // the first may carry on from the foot of the column before.
        QList<bool> continues(end - i);
        continues[0] = table >= 0 && continuesInto(rows.last().line, lines[i], othersRight);
        for (qsizetype block = i; block < end;) {
            qsizetype blockEnd = block + 1;
            while (blockEnd < end && adjoins(lines[blockEnd - 1], lines[blockEnd]))
                ++blockEnd;
            // The right edge of the block's lines but the widest, and of all of them.
            qsizetype widest = block;
            double secondRight = 0;
            for (qsizetype k = block + 1; k < blockEnd; ++k) {
                if (lines[k].right > lines[widest].right) {
                    secondRight = lines[widest].right;
                    widest = k;
                } else {
                    secondRight = std::max(secondRight, lines[k].right);
                }
            }
            for (qsizetype k = block + 1; k < blockEnd; ++k) {
                const double edge = k - 1 == widest ? secondRight : lines[widest].right;
                continues[k - i] = continuesInto(lines[k - 1], lines[k], edge);
            }
            block = blockEnd;
        }
        // The column ends where its cells do: the text below the table may follow on.
        qsizetype cells = i;
        while (table >= 0 && cells < end && lines[cells].left >= right)
            ++cells;
        if (table >= 0 && cells > i &&
            alignsAsCells(rows, table, lines.mid(i, cells - i), continues.mid(0, cells - i)))
            end = cells;
        else
            table = -1;
        for (qsizetype k = i; k < end; ++k) {
            const Line& line = lines[k];
            const Row own{line.text, line.top,         line.right, line.bottom,
                          line,      continues[k - i], false};
            if (table < 0) {
                rows.append(own);
                continue;
            }
            qsizetype at = table;
            while (at < rows.size() && rows[at].bottom < line.middle() &&
                   !sameRow(rows[at].top, rows[at].bottom, line.top, line.bottom))
                ++at;
            if (at < rows.size() && sameRow(rows[at].top, rows[at].bottom, line.top, line.bottom)) {
                Row& row = rows[at];
                row.text += QLatin1Char('\t') + line.text;
                row.right = std::max(row.right, line.right);
                row.top = std::min(row.top, line.top);
                row.bottom = std::max(row.bottom, line.bottom);
                row.tableRow = true;
            } else {
                rows.insert(at, own);
            }
        }
        i = end;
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
    const QList<Row> rows = rowsOf(linesOf(words));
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

} // namespace quillmere::bench::cellReference
