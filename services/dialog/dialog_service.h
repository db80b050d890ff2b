#pragma once

#include <memory>

#include "services/fs/fs_scope.h"
#include "shell/host_service.h"

namespace vornik::services::dialog {

// Native dialogs for the page: the save-file dialog.
std::unique_ptr<shell::HostService> makeDialogService(std::shared_ptr<fs::FsScope> scope);

}  // namespace vornik::services::dialog
