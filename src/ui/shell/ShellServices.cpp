#include "ui/shell/ShellServices.h"

#include "app/AppModel.h"
#include "app/AppServices.h"
#include "runtime/FirstRunModelSetup.h"
#include "update/PendingUpdateManager.h"
#include "update/UpdateChecker.h"

namespace quillmere {

ShellServices ShellServices::production()
{
    ShellServices services;
    services.desktop = AppServices::production();
    services.refreshModelChoices = [](AppModel& model) { model.refreshModelChoices(); };
    services.startServersIfNeeded = [](AppModel& model) { model.startServersIfNeeded(); };
    services.exportAllMeetings = [](AppModel& model) { model.exportAllMeetingsWithPanel(); };
    services.makeFirstRunSetup = [] { return std::make_unique<FirstRunModelSetup>(); };
    services.makeUpdateChecker = [] { return std::make_unique<UpdateChecker>(); };
    services.makePendingUpdateManager = [] { return std::make_unique<PendingUpdateManager>(); };
    return services;
}

} // namespace quillmere
