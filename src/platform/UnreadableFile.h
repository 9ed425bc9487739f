#pragma once

#include <QString>

namespace quillmere::UnreadableFile {

// Whether something stands at `path`, a dangling symbolic link included: a link whose target is
// gone is a file the user had, not an absent one.
bool present(const QString& path);

// Renames what stands at `path` to "<path>.unreadable-<yyyyMMdd-HHmmss>[-n]" so that the next
// write does not replace what the user had. True when nothing is left at `path`.
bool setAside(const QString& path);

} // namespace quillmere::UnreadableFile
