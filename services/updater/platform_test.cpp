/*
 * Tests the platform description: filling endpoint templates, recognising https, the order of
 * release keys, and reading the bundle marker. The marker tests also refuse a FIFO or a symlink in
 * the marker's place, and a marker that says something other than "deb".
 */
#include "services/updater/platform.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <fstream>
#include <string>

#include "services/updater/test_fifo.h"
#include "shell/testing/temporary_folder.h"

namespace vornik::services::updater {
namespace {

namespace stdfs = std::filesystem;

// The update server's name for the processor these tests run on, from the kernel's.
std::string machineArch() {
  // Maps the kernel's machine names onto the names currentPlatform uses, so its build-time
  // architecture can be compared with the machine the tests run on.
  utsname names{};
  if (uname(&names) != 0) return "unknown";
  const std::string machine = names.machine;
  if (machine == "armv7l") return "armv7";
  if (machine == "i386" || machine == "i486" || machine == "i586") return "i686";
  return machine;
}

// The cases cover a placeholder used twice (both replaced), an unknown placeholder (left alone), a
// lower-case percent encoding (left alone) and a template without placeholders (unchanged).
TEST(Endpoint, PlaceholdersAreFilledPercentEncodedFirstThenPlain) {
  const Platform linuxDeb{"linux", "x86_64", "deb"};
  const struct {
    const char* templateText;
    const char* expected;
  } cases[] = {
      {"https://u.example/api/v1/update/demo/{{target}}/{{arch}}/{{current_version}}",
       "https://u.example/api/v1/update/demo/linux/x86_64/0.2.0"},
      {"https://u.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D",
       "https://u.example/linux/x86_64/0.2.0"},
      {"https://u.example/{{bundle_type}}?k=%7B%7Bbundle_type%7D%7D",
       "https://u.example/deb?k=deb"},
      {"https://u.example/{{target}}{{target}}/{{unknown}}",
       "https://u.example/linuxlinux/{{unknown}}"},
      {"https://u.example/%7b%7btarget%7d%7d", "https://u.example/%7b%7btarget%7d%7d"},
      {"https://u.example/static.json", "https://u.example/static.json"},
  };
  for (const auto& [templateText, expected] : cases) {
    EXPECT_EQ(fillEndpoint(templateText, linuxDeb, "0.2.0"), expected) << templateText;
  }
  // "unknown" goes into the URL as written, even though platformKeys drops it from the keys.
  EXPECT_EQ(fillEndpoint("https://h/{{bundle_type}}", {"windows", "x86_64", "unknown"}, "1.0.0"),
            "https://h/unknown");
}

// Upper and mixed case pass. A longer scheme, a single slash and an empty string fail.
TEST(Endpoint, OnlyHttpsCounts) {
  for (const char* url : {"https://h/x", "HTTPS://h/x", "HttpS://h"})
    EXPECT_TRUE(usesHttps(url)) << url;
  for (const char* url :
       {"http://h/x", "ftp://h", "file:///etc/passwd", "httpsx://h", "https:/h", ""}) {
    EXPECT_FALSE(usesHttps(url)) << url;
  }
}

TEST(PlatformKeys, BundleKindFirstWhenKnown) {
  const struct {
    Platform platform;
    std::vector<std::string> keys;
  } cases[] = {
      {{"linux", "x86_64", "deb"}, {"linux-x86_64-deb", "linux-x86_64"}},
      {{"linux", "x86_64", "unknown"}, {"linux-x86_64"}},
      {{"windows", "x86_64", "nsis"}, {"windows-x86_64-nsis", "windows-x86_64"}},
      {{"windows", "x86_64", "msi"}, {"windows-x86_64-msi", "windows-x86_64"}},
  };
  // Any bundle type other than empty or "unknown" is tried first, "nsis" and "msi" alike.
  for (const auto& [platform, keys] : cases) EXPECT_EQ(platformKeys(platform), keys);
}

// The marker lies two levels above the program: root/bin/vornik-demo gives
// root/lib/vornik-demo/bundle-type. With no marker the type is "unknown", and only "deb" is
// recognised.
TEST(PlatformKeys, ThisEditionReportsDebOnlyWithThePackagesMark) {
  const shell::testing::TemporaryFolder root("vornik-mark");
  const auto marker = bundleMarkerFor(root / "bin" / "vornik-demo");
  EXPECT_EQ(marker, root / "lib" / "vornik-demo" / "bundle-type");
  EXPECT_EQ(currentPlatform(marker).bundleType, "unknown");
  stdfs::create_directories(marker.parent_path());
  std::ofstream(marker) << "deb\n";
  const auto platform = currentPlatform(marker);
  EXPECT_EQ(platform.target, "linux");
  EXPECT_EQ(platform.arch, machineArch());
  EXPECT_EQ(platform.bundleType, "deb");
  // The stream truncates the file, so it holds only "rpm\n" and gives "unknown".
  std::ofstream(marker) << "rpm\n";
  EXPECT_EQ(currentPlatform(marker).bundleType, "unknown");
}

TEST(PlatformKeys, OnlyAPlainFileIsThePackagesMark) {
  const shell::testing::TemporaryFolder root("vornik-mark");
  const auto marker = root / "bundle-type";
  const auto elsewhere = root / "elsewhere";
  std::ofstream(elsewhere) << "deb\n";
  // Read before the window exists: a FIFO in its place must not hold the start-up.
  testing::makeFifo(marker);
  EXPECT_EQ(testing::readNextToFifo(marker, [&] { return currentPlatform(marker); }).bundleType,
            "unknown");
  stdfs::remove(marker);
  // The link points at a file that says "deb", but the marker is opened without following links,
  // so the type stays "unknown".
  stdfs::create_symlink(elsewhere, marker);
  EXPECT_EQ(currentPlatform(marker).bundleType, "unknown");
}

}  // namespace
}  // namespace vornik::services::updater
