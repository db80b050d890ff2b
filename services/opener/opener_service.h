#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/host_service.h"
#include "shell/result.h"

namespace vornik::services::opener {

// Whether the user chose `path` in a dialog during this run: the only paths the opener
// reveals.
using IsChosenPath = std::function<bool(std::string_view path)>;

// Hands addresses and files to the desktop's default handlers.
std::unique_ptr<shell::HostService> makeOpenerService(IsChosenPath chosen);

// The same service reaching the desktop through the given functions.
struct DesktopActions {
  std::function<Result<void>(const std::string& url)> openUrl;
  std::function<Result<void>(const std::string& path)> reveal;
};
std::unique_ptr<shell::HostService> makeOpenerService(DesktopActions desktop, IsChosenPath chosen);

}  // namespace vornik::services::opener
