// Reads one PDF with the reading order it is built with and prints its text as the
// reading-order benchmark reads a PDF with a frozen reader: each page's text followed by an
// empty line. bench/pdf-reading-order-history builds it from an earlier commit's reading order,
// so that the benchmark can hold generated documents to what that commit read.
//
//   reader file.pdf
#include "knowledge/documents/PdfReadingOrder.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s file.pdf\n", argv[0]);
        return 2;
    }
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(argv[1]));
    if (!document) {
        std::fprintf(stderr, "%s: not a readable PDF\n", argv[1]);
        return 1;
    }
    QByteArray text;
    for (int index = 0; index < document->pages(); ++index) {
        const std::unique_ptr<poppler::page> page(document->create_page(index));
        if (page)
            text += (quillmere::PdfReadingOrder::pageText(*page) + QStringLiteral("\n\n")).toUtf8();
    }
    return std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout) ==
                   std::size_t(text.size())
               ? 0
               : 1;
}
