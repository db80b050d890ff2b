#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "services/sql/limits.h"
#include "shell/result.h"

namespace vornik::services::sql {

// Writes a statement's rows straight into the JSON text of the answer while the engine steps,
// so a result exists once, as text, and never grows past the answer limits: an array of objects
// whose keys are the column names in column order. TEXT is a JSON string (bytes that are not
// UTF-8 become U+FFFD), INTEGER and REAL are numbers, BLOB is a list of byte values, NULL null.
class RowsWriter {
 public:
  RowsWriter(sqlite3_stmt* statement, const Limits& limits);

  // Appends the row the statement stands on; fails, appending nothing more, once the answer
  // would pass a limit.
  Result<void> add(sqlite3_stmt* statement);

  // The finished JSON text.
  std::string finish() &&;

 private:
  Failure tooLarge() const;

  std::vector<std::string> keys_;  // '"name":' of each column, written once
  std::string text_ = "[";
  std::size_t rows_ = 0;
  Limits limits_;
};

// Appends `text` as a JSON string, as nlohmann::json writes one with its replacing error
// handler; stops early and answers false once `out` is longer than `limit`.
bool appendJsonString(std::string& out, std::string_view text, std::size_t limit);

}  // namespace vornik::services::sql
