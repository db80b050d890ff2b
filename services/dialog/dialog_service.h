#pragma once

#include <functional>
#include <memory>

#include "services/dialog/save_dialog.h"
#include "services/fs/fs_scope.h"
#include "shell/host_service.h"

namespace vornik::services::dialog {

// Native dialogs for the page: the save-file dialog.
std::unique_ptr<shell::HostService> makeDialogService(std::shared_ptr<fs::FsScope> scope);

// The same service showing its save dialogs through `show` (called on the UI thread).
using ShowSaveDialog = std::function<void(void* parentWindow, const SaveRequest&, SaveDone)>;
std::unique_ptr<shell::HostService> makeDialogService(std::shared_ptr<fs::FsScope> scope,
                                                      ShowSaveDialog show);

}  // namespace vornik::services::dialog
