#pragma once

#include <QString>

namespace quillmere {

// What the build says about the application.
namespace AppInfo {

// The version users see ("1.0.0"); "?" when unknown.
QString shortVersion();
// The build number the build was given (QUILLMERE_BUILD_NUMBER); "?" when none was.
QString buildNumber();

} // namespace AppInfo
} // namespace quillmere
