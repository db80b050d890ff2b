#pragma once

#include <sqlite3.h>

#include <nlohmann/json_fwd.hpp>

#include "shell/result.h"

namespace vornik::services::sql {

// Binds `values` (a JSON array) to the statement's numbered parameters: "$1" (or "?1", or the
// n-th "?") takes the first value. Values are always bound, never written into the SQL text.
// Text binds as TEXT, integers and reals as numbers, null as NULL, booleans as 0/1, and lists
// or records as their compact JSON text.
Result<void> bindValues(sqlite3_stmt* statement, const nlohmann::json& values);

}  // namespace vornik::services::sql
