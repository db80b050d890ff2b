// The save dialog's arguments as the page sends them: JSON text to a request, and the name the
// chosen file gets from its filter.
#include "fuzz/fuzz_support.h"
#include "services/dialog/save_request.h"
#include "shell/request_body.h"

using namespace vornik::services::dialog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto args = vornik::shell::parseJsonArguments(textOf(data, size));
  if (!args.ok()) return 0;
  auto request = parseSaveRequest(*args);
  if (!request.ok()) return 0;
  FUZZ_EXPECT(request->filters.size() <= kMaxSaveFilters);
  FUZZ_EXPECT(request->fileName.find('/') == std::string::npos);
  for (const auto& filter : request->filters) {
    FUZZ_EXPECT(filter.extensions.size() <= kMaxFilterExtensions);
    (void)filterPatterns(filter);
    // An extension never moves the file to another folder.
    const auto named = withDefaultExtension("/home/exam/sheet", &filter);
    FUZZ_EXPECT(named.rfind('/') == std::string("/home/exam/sheet").rfind('/'));
  }
  return 0;
}
