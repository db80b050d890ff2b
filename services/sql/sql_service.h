#pragma once

#include <memory>

#include "services/sql/limits.h"
#include "shell/host_service.h"

namespace vornik::services::sql {

// SQLite databases for the page, kept in the per-user configuration folder.
//   "load"    {db}                 -> db
//   "execute" {db, query, values?} -> [rowsAffected, lastInsertId]
//   "select"  {db, query, values?} -> [{column: value, ...}, ...]
//   "close"   {db?}                -> true (without db: every open database)
// Settings: {"preload": [db, ...]}, opened during setup on the calling thread.
// Statements and answers stay within `limits`, and the engine's memory within
// kEngineHeapBytes; "close" and quitting stop a running statement and wait for it a second at
// most.
std::unique_ptr<shell::HostService> makeSqlService(const Limits& limits = {});

}  // namespace vornik::services::sql
