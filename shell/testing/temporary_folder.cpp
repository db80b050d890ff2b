/*
 * Creates a uniquely named folder with mkdtemp, keeps its canonical path, and removes it
 * recursively on destruction. The free functions write, read and list files for tests.
 */
#include "shell/testing/temporary_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vornik::shell::testing {

namespace stdfs = std::filesystem;

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
  // mkdtemp replaces the six trailing X's in place, e.g. /tmp/vornik-test-XXXXXX becomes something
  // like /tmp/vornik-test-a1B2c3.
  std::string pattern = (stdfs::temp_directory_path() / prefix).string() + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    throw std::system_error(errno, std::generic_category(), "cannot create " + pattern);
  }
  // canonical resolves a symlinked temporary folder, so paths compare equal to ones the code under
  // test resolved.
  path_ = stdfs::canonical(pattern);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // Owner rights go back first so remove_all can enter a folder a test locked; errors are ignored
  // so the destructor never throws.
  stdfs::permissions(path_, stdfs::perms::owner_all, stdfs::perm_options::add, ignored);
  stdfs::remove_all(path_, ignored);
}

void writeText(const stdfs::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::string readText(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const stdfs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vornik::shell::testing
