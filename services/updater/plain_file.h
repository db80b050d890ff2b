#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace vornik::services::updater {

// The content of a small file the updater keeps beside its settings or its program: only a
// plain file of at most `maxBytes`, opened without following a link and without waiting (a FIFO
// in its place would hold a command worker, or the start-up, for ever). Anything else, or a
// file that cannot be read, gives nothing.
std::optional<std::string> readPlainFile(const std::filesystem::path& file, std::size_t maxBytes);

}  // namespace vornik::services::updater
