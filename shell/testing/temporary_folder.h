#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vornik::shell::testing {

// A fresh folder of its own under the system's temporary folder, removed with everything in it
// (a test may have taken the owner's rights away from the folder itself). Its path is real:
// a linked temporary folder is resolved, so tests can compare paths the code resolved.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string_view prefix = "vornik-test");
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes `text` as the whole content of a file, replacing what it held.
void writeText(const std::filesystem::path& file, std::string_view text);
// The whole content of a file; empty when it cannot be read.
std::string readText(const std::filesystem::path& file);
// The names of what a folder holds, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

}  // namespace vornik::shell::testing
