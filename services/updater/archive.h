#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/result.h"

namespace vornik::services::updater {

// What an unpacking may take: the bytes it writes and the entries it reads, both counted as they
// are unpacked (an entry's header may claim any size), and a question asked between blocks that
// stops it ("the update was stopped").
struct UnpackLimits {
  std::uint64_t maxBytes = 0;
  std::size_t maxEntries = 0;
  std::function<bool()> stopRequested = [] { return false; };
};

// Unpacks the ZIP archive `zip` into `folder` (which must exist) and answers the files it
// wrote, in archive order. Nothing may land outside the folder: an absolute entry, an entry
// with a ".." part, a link or any entry other than a plain file or folder stops the unpacking,
// and so does an archive over the limits.
Result<std::vector<std::filesystem::path>> unpackZip(const std::filesystem::path& zip,
                                                     const std::filesystem::path& folder,
                                                     const UnpackLimits& limits);

// Reads the entries of the ZIP archive `zip` without unpacking anything and answers the name of
// the first file whose extension is one of `extensions`; every entry must be one unpackZip
// takes, and there may be at most kMaxArchiveEntries.
Result<std::string> firstEntryWithExtension(const std::filesystem::path& zip,
                                            std::span<const std::string> extensions);

// The first of `files` whose extension is one of `extensions` (".deb"), in any letter case.
Result<std::filesystem::path> firstWithExtension(const std::vector<std::filesystem::path>& files,
                                                 std::span<const std::string> extensions);

}  // namespace vornik::services::updater
