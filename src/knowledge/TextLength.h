#pragma once

#include <QString>

namespace quillmere {

// Lengths the user sees: user-perceived characters (grapheme clusters), not UTF-16 units.
qsizetype graphemeCount(const QString& text);

} // namespace quillmere
