/*
 * Assembles a PDF in memory, object by object, noting the byte offset where each begins so that
 * the closing cross-reference table can point back to it. Objects take their numbers from the
 * order they are appended in, and the literal references between them rely on that order.
 */
#include "support/SharedPagePdf.h"

#include <vector>

namespace quillmere::test {

QByteArray sharedPagePdf(int pages, const QStringList& lines)
{
    QByteArray content = "BT /F1 6 Tf 7 TL 20 1380 Td\n";
    for (const QString& line : lines) {
        QByteArray text = line.toLatin1();
        // Backslashes go first, or the ones added before parentheses would be doubled too.
        text.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        content += '(' + text + ") '\n";
    }
    content += "ET\n";

    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    const auto object = [&](const QByteArray& body) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    // The catalog, page tree, content and font take 1 to 4, so three pages become objects 5, 6 and
    // 7.
    const int firstPage = 5;
    object("<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    kids.reserve(qsizetype(pages) * 10);
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(firstPage + i) + " 0 R ";
    object("<< /Type /Pages /Count " + QByteArray::number(pages) + " /Kids [" + kids +
           "] /MediaBox [0 0 1000 1400] /Resources << /Font << /F1 4 0 R >> >> >>");
    object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
           "endstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pages; ++i)
        object("<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>");

    const qsizetype xref = pdf.size();
    pdf +=
        "xref\n0 " + QByteArray::number(qsizetype(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, hence the zero padding and the space before the
    // newline.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size()) + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace quillmere::test
