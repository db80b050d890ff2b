#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "shell/result.h"

namespace vornik::services::updater {

// Unpacks a ZIP archive into `folder` (which must exist) and answers the files it wrote, in
// archive order. Nothing may land outside the folder: an absolute entry, an entry with a ".."
// part, a link or any entry other than a plain file or folder stops the unpacking.
Result<std::vector<std::filesystem::path>> unpackZip(std::span<const std::uint8_t> bytes,
                                                     const std::filesystem::path& folder);

// The first of `files` whose extension is one of `extensions` (".deb"), in any letter case.
Result<std::filesystem::path> firstWithExtension(const std::vector<std::filesystem::path>& files,
                                                 std::span<const std::string> extensions);

}  // namespace vornik::services::updater
