/*
 * Drives buildManifestOnThread with small body functions. One returns a manifest, which must come
 * back with the files it was given. Three throw, and death tests check each for exit code 101 and
 * exactly one line on the error output.
 */
#include "src/manifest_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vornik {
namespace {

manifest::AppManifest throwsAnError(shell::EmbeddedFiles) {
  throw std::runtime_error("src/lib:42:14: failed to parse the version as a semantic version");
}

// An int and a plain struct are not std::exception objects, so both fall to the catch-all and
// print its fixed text.
manifest::AppManifest throwsANumber(shell::EmbeddedFiles) { throw 42; }

struct NotAnException {};
manifest::AppManifest throwsAPlainObject(shell::EmbeddedFiles) { throw NotAnException{}; }

manifest::AppManifest smallManifest(shell::EmbeddedFiles files) {
  manifest::AppManifest built;
  built.productName = "built on its thread";
  built.embeddedFiles = std::move(files);
  return built;
}

TEST(ManifestThread, HandsTheBuiltManifestBack) {
  static const std::uint8_t kBytes[] = {1, 2, 3};
  const auto built = buildManifestOnThread(
      shell::EmbeddedFiles(std::vector<shell::EmbeddedFile>{{"/index.html", kBytes}}),
      smallManifest);
  ASSERT_TRUE(built.ok()) << built.error();
  EXPECT_EQ(built->productName, "built on its thread");
  EXPECT_TRUE(built->embeddedFiles.find("/index.html").has_value());
}

TEST(ManifestThreadDeathTest, AnyFailureEndsTheProcessWith101AndOneLine) {
  // The exception's what() text follows the prefix unchanged, and the trailing $ after the newline
  // rules out any further output.
  EXPECT_EXIT((void)buildManifestOnThread({}, throwsAnError), ::testing::ExitedWithCode(101),
              "failed to create the application context: src/lib:42:14: failed to parse the "
              "version as a semantic version\n$");
  for (const auto body : {throwsANumber, throwsAPlainObject}) {
    EXPECT_EXIT((void)buildManifestOnThread({}, body), ::testing::ExitedWithCode(101),
                "failed to create the application context: a failure that is not an exception "
                "object\n$");
  }
}

}  // namespace
}  // namespace vornik
