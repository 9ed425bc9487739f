#pragma once

#include "app/AppServices.h"

namespace quillmere::FileDialogs {

// The services with the application's panels filled in where unset: open panels for documents
// and folders, the save panel, the folder panel. Each is a file dialog opened without a nested
// event loop, in front of the active window.
AppServices withPanels(AppServices services);

} // namespace quillmere::FileDialogs
