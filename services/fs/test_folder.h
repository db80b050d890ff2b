/*
 * Gives each test a freshly named folder under the system's temporary folder, removed with its
 * contents when the object ends. writeText and readText move whole files as raw bytes.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace vornik::services::fs::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TestFolder {
 public:
  TestFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("vornik-fs-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
    // Resolve a linked temporary folder up front, so tests compare real paths.
    path_ = std::filesystem::canonical(path_);
  }
  // Owner permissions are added back first so that removal can still enter a folder a test locked
  // down. Errors are ignored because a destructor cannot report them.
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream is closed at the end of the statement, which flushes the text to disk
  // before the next line runs.
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vornik::services::fs::testing
