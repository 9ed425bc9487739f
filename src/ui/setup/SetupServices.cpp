#include "ui/setup/SetupServices.h"

#include "platform/MicrophoneAccess.h"

#include <utility>

namespace quillmere {

SetupServices SetupServices::production(AppServices desktop)
{
    return {std::move(desktop), MicrophoneAccess::soundServer()};
}

} // namespace quillmere
