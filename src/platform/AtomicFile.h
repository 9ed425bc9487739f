#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace quillmere::AtomicFile {

// Writes the whole file through a temporary file moved into place, so a reader sees either the
// old or the new content. Returns false (and the reason in `error`) when nothing was replaced.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The same, for files that hold call audio or text: readable by their owner only.
bool writePrivate(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace quillmere::AtomicFile
