#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vornik::shell {

// One front-end file as the build stored it: its absolute path and one Brotli stream.
struct EmbeddedFile {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
};

// The front end's files, fixed at build time. The table only refers to read-only data,
// so moving it around is cheap and it can outlive every caller.
class EmbeddedFiles {
 public:
  EmbeddedFiles() = default;
  explicit EmbeddedFiles(std::vector<EmbeddedFile> entries) : entries_(std::move(entries)) {}

  // Exact match: same length, same bytes, case-sensitive.
  std::optional<std::span<const std::uint8_t>> find(std::string_view key) const {
    for (const auto& entry : entries_) {
      if (entry.key == key) return entry.brotli;
    }
    return std::nullopt;
  }

  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<EmbeddedFile> entries_;
};

// The table generated from the built front end (see tools/embed).
EmbeddedFiles frontendFiles();

}  // namespace vornik::shell
