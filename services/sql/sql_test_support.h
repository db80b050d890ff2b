#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "services/sql/sql_service.h"
#include "services/sql/test_service_host.h"
#include "shell/command.h"

namespace vornik::services::sql {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sql-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Calls a command as the router would and waits for its one reply.
inline shell::CommandOutcome call(const shell::HostService& service, const std::string& command,
                                  shell::Json args) {
  const auto* handler = service.findCommand(command);
  if (!handler) return fail("no command " + command);
  auto promise = std::make_shared<std::promise<shell::CommandOutcome>>();
  auto answered = promise->get_future();
  shell::CommandRequest request;
  request.name = "plugin:sql|" + command;
  request.service = "sql";
  request.command = command;
  request.args = std::move(args);
  (*handler)(std::move(request),
             [promise](shell::CommandOutcome outcome) { promise->set_value(std::move(outcome)); });
  return answered.get();
}

// The JSON answer of a command that must have succeeded, or the failure text as a string.
inline shell::Json answerOf(const shell::CommandOutcome& outcome) {
  if (!outcome) return "FAILED: " + outcome.error();
  if (const auto* text = std::get_if<shell::JsonText>(&outcome.value())) {
    return shell::Json::parse(text->text);
  }
  return std::get<shell::Json>(outcome.value());
}

// Reads one value from a database file through a connection of its own.
inline std::string readText(const std::filesystem::path& file, const std::string& query) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> connection(raw, &sqlite3_close);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(raw, query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    return std::string("ERROR: ") + sqlite3_errmsg(raw);
  }
  std::string text = "NO ROW";
  if (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* value = sqlite3_column_text(statement, 0);
    text = value ? reinterpret_cast<const char*>(value) : "NULL";
  }
  sqlite3_finalize(statement);
  return text;
}

}  // namespace vornik::services::sql
