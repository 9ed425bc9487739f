#pragma once

#include "platform/UserFacingError.h"

namespace quillmere {

// The platform's refusal to start a child program (missing, not executable, ...), passed on
// with the platform's own description.
class ProcessLaunchError : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;
};

} // namespace quillmere
