#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace quillmere::AtomicFile {

// Writes the whole file through a temporary file moved into place, so a reader sees either the
// old or the new content. The file is readable by its owner only, as everything in the data
// folder holds call text or the user's contacts. Returns false (and the reason in `error`) when
// nothing was replaced.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace quillmere::AtomicFile
