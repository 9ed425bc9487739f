#pragma once

#include "app/AppServices.h"

namespace quillmere::FileDialogs {

// The services with the application's panels filled in where unset: open panels for documents
// and folders, the save panel (of the Markdown type for a Markdown name), the folder panel (its
// accept button keeps Qt's label when given none). Each is a file dialog opened without a nested
// event loop, in front of the active window; the model and every screen use these.
AppServices withPanels(AppServices services);

} // namespace quillmere::FileDialogs
