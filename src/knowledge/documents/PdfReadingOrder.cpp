// The reading order of a PDF page's text. poppler reads a page block by block: it reads the
// columns of prose one after the other, mostly, but a table one column at a time, and lines of
// columns set level on one baseline across the gutter. The page's text is put in order from
// where poppler's words stand on the page and from how a column's lines follow each other, in
// steps that each reorder only on positive evidence; where none of it can be told, poppler's own
// order is kept:
// - PdfLines: poppler's words into lines, on one baseline left to right whatever block poppler
//   read them in, its cells parted where a gap holds no space.
// - PdfMarginNotes: notes set in a margin beside a text are read before the paragraph they
//   stand by, and never taken for a column of cells.
// - PdfProseGutters: lines poppler read across the gutter between prose columns are split and
//   put column after column, and pieces of one justified line that poppler set apart are joined.
// - PdfTableRows: lines level side by side with no gutter between them are written as a table's
//   rows, one to a line, only where the rows show and nothing says they are prose.
// - PdfColumnFlow: how a column's lines flow, as prose or as a table's cells, by which the
//   gutters and the rows are told.
// This file writes the rows in order: a gap of a line or more between two rows sets a paragraph
// apart, and a word broken at a line's end is made whole. Words set at an angle have no baseline
// to group by; poppler's own order serves a page that has them.
#include "knowledge/documents/PdfReadingOrder.h"

#include "knowledge/documents/PdfLines.h"
#include "knowledge/documents/PdfMarginNotes.h"
#include "knowledge/documents/PdfProseGutters.h"
#include "knowledge/documents/PdfTableRows.h"

#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <QList>

#include <algorithm>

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
    const QList<Row> rows = rowsOf(lines, gutters, margins, page.page_rect().width());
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
