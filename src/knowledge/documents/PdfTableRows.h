// The reading order's own header, for PdfReadingOrder's files alone.
// A table's rows: lines level side by side with no gutter between them, written one row to a
// line with the cells apart by tabs where the rows show and nothing says they are prose.
#pragma once

#include "knowledge/documents/PdfLines.h"
#include "knowledge/documents/PdfMarginNotes.h"
#include "knowledge/documents/PdfProseGutters.h"

#include <QList>
#include <QString>

namespace quillmere::PdfReadingOrder {

// A line of the page's text; a table row gathers the lines of its cells.
struct Row
{
    QString text;
    double top, bottom;
    // The height of one of its lines: a table row whose cells run over several lines is taller.
    double height;
};

// The page's lines in poppler's order, each a row, but a table's lines gathered into its rows;
// the page is as wide as given.
QList<Row> rowsOf(const QList<Line>& lines, const QList<Gutter>& gutters, const Margins& margins,
                  double pageWidth);

} // namespace quillmere::PdfReadingOrder
