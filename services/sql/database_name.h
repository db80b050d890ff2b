#pragma once

#include <filesystem>
#include <string_view>

#include "shell/result.h"

namespace vornik::services::sql {

inline constexpr std::string_view kDatabaseScheme = "sqlite:";

// The file behind a database name ("sqlite:typingtest.db"): a plain file name inside `folder`.
// Names that would reach another folder are refused, since the name comes from the page.
Result<std::filesystem::path> databaseFile(std::string_view name,
                                           const std::filesystem::path& folder);

}  // namespace vornik::services::sql
