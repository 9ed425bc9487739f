#pragma once

// Made-up dense pages for timing a reading order: a page of many long lines in one column, or
// the same words in many narrow cells side by side, written straight as a PDF (Helvetica, which
// every reader knows without embedding it) so that no typesetter limits their size.

#include "PdfReadingOrderDocument.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace quillmere::bench::pdf {

enum class DenseShape {
    lines, // one column of long lines
    cells, // narrow cells of two or three words, many a row
};

// Writes a page of `lines` lines of `words` words each in the shape asked for.
inline bool writeDensePage(const QString& path, DenseShape shape, int lines, int words)
{
    constexpr double size = 8, pitch = 10, margin = 20;
    constexpr double wordWidth = 9 * 0.55 * size; // room for a word of the list and a space
    constexpr int perCell = 3;
    const int cells = (words + perCell - 1) / perCell;
    const double cellGap = 2 * size;
    const double width =
        2 * margin +
        (shape == DenseShape::lines ? words * wordWidth : cells * (perCell * wordWidth + cellGap));
    const double height = 2 * margin + lines * pitch;
    QByteArray content = "BT\n/F1 " + QByteArray::number(size) + " Tf\n";
    int next = 0;
    const auto word = [&] {
        const char* const text = cellWords[next++ % std::size(cellWords)];
        // Anything outside ASCII would need an encoding; the list's few such words go plain.
        QByteArray bytes(text);
        for (char& c : bytes) {
            if (static_cast<unsigned char>(c) > 127)
                c = 'e';
        }
        return bytes;
    };
    for (int l = 0; l < lines; ++l) {
        const double y = height - margin - (l + 1) * pitch;
        if (shape == DenseShape::lines) {
            QByteArrayList line;
            for (int w = 0; w < words; ++w)
                line << word();
            content += "1 0 0 1 " + QByteArray::number(margin) + ' ' + QByteArray::number(y) +
                       " Tm (" + line.join(' ') + ") Tj\n";
        } else {
            for (int c = 0; c < cells; ++c) {
                QByteArrayList cell;
                for (int w = 0; w < perCell && c * perCell + w < words; ++w)
                    cell << word();
                const double x = margin + c * (perCell * wordWidth + cellGap);
                content += "1 0 0 1 " + QByteArray::number(x) + ' ' + QByteArray::number(y) +
                           " Tm (" + cell.join(' ') + ") Tj\n";
            }
        }
    }
    content += "ET\n";
    const QByteArrayList objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + ' ' +
            QByteArray::number(height) +
            "] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

} // namespace quillmere::bench::pdf
