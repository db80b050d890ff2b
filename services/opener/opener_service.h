#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/host_service.h"
#include "shell/result.h"

namespace vornik::services::opener {

// Hands addresses and files to the desktop's default handlers.
std::unique_ptr<shell::HostService> makeOpenerService();

// The same service reaching the desktop through the given functions.
struct DesktopActions {
  std::function<Result<void>(const std::string& url)> openUrl;
  std::function<Result<void>(const std::string& path)> reveal;
};
std::unique_ptr<shell::HostService> makeOpenerService(DesktopActions desktop);

}  // namespace vornik::services::opener
