#pragma once

#include <QDir>
#include <QString>

#include <optional>

namespace quillmere {

// The application's read-only resources (the legal documents among them), installed as
// <prefix>/share/quillmere beside <prefix>/bin. The build tree mirrors that layout, so the
// programs built there find them too.
namespace AppResources {

// The resources folder, or none when it does not exist.
std::optional<QDir> directory();

// Points directory() at `path` (none: no resources at all) until reset with resetForTesting().
void setDirectoryForTesting(const std::optional<QString>& path);
void resetForTesting();

} // namespace AppResources
} // namespace quillmere
