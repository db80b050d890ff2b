// The SQL service's database names: an accepted name is one file directly in the folder.
#include "fuzz/fuzz_support.h"
#include "services/sql/database_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path folder = "/config/com.vornik.demo";
  auto file = vornik::services::sql::databaseFile(textOf(data, size), folder);
  if (!file.ok()) return 0;
  FUZZ_EXPECT(file->parent_path() == folder);
  const auto name = file->filename().string();
  FUZZ_EXPECT(!name.empty() && name != "." && name != "..");
  FUZZ_EXPECT(file->lexically_normal().parent_path() == folder);
  return 0;
}
