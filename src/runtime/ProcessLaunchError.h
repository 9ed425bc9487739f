#pragma once

#include "platform/UserFacingError.h"

namespace quillmere {

// The platform's refusal to start a child program (missing, not executable, ...), told in words
// that name the program and where it was looked for.
class ProcessLaunchError : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;

    // The refusal to start the program at `programPath`; `platformReason` (the platform's own
    // description) is shown only when neither a missing file nor a missing permission explains it.
    static ProcessLaunchError forProgram(const QString& programPath, const QString& platformReason);
};

} // namespace quillmere
