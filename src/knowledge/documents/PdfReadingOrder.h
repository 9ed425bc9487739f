#pragma once

#include <QString>

namespace poppler {
class page;
}

namespace quillmere::PdfReadingOrder {

// The page's text in reading order: prose columns one after the other, each table row on one
// line with its cells separated by tabs, a paragraph set apart by an empty line, and a word
// broken at a line's end made whole.
QString pageText(const poppler::page& page);

} // namespace quillmere::PdfReadingOrder
