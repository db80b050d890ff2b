#include "services/sql/authorizer.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vornik::services::sql {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// PRAGMAs that never change anything: their argument, if any, names a table or an index, or
// bounds how many problems a check lists.
constexpr std::array kReportOnly = {
    std::string_view("table_info"),       std::string_view("table_xinfo"),
    std::string_view("table_list"),       std::string_view("index_list"),
    std::string_view("index_info"),       std::string_view("index_xinfo"),
    std::string_view("foreign_key_list"), std::string_view("foreign_key_check"),
    std::string_view("integrity_check"),  std::string_view("quick_check"),
    std::string_view("database_list"),    std::string_view("collation_list"),
    std::string_view("function_list"),    std::string_view("module_list"),
    std::string_view("pragma_list"),      std::string_view("compile_options"),
    std::string_view("page_count"),       std::string_view("freelist_count"),
    std::string_view("data_version"),
};

// PRAGMAs that set something when given a value and only report it without one.
constexpr std::array kReadableSettings = {
    std::string_view("journal_mode"),   std::string_view("synchronous"),
    std::string_view("foreign_keys"),   std::string_view("user_version"),
    std::string_view("application_id"), std::string_view("schema_version"),
    std::string_view("page_size"),      std::string_view("encoding"),
    std::string_view("auto_vacuum"),    std::string_view("cache_size"),
    std::string_view("busy_timeout"),   std::string_view("max_page_count"),
};

bool listed(const auto& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [name](std::string_view known) { return sameName(known, name); });
}

}  // namespace

bool pragmaAllowed(std::string_view name, const char* value) {
  return listed(kReportOnly, name) || (value == nullptr && listed(kReadableSettings, name));
}

std::string Authorizer::check(int action, const char* first, const char* second) {
  switch (action) {
    case SQLITE_ATTACH:
      // A plain VACUUM rebuilds the file through a temporary database with an empty name; any
      // other name (ATTACH, VACUUM INTO) would open or create a file anywhere.
      if (first != nullptr && *first == '\0') return {};
      return "ATTACH and VACUUM INTO are refused: the database cannot reach another file";
    case SQLITE_DETACH:
      return "DETACH is refused: the database cannot reach another file";
    case SQLITE_FUNCTION:
      // Its one-argument form answers a tokenizer's address, its two-argument form registers any
      // address as a tokenizer the engine then calls; the setting that switches the latter off
      // looks only at literal arguments, not bound ones.
      if (second != nullptr && sameName(second, "fts3_tokenizer")) {
        return "the function fts3_tokenizer is refused: it hands out and calls code addresses";
      }
      return {};
    case SQLITE_CREATE_VTABLE:
      // Each module is its own parser of table arguments and stored data; the store's table is
      // a plain one.
      return "CREATE VIRTUAL TABLE is refused: the application's databases use no virtual tables";
    case SQLITE_PRAGMA:
      if (pragmaAllowed(first ? first : "", second)) return {};
      return std::string("PRAGMA ") + (first ? first : "") + (second ? " with a value" : "") +
             " is refused: the connection's settings are fixed by the application";
    default:
      return {};
  }
}

int Authorizer::onAction(void* self, int action, const char* first, const char* second, const char*,
                         const char*) {
  auto reason = check(action, first, second);
  if (reason.empty()) return SQLITE_OK;
  static_cast<Authorizer*>(self)->refusal_ = std::move(reason);
  return SQLITE_DENY;
}

void Authorizer::install(sqlite3* connection) {
  sqlite3_set_authorizer(connection, &Authorizer::onAction, this);
}

}  // namespace vornik::services::sql
