#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace quillmere::AtomicFile {

// Writes the whole file through a temporary file moved into place, so a reader sees either the
// old or the new content. Returns false (and the reason in `error`) when nothing was replaced.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The same, for files that hold call audio or text or the user's contacts (everything in the
// data folder): readable by their owner only, also when it replaces a file open to others.
bool writePrivate(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace quillmere::AtomicFile
