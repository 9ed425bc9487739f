#pragma once

#include <QString>

#include <optional>

namespace quillmere {

// The bytes this user may still write on the file system holding `folder` (or, when it does
// not exist yet, its nearest existing parent); nothing when that cannot be told.
std::optional<qint64> volumeFreeSpace(const QString& folder);

} // namespace quillmere
