#pragma once

#include <memory>

#include "services/fs/file_handles.h"
#include "services/fs/fs_scope.h"
#include "shell/host_service.h"

namespace vornik::services::fs {

// File access for the page, limited to paths the user chose in this run. Files the page opens
// go into `handles`.
std::unique_ptr<shell::HostService> makeFsService(std::shared_ptr<FsScope> scope,
                                                  std::shared_ptr<FileHandles> handles);

// The page's "resources" commands: "close" ends a file handle of `handles`.
std::unique_ptr<shell::HostService> makeResourceService(std::shared_ptr<FileHandles> handles);

}  // namespace vornik::services::fs
