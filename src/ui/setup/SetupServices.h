#pragma once

#include "app/AppServices.h"

#include <memory>

namespace quillmere {

class MicrophoneAccess;

// What the setup screens take from their surroundings: the application's desktop seam (addresses,
// the file manager, panels, quitting, the clock, memory) and the microphone permission.
struct SetupServices
{
    AppServices desktop;
    // The microphone permission as the sound server gives it.
    std::shared_ptr<MicrophoneAccess> microphone;

    // The given desktop with the sound server's microphone permission.
    static SetupServices production(AppServices desktop);
};

} // namespace quillmere
