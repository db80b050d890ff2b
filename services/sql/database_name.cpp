/*
 * Turns a database name that comes from the page into a path inside one folder. Any name that is
 * not the case-sensitive "sqlite:" prefix followed by a bare file name is refused with one fixed
 * text.
 */
#include "services/sql/database_name.h"

#include <string>

namespace vornik::services::sql {

Result<std::filesystem::path> databaseFile(std::string_view name,
                                           const std::filesystem::path& folder) {
  const auto refuse = [&] {
    return fail("invalid database name: " + std::string(name) +
                " (expected \"sqlite:\" followed by a file name without folders)");
  };
  if (!name.starts_with(kDatabaseScheme)) return refuse();
  const auto file = name.substr(kDatabaseScheme.size());
  // The three-character view includes the NUL, so a name with an embedded NUL is refused too, just
  // as "sqlite:a/b" is refused for its '/'.
  if (file.empty() || file == "." || file == ".." ||
      file.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return refuse();
  }
  return folder / std::filesystem::path(std::string(file));
}

}  // namespace vornik::services::sql
