#pragma once

#include <memory>

#include "shell/host_service.h"

namespace vornik::services::sql {

// SQLite databases for the page, kept in the per-user configuration folder.
std::unique_ptr<shell::HostService> makeSqlService();

}  // namespace vornik::services::sql
