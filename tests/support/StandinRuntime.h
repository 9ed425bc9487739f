#pragma once

#include <QString>
#include <QStringList>

namespace quillmere::test {

// Makes an auxiliary-program directory of this test process's own: <test root>/runtime/bin holds
// copies of the named compiled stand-ins (so their executables lie in that directory, as the
// app's own programs do), and QUILLMERE_RESOURCES_DIR points at it. Returns the directory.
// Calling it again adds programs to the same directory.
QString installStandins(const QStringList& programs);

// Reads a stand-in's JSON-lines log (e.g. LLAMA_STANDIN_LOG); missing file = no lines.
QStringList readLogLines(const QString& path);

} // namespace quillmere::test
