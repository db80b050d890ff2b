#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "shell/result.h"

namespace vornik::services::sql {

struct CloseConnection {
  // The _v2 form never leaves a handle open because a statement outlived it.
  void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
using ConnectionHandle = std::unique_ptr<sqlite3, CloseConnection>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The page shows engine failures as they come: extended result code, then the engine's text.
inline Failure engineFailure(int code, const char* message) {
  return fail("error returned from database: (code: " + std::to_string(code) + ") " +
              (message ? message : ""));
}

// The last failure of a connection, read on the thread that saw it.
inline Failure engineFailure(sqlite3* connection) {
  return engineFailure(sqlite3_extended_errcode(connection), sqlite3_errmsg(connection));
}

}  // namespace vornik::services::sql
