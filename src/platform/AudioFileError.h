#pragma once

#include "platform/UserFacingError.h"

namespace quillmere {

// A failure of the audio-file or sample-rate-conversion library, with the library's own text.
class AudioFileError : public UserFacingError
{
public:
    using UserFacingError::UserFacingError;
};

} // namespace quillmere
