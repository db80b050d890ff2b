#pragma once

#include <memory>

#include "services/fs/fs_scope.h"
#include "shell/host_service.h"

namespace vornik::services::fs {

// File access for the page, limited to paths the user chose in this run.
std::unique_ptr<shell::HostService> makeFsService(std::shared_ptr<fs::FsScope> scope);

}  // namespace vornik::services::fs
