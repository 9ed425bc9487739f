// Notes set in a margin beside a text, as a manual's side notes stand, for the reading order.
// The text's measure is told by its lines of one piece with nothing beside them, at least half
// as wide as the widest of them. A margin holds notes where every piece of a line standing
// wholly in it is a few words wide, some of them stand beside a paragraph of the text that runs
// on past them, and none stands beside cells: a table wider than the text around it has cells in
// the margin beside its rows, and a table set beside a paragraph two cells side by side in it.
// What takes the notes away again, sitting beside what makes them: a margin whose pieces mostly
// start with a figure holds a table's figure columns, level with its rows; and one whose pieces
// stand level with the first line of every paragraph of the text holds labels, as a data
// sheet's or a résumé's do, whose rows are a table's (labels()).
// Poppler reads a note and the line of text beside it as one line at times; such a line is
// split, and the note read before the paragraph it stands by, which so stays whole. A run of
// level lines with a note among them is never taken for a table's rows.
#include "knowledge/documents/PdfMarginNotes.h"

#include "knowledge/documents/PdfColumnFlow.h"

#include <limits>
#include <optional>

namespace quillmere::PdfReadingOrder {

namespace {

// The words of a line that stand within the text, left of its margins' pieces.
QList<Word> bodyOf(const Line& line, const Margins& margins)
{
    QList<Word> body;
    for (const QList<Word>& cell : cellsOf(line)) {
        if (margins.side(cell) == 0)
            body += cell;
    }
    return body;
}

// Whether the pieces in one margin are a column of labels, as a data sheet's or a résumé's
// are: at least two, each level with a line of the text that starts a text of its own, and one
// beside every paragraph of the text. Notes in a margin stand beside some paragraphs of a text
// and pass others by, and beside a line in the middle of a paragraph. A label's value may run
// over several lines, hold a list's items each on a line of its own, or a few sentences, one
// of which may end where its line does.
bool labels(const QList<Line>& lines, const ColumnNeighbours& neighbours, const Margins& margins,
            const QList<int>& inside, int side)
{
    // The text's lines from the top down, by their words within the text: a line with a label
    // beside it starts where the label does.
    struct Body
    {
        qsizetype line;
        QList<Word> words;
    };
    QList<Body> body;
    QList<qsizetype> at(lines.size(), -1);
    for (const qsizetype index : neighbours.fromTop()) {
        if (inside[index] != 1)
            continue;
        QList<Word> words = bodyOf(lines[index], margins);
        if (words.isEmpty() || !margins.text(words))
            continue;
        at[index] = body.size();
        body.append({index, std::move(words)});
    }
    // The space between two lines of a paragraph: the least between two lines of the text.
    const auto gapAbove = [&](qsizetype k) {
        return body[k].words.first().top - body[k - 1].words.last().bottom;
    };
    double leading = std::numeric_limits<double>::max();
    for (qsizetype k = 1; k < body.size(); ++k) {
        if (gapAbove(k) >= 0)
            leading = std::min(leading, gapAbove(k));
    }
    // Whether a line of the text starts a paragraph by its layout: first, after a space or
    // indented.
    const auto setApart = [&](qsizetype k) {
        const Word& first = body[k].words.first();
        const double height = first.bottom - first.top;
        return k == 0 || gapAbove(k) > leading + 0.3 * height ||
               first.left > body[k - 1].words.first().left + 0.5 * height;
    };
    // Whether a line of the text carries on the sentence of the line above it, as a line in the
    // middle of a paragraph does: it stands as close below that line as a paragraph's lines
    // stand, that line runs to the text's edge (where its furthest line ends) without ending a
    // sentence, or breaks a word, and this one goes on in small letters. A value that starts in
    // small letters after a short one, or a row's padding below another, starts a text of its
    // own.
    double edge = 0;
    for (const Body& line : std::as_const(body))
        edge = std::max(edge, line.words.last().right);
    const auto carriedOn = [&](qsizetype k) {
        const Word& first = body[k].words.first();
        if (k == 0 || !startsSmall(first.text))
            return false;
        const Word& end = body[k - 1].words.last();
        const double height = first.bottom - first.top;
        if (gapAbove(k) > leading + 0.1 * height)
            return false;
        return endsBroken(end.text) ||
               (!endsSentence(end.text) &&
                edge - end.right <= first.right - first.left + 0.4 * height);
    };
    QList<bool> labelled(body.size(), false);
    int count = 0;
    for (const qsizetype index : neighbours.fromTop()) {
        // A piece that carries on the one above it, as the second line of a note does, labels
        // nothing.
        const QList<QList<Word>> cells = cellsOf(lines[index]);
        if (std::none_of(cells.begin(), cells.end(), [&](const QList<Word>& cell) {
                return margins.side(cell) == side && !startsSmall(cell.first().text);
            }))
            continue;
        qsizetype k = -1;
        for (const qsizetype other : neighbours.level(index)) {
            if (at[other] >= 0 && (k < 0 || other == index))
                k = at[other];
        }
        // A heading standing out in the margin by itself is neither.
        if (k < 0)
            continue;
        if (carriedOn(k))
            return false;
        labelled[k] = true;
        ++count;
    }
    if (count < 2)
        return false;
    // Every paragraph set apart has its label; a line after a sentence's end may be a value's
    // next sentence, now and then.
    int unlabelled = 0;
    for (qsizetype k = 0; k < body.size(); ++k) {
        if (labelled[k] || startsSmall(body[k].words.first().text))
            continue;
        if (setApart(k))
            return false;
        unlabelled += endsSentence(body[k - 1].words.last().text);
    }
    return 3 * unlabelled <= count;
}

} // namespace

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
    // How many pieces stand in each margin, and how many of them start with a figure.
    int standing[2] = {0, 0}, figures[2] = {0, 0};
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
            ++standing[where > 0];
            figures[where > 0] += startsWithFigure(cell.first().text);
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
            // line of prose: one piece, the measure of a few words or more, ending a sentence or
            // of a paragraph that runs most of the text's measure (a measure of many words), on
            // that line or the one close above or below it; a table's cells beside their rows'
            // last cells end short, as a résumé's title and company beside their dates and town
            // do. Details set beside an
            // address in the margin stand apart from its lines as notes do.
            int pieces = 0, standingBeside = 0;
            bool prose = false;
            // A line's words within the text, without what stands in the margins beside it.
            const auto bodyLine = [&](qsizetype line) -> std::optional<Line> {
                QList<Word> body = line >= 0 ? bodyOf(lines[line], margins) : QList<Word>{};
                if (body.isEmpty())
                    return std::nullopt;
                return lineOf(std::move(body));
            };
            const auto runsMeasure = [&](const std::optional<Line>& line) {
                return line && right - left >= 20 * (line->bottom - line->top) &&
                       line->right >= left + 0.75 * (right - left);
            };
            // Two lines of one paragraph: the lower carries on the upper's sentence.
            const auto carried = [&](const std::optional<Line>& upper,
                                     const std::optional<Line>& lower) {
                return upper && lower && !endsSentence(upper->text) &&
                       startsSmall(lower->words.first().text);
            };
            for (const qsizetype other : neighbours.level(i)) {
                pieces += std::abs(inside[other]);
                // Lines of the margin on this one's baseline, side by side with it.
                const bool sideBySide =
                    other == i ||
                    (level(lines[i], lines[other]) &&
                     (lines[other].left > lines[i].right || lines[other].right < lines[i].left));
                standingBeside += outside[side][other] && sideBySide;
                const Line& line = lines[other];
                const double height = line.bottom - line.top;
                const double from = left - 0.5 * height, to = left + 3 * height;
                const std::optional<Line> body = bodyLine(other);
                const std::optional<Line> above = bodyLine(neighbours.above(other, 0.5, from, to));
                const std::optional<Line> below = bodyLine(neighbours.below(other, 0.5, from, to));
                prose = prose ||
                        (inside[other] == 1 && line.right - line.left >= 8 * height &&
                         (runsMeasure(body) ||
                          (body && endsSentence(body->text) && !endsAbbreviation(body->text)) ||
                          (runsMeasure(above) && carried(above, body)) ||
                          (runsMeasure(below) && carried(body, below))));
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
            // Two lines level side by side in the margin are a table's cells beside a paragraph,
            // as a note stands alone on its line.
            cells[side] = cells[side] || pieces > 1 || standingBeside > 1;
        }
    }
    for (const int side : {0, 1}) {
        if (!narrow[side] || !beside[side] || cells[side] || 2 * figures[side] > standing[side])
            continue;
        margins.labels[side] = labels(lines, neighbours, margins, inside, side > 0 ? 1 : -1);
        margins.notes[side] = !margins.labels[side];
    }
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

} // namespace quillmere::PdfReadingOrder
