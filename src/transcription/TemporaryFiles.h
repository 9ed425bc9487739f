#pragma once

#include <QString>

class QProcess;

namespace quillmere::TemporaryFiles {

// "<temporary directory>/<prefix><UUID in upper case><suffix>".
QString uniquePath(const QString& prefix, const QString& suffix = QString());

// Creates the file empty and readable by its owner only, so that call audio written into it
// afterwards is never readable by other users of the shared temporary directory.
bool createPrivate(const QString& path);

// Files the child process creates are readable by their owner only.
void makeChildFilesPrivate(QProcess& process);

} // namespace quillmere::TemporaryFiles
