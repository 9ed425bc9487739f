/*
 * Counts grapheme clusters by stepping a boundary finder through the text; empty text gives 0.
 */
#include "knowledge/TextLength.h"

#include <QTextBoundaryFinder>

namespace quillmere {

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace quillmere
