#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "services/sql/sql_service.h"
#include "shell/command.h"
#include "shell/testing/call_command.h"
#include "shell/testing/fake_service_host.h"
#include "shell/testing/temporary_folder.h"

namespace vornik::services::sql {

using shell::testing::FakeServiceHost;
using shell::testing::TemporaryFolder;

// Calls a command as the router would and waits for its one reply.
inline shell::CommandOutcome call(const shell::HostService& service, const std::string& command,
                                  shell::Json args) {
  shell::CommandRequest request;
  request.args = std::move(args);
  return shell::testing::callCommandAndWait(service, command, std::move(request));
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
