#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace quillmere::test {

// Writes `bytes` to `path`, creating its folders and replacing what was there; a file that
// cannot be written fails the running test.
void writeFile(const QString& path, const QByteArray& bytes = {});

// The whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// While it lives, no file of this process may grow past `bytes`: writes beyond fail with EFBIG,
// as they would on a full disk. The signal such a write raises is ignored meanwhile.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace quillmere::test
