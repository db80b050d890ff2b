#pragma once

#include <cstddef>
#include <optional>

namespace vornik::services::sql {

// How many more files the process may open before it reaches its limit of open descriptors;
// nothing when there is no limit or it cannot be read.
std::optional<std::size_t> descriptorsLeft();

}  // namespace vornik::services::sql
