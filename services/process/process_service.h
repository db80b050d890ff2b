#pragma once

#include <memory>

#include "shell/host_service.h"

namespace vornik::services::process {

// Ends or restarts the application process.
std::unique_ptr<shell::HostService> makeProcessService();

}  // namespace vornik::services::process
