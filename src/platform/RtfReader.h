#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace quillmere {

// The text of an RTF stream: paragraphs and line breaks as "\n", tabs as "\t", characters in the
// document's code page or as \u escapes; font tables, pictures, field codes and other hidden
// destinations left out.
namespace RtfReader {

class ReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws ReadError when the bytes are not an RTF document.
QString plainText(const QByteArray& rtf);

} // namespace RtfReader
} // namespace quillmere
