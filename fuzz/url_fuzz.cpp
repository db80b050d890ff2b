// The URL parser of the manifest: what it accepts writes out to a URL that parses the same.
#include "fuzz/fuzz_support.h"
#include "manifest/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto url = vornik::manifest::parseUrl(textOf(data, size));
  if (!url.ok()) return 0;
  (void)url->origin();
  const auto written = url->serialize();
  auto again = vornik::manifest::parseUrl(written);
  FUZZ_EXPECT(again.ok());
  FUZZ_EXPECT(*again == *url);
  FUZZ_EXPECT(again->serialize() == written);
  return 0;
}
