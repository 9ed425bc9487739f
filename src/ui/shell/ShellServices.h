#pragma once

#include "app/AppServices.h"

#include <functional>
#include <memory>

namespace quillmere {

class AppModel;
class FirstRunModelSetup;
class PendingUpdateManager;
class UpdateChecker;

// What the windows take from their surroundings: the application's desktop seam, the model's
// steps the gate drives, and the objects the gate owns. production() gives the real ones; tests
// replace the desktop (addresses, quitting, the clock) and the gate's objects.
struct ShellServices
{
    AppServices desktop;

    // The model's steps that the start-up gate drives once the models are in place.
    std::function<void(AppModel&)> refreshModelChoices;
    std::function<void(AppModel&)> startServersIfNeeded;
    // Asks where to save and writes every finished meeting as Markdown.
    std::function<void(AppModel&)> exportAllMeetings;

    // The objects each main window's gate owns for as long as it lives.
    std::function<std::unique_ptr<FirstRunModelSetup>()> makeFirstRunSetup;
    std::function<std::unique_ptr<UpdateChecker>()> makeUpdateChecker;
    std::function<std::unique_ptr<PendingUpdateManager>()> makePendingUpdateManager;

    static ShellServices production();
};

} // namespace quillmere
