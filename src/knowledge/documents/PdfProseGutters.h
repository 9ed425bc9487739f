// The reading order's own header, for PdfReadingOrder's files alone.
// The gutters between prose columns: strips no word crosses down the page, with the next
// column's lines starting level along them, where the text flows as prose on both sides.
#pragma once

#include "knowledge/documents/PdfLines.h"

#include <QList>

#include <algorithm>

namespace quillmere::PdfReadingOrder {

// A gutter between two columns of prose: where it runs and how far down.
struct Gutter
{
    double left, right, top, bottom;
    double middle() const { return (left + right) / 2; }
};

// Whether a gutter runs between two lines on one baseline.
inline bool gutterBetween(const QList<Gutter>& gutters, const Line& a, const Line& b)
{
    return std::any_of(gutters.begin(), gutters.end(), [&](const Gutter& gutter) {
        return gutter.top <= a.bottom && gutter.bottom >= a.top && gutter.middle() > a.right &&
               gutter.middle() < b.left;
    });
}

// The page's lines with those that poppler read across the gutters of prose columns split at
// them and read column after column; the gutters found go to found.
QList<Line> unwoven(const QList<Line>& lines, QList<Gutter>& found);
// The page's lines with the pieces of one line of a prose column that poppler set apart joined
// again; the gutters found go to gutters.
QList<Line> rejoined(const QList<Line>& lines, QList<Gutter>& gutters);

} // namespace quillmere::PdfReadingOrder
