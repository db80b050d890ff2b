// Percent-decoding of command names and paths, UTF-8 repair and the log escaping.
#include "fuzz/fuzz_support.h"
#include "shell/text.h"

using namespace vornik::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = textOf(data, size);
  const auto decoded = percentDecode(text);
  FUZZ_EXPECT(decoded.size() <= text.size());
  FUZZ_EXPECT(percentDecode(percentEncode(text)) == text);

  const auto repaired = utf8Lossy(text);
  FUZZ_EXPECT(utf8Lossy(repaired) == repaired);

  for (const char c : printableForLog(text)) {
    FUZZ_EXPECT(c >= 0x20 && c < 0x7f);
  }
  return 0;
}
