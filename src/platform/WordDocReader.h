#pragma once

#include <QString>

#include <chrono>
#include <stdexcept>

namespace quillmere {

// The text of a Word 97-2003 (.doc) document, read by the antiword program.
namespace WordDocReader {

class ReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Runs antiword with a time limit; throws ReadError with its message when it fails.
QString plainText(const QString& filePath,
                  std::chrono::milliseconds timeLimit = std::chrono::seconds(30));

} // namespace WordDocReader
} // namespace quillmere
