#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_files.h"

namespace vornik::shell {

struct ServedFile {
  std::string key;  // the table entry that answered
  std::vector<std::uint8_t> bytes;
  std::string contentType;
};

// The path a request names: before the first "?" or "#", one trailing "/" removed,
// percent-escapes decoded and read as UTF-8 with replacement; empty becomes "index.html",
// otherwise one leading "/" is removed.
std::string requestedPath(std::string_view rawPath);

// "/" + path as a table key: "/" and "\" both separate parts, repeated separators count once.
std::string keyFor(std::string_view path);

// Answers any request path from the table. Every path gets an answer: the start page is the
// last fall-back. Each call decompresses the entry afresh.
ServedFile serveFile(const EmbeddedFiles& files, std::string_view rawPath);

}  // namespace vornik::shell
