#pragma once

#include <memory>

#include "shell/host_service.h"

namespace vornik::services::opener {

// Hands addresses and files to the desktop's default handlers.
std::unique_ptr<shell::HostService> makeOpenerService();

}  // namespace vornik::services::opener
