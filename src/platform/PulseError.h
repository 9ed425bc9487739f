#pragma once

#include "platform/UserFacingError.h"

struct pa_context;

namespace quillmere {

// A failure of the sound server or of a call to it. `code()` is the server's error number
// (PA_ERR_*), or -1 when no server could be reached at all.
class PulseError : public UserFacingError
{
public:
    PulseError(int code, const QString& message) : UserFacingError(message), code_(code) {}

    int code() const { return code_; }

    // The error the server last reported on this context, with its description.
    static PulseError fromContext(pa_context* context);

private:
    int code_;
};

} // namespace quillmere
