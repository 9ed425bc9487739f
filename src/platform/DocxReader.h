#pragma once

#include <QString>

#include <stdexcept>

namespace quillmere {

// The running text of a Word (.docx) document: the body's paragraphs, each ended by "\n", with
// tabs and breaks; a table row on one line, its cells set apart by tabs; items of plain decimal
// lists led by their numbers; deleted text and field codes left out.
namespace DocxReader {

class ReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws ReadError with a short reason when the file is not a readable .docx.
QString plainText(const QString& filePath);

} // namespace DocxReader
} // namespace quillmere
