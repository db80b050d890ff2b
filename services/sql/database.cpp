#include "services/sql/database.h"

#include <climits>
#include <string>
#include <system_error>

#include "services/sql/parameters.h"

namespace vornik::services::sql {

namespace {

// How long a statement waits for another connection's lock (briefly two connections share a
// file while a "load" replaces one) before it fails with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

// Runs a statement without parameters and gives the first column of its first row.
Result<std::string> firstText(sqlite3* connection, const char* query) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(connection, query, -1, &raw, nullptr) != SQLITE_OK) {
    return engineFailure(connection);
  }
  StatementHandle statement(raw);
  std::string text;
  int stepped = SQLITE_ROW;
  while ((stepped = sqlite3_step(statement.get())) == SQLITE_ROW) {
    if (text.empty() && sqlite3_column_type(statement.get(), 0) != SQLITE_NULL) {
      text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    }
  }
  if (stepped != SQLITE_DONE) return engineFailure(connection);
  return text;
}

// Refuses a query with a second statement after the first: nothing of it has run yet.
Result<void> ensureSingleStatement(sqlite3* connection, const char* tail, const char* end) {
  while (tail != nullptr && tail < end) {
    sqlite3_stmt* raw = nullptr;
    const char* next = nullptr;
    const int prepared =
        sqlite3_prepare_v2(connection, tail, static_cast<int>(end - tail), &raw, &next);
    StatementHandle statement(raw);
    if (prepared != SQLITE_OK || statement) {
      return fail("the query holds more than one statement; send one statement per command");
    }
    if (next == nullptr || next <= tail) break;
    tail = next;
  }
  return {};
}

nlohmann::ordered_json columnValue(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
      auto list = nlohmann::ordered_json::array();
      for (int i = 0; i < sqlite3_column_bytes(statement, column); ++i) list.push_back(bytes[i]);
      return list;
    }
    default:
      return nullptr;
  }
}

nlohmann::ordered_json readRow(sqlite3_stmt* statement) {
  auto row = nlohmann::ordered_json::object();
  const int columns = sqlite3_column_count(statement);
  for (int column = 0; column < columns; ++column) {
    const char* name = sqlite3_column_name(statement, column);
    // A repeated column name keeps its first place and its last value, as a JSON reader would.
    row[name ? name : ""] = columnValue(statement, column);
  }
  return row;
}

}  // namespace

Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& file) {
  std::error_code error;
  const auto folder = file.parent_path();
  std::filesystem::create_directories(folder, error);
  if (error) {
    return fail("failed to create the database folder " + folder.string() + ": " + error.message());
  }
  std::error_code sizeError;
  const auto size = std::filesystem::file_size(file, sizeError);
  const bool fresh = sizeError || size == 0;

  sqlite3* raw = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_EXRESCODE;
  const int opened = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  ConnectionHandle connection(raw);
  if (opened != SQLITE_OK) {
    return connection ? engineFailure(connection.get())
                      : engineFailure(opened, sqlite3_errstr(opened));
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);

  int foreignKeys = 0;
  if (sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &foreignKeys) != SQLITE_OK ||
      foreignKeys != 1) {
    return fail("could not switch on foreign keys for the database " + file.string());
  }
  if (fresh) {
    // Where the file system cannot share memory the engine keeps its rollback journal; the
    // database still works, so that is not an error.
    if (auto mode = firstText(raw, "PRAGMA journal_mode = WAL"); !mode) return mode.failure();
  }
  // Reading the schema refuses a file that is not a database now rather than at first use.
  if (auto schema = firstText(raw, "SELECT count(*) FROM sqlite_schema"); !schema) {
    return schema.failure();
  }
  // An acknowledged write reaches the disk before its answer, even across a power cut.
  if (auto sync = firstText(raw, "PRAGMA synchronous = FULL"); !sync) return sync.failure();
  return std::unique_ptr<Database>(new Database(std::move(connection)));
}

template <class OnRow>
Result<void> Database::run(std::string_view query, const nlohmann::json& values, OnRow&& onRow) {
  sqlite3* connection = connection_.get();
  if (query.find('\0') != std::string_view::npos) {
    return fail("the query contains a NUL character");
  }
  if (query.size() > static_cast<std::size_t>(INT_MAX)) return fail("the query is too long");

  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(connection, query.data(), static_cast<int>(query.size()), &raw, &tail) !=
      SQLITE_OK) {
    return engineFailure(connection);
  }
  StatementHandle statement(raw);
  if (auto single = ensureSingleStatement(connection, tail, query.data() + query.size()); !single) {
    return single;
  }
  if (!statement) return {};  // only white space or comments
  if (auto bound = bindValues(statement.get(), values); !bound) return bound;

  Result<void> outcome;
  int stepped = SQLITE_ROW;
  while ((stepped = sqlite3_step(statement.get())) == SQLITE_ROW) onRow(statement.get());
  if (stepped != SQLITE_DONE) outcome = engineFailure(connection);
  statement.reset();

  // Each command commits by itself: a transaction left open (BEGIN, SAVEPOINT) would make
  // later commands' writes depend on a commit that may never come.
  if (!sqlite3_get_autocommit(connection)) {
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    if (outcome) {
      outcome = fail("a transaction cannot span commands; every statement commits by itself");
    }
  }
  return outcome;
}

Result<Written> Database::execute(std::string_view query, const nlohmann::json& values) {
  sqlite3* connection = connection_.get();
  const auto changesBefore = sqlite3_total_changes64(connection);
  if (auto ran = run(query, values, [](sqlite3_stmt*) {}); !ran) return ran.failure();
  Written written;
  // sqlite3_changes64 keeps the count of the last INSERT/UPDATE/DELETE, so a statement that
  // changed nothing (CREATE TABLE) must not report it again.
  if (sqlite3_total_changes64(connection) != changesBefore) {
    written.rowsAffected = sqlite3_changes64(connection);
  }
  written.lastInsertId = sqlite3_last_insert_rowid(connection);
  return written;
}

Result<Rows> Database::select(std::string_view query, const nlohmann::json& values) {
  auto rows = Rows::array();
  if (auto ran = run(query, values, [&rows](sqlite3_stmt* s) { rows.push_back(readRow(s)); });
      !ran) {
    return ran.failure();
  }
  return rows;
}

}  // namespace vornik::services::sql
