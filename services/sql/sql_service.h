#pragma once

#include <memory>

#include "shell/host_service.h"

namespace vornik::services::sql {

// SQLite databases for the page, kept in the per-user configuration folder.
//   "load"    {db}                 -> db
//   "execute" {db, query, values?} -> [rowsAffected, lastInsertId]
//   "select"  {db, query, values?} -> [{column: value, ...}, ...]
//   "close"   {db?}                -> true (without db: every open database)
// Settings: {"preload": [db, ...]}, opened during setup on the calling thread.
std::unique_ptr<shell::HostService> makeSqlService();

}  // namespace vornik::services::sql
