#pragma once

#include <QByteArray>
#include <QString>

namespace quillmere::test {

// Writes `bytes` to `path`, creating its folders and replacing what was there; a file that
// cannot be written fails the running test.
void writeFile(const QString& path, const QByteArray& bytes);

// The whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

} // namespace quillmere::test
