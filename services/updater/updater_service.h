#pragma once

#include <memory>

#include "shell/host_service.h"

namespace vornik::services::updater {

// Checks for, downloads and installs new versions of the application.
std::unique_ptr<shell::HostService> makeUpdaterService();

}  // namespace vornik::services::updater
