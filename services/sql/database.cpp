#include "services/sql/database.h"

#include <climits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "services/sql/parameters.h"
#include "services/sql/private_files.h"
#include "services/sql/rows_writer.h"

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

// How many virtual-machine steps pass between two checks of the time limit and of closing: a
// fraction of a millisecond of work.
constexpr int kProgressSteps = 1000;

std::string describeTime(std::chrono::milliseconds time) {
  if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " seconds";
  return std::to_string(time.count()) + " ms";
}

}  // namespace

Database::Database(ConnectionHandle connection, const Limits& limits)
    : limits_(limits), connection_(std::move(connection)) {
  authorizer_.install(connection_.get());
  sqlite3_progress_handler(connection_.get(), kProgressSteps, &Database::onProgress, this);
}

Result<std::unique_ptr<Database>> Database::open(const std::filesystem::path& given,
                                                 const Limits& limits) {
  std::error_code error;
  // The engine reads a name that starts with "file:" as a URI with options (another VFS, shared
  // memory, read-only...); an absolute path never does.
  const auto file = std::filesystem::absolute(given, error);
  if (error) return fail("failed to resolve the database path " + given.string());
  // The engine would create the file for everyone to read, with its journal files after it.
  VORNIK_TRY_VOID(makeDatabasePrivate(file));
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
  sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, limits.valueBytes);

  int foreignKeys = 0;
  if (sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &foreignKeys) != SQLITE_OK ||
      foreignKeys != 1) {
    return fail("could not switch on foreign keys for the database " + file.string());
  }
  if (fresh) {
    // Where the file system cannot share memory the engine keeps its rollback journal; the
    // database still works, so that is not an error.
    VORNIK_TRY_VOID(firstText(raw, "PRAGMA journal_mode = WAL"));
  }
  // Reading the schema refuses a file that is not a database now rather than at first use.
  VORNIK_TRY_VOID(firstText(raw, "SELECT count(*) FROM sqlite_schema"));
  // An acknowledged write reaches the disk before its answer, even across a power cut.
  VORNIK_TRY_VOID(firstText(raw, "PRAGMA synchronous = FULL"));
  // No writes to the schema table behind the engine's back, and no tokenizer given by address
  // (this engine is built with the two-argument fts3_tokenizer(), which would call it).
  int defensive = 0;
  if (sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK ||
      defensive != 1 ||
      sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr) != SQLITE_OK) {
    return fail("could not make the database connection defensive for " + file.string());
  }
  return std::unique_ptr<Database>(new Database(std::move(connection), limits));
}

Result<void> limitEngineMemory(std::int64_t bytes) {
  if (sqlite3_hard_heap_limit64(bytes) < 0 || sqlite3_hard_heap_limit64(-1) != bytes) {
    return fail("could not limit the memory of the database engine");
  }
  return {};
}

Database::~Database() {
  // A pending interrupt (from closing, or from an answer stopped at its limit) would also stop
  // the checkpoint that closing runs, leaving the log behind; the engine clears it when the
  // next statement starts.
  (void)firstText(connection_.get(), "SELECT 1");
}

void Database::interrupt() {
  closing_ = true;
  sqlite3_interrupt(connection_.get());
}

int Database::onProgress(void* self) {
  auto& database = *static_cast<Database*>(self);
  if (!database.watching_) return 0;
  if (database.closing_) {
    database.stop_ = Stop::closing;
    return 1;
  }
  if (std::chrono::steady_clock::now() > database.deadline_) {
    database.stop_ = Stop::timeLimit;
    return 1;
  }
  return 0;
}

Failure Database::refusedOrEngineFailure() {
  sqlite3* connection = connection_.get();
  if (!authorizer_.refusal().empty()) {
    // The engine says "not authorized", "authorization denied" or "not authorized to use
    // function" depending on the step, some with SQLITE_ERROR: one form for every refusal.
    return sql::engineFailure(SQLITE_AUTH,
                              ("not authorized (" + authorizer_.refusal() + ")").c_str());
  }
  return sql::engineFailure(connection);
}

Failure Database::stepFailure() {
  // The interrupt from closing may end the statement before the progress handler sees it.
  if (closing_ && sqlite3_errcode(connection_.get()) == SQLITE_INTERRUPT) stop_ = Stop::closing;
  switch (stop_) {
    case Stop::closing:
      return fail("the statement was stopped: its database was closed while it ran");
    case Stop::timeLimit:
      return fail("the statement was stopped after running for " +
                  describeTime(limits_.statementTime) + ", the limit for one statement");
    default:
      return refusedOrEngineFailure();
  }
}

template <class OnRow>
Result<void> Database::run(std::string_view query, const nlohmann::json& values, OnRow&& onRow) {
  sqlite3* connection = connection_.get();
  if (closing_) return fail("the statement did not run: its database was closed");
  if (query.find('\0') != std::string_view::npos) {
    return fail("the query contains a NUL character");
  }
  if (query.size() > static_cast<std::size_t>(INT_MAX)) return fail("the query is too long");

  authorizer_.clearRefusal();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(connection, query.data(), static_cast<int>(query.size()), &raw, &tail) !=
      SQLITE_OK) {
    return refusedOrEngineFailure();
  }
  StatementHandle statement(raw);
  VORNIK_TRY_VOID(ensureSingleStatement(connection, tail, query.data() + query.size()));
  if (!statement) return {};  // only white space or comments
  VORNIK_TRY_VOID(bindValues(statement.get(), values));

  Result<void> outcome;
  stop_ = Stop::none;
  deadline_ = std::chrono::steady_clock::now() + limits_.statementTime;
  watching_ = true;
  int stepped = SQLITE_ROW;
  while ((stepped = sqlite3_step(statement.get())) == SQLITE_ROW) {
    if (!outcome) continue;  // past a limit: the interrupt below ends the statement
    outcome = onRow(statement.get());
    if (!outcome) {
      // Interrupting (rather than just stopping) rolls back whatever the statement changed.
      stop_ = Stop::answerLimit;
      sqlite3_interrupt(connection);
    }
  }
  watching_ = false;
  if (stepped != SQLITE_DONE && outcome) outcome = stepFailure();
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
  VORNIK_TRY_VOID(run(query, values, [](sqlite3_stmt*) { return Result<void>(); }));
  Written written;
  // sqlite3_changes64 keeps the count of the last INSERT/UPDATE/DELETE, so a statement that
  // changed nothing (CREATE TABLE) must not report it again.
  if (sqlite3_total_changes64(connection) != changesBefore) {
    written.rowsAffected = sqlite3_changes64(connection);
  }
  written.lastInsertId = sqlite3_last_insert_rowid(connection);
  return written;
}

Result<std::string> Database::select(std::string_view query, const nlohmann::json& values) {
  std::optional<RowsWriter> rows;
  const auto addRow = [&](sqlite3_stmt* statement) {
    if (!rows) rows.emplace(statement, limits_);
    return rows->add(statement);
  };
  VORNIK_TRY_VOID(run(query, values, addRow));
  return rows ? std::move(*rows).finish() : std::string("[]");
}

}  // namespace vornik::services::sql
