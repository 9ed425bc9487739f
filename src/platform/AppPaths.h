#pragma once

#include "platform/UserFacingError.h"

#include <QString>

namespace quillmere {

class AppPathsError : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;
};

// Where Quillmere keeps its files: "Quillmere" inside the user's XDG data folder
// (the stand-in for Application Support).
namespace AppPaths {

// The Application Support directory itself (the XDG data folder), created when missing.
// Throws AppPathsError when it cannot be created: the app cannot run without it.
QString applicationSupport();

// "<Application Support>/Quillmere", created when missing, readable by its owner only (an older,
// wider folder is narrowed); throws AppPathsError on failure.
QString root();

// Creates the folder (and missing parents) and leaves it open to its owner only. False when it
// is not a folder afterwards.
bool makePrivateFolder(const QString& path);

// "<root>/<relative>", not created.
QString path(const QString& relative);

} // namespace AppPaths
} // namespace quillmere
