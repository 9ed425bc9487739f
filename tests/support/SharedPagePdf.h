#pragma once

#include <QByteArray>
#include <QStringList>

namespace quillmere::test {

// A PDF of `pages` pages that all draw one content stream: `lines` in Helvetica, one under the
// other. The file stays small however many pages it has, while each page reads as all the lines.
QByteArray sharedPagePdf(int pages, const QStringList& lines);

} // namespace quillmere::test
