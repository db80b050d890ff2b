// The configuration half of the manifest as buildManifest makes it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "manifest/app_manifest.h"
#include "manifest/base64.h"
#include "manifest/grant_check.h"
#include "manifest/url.h"
#include "manifest/version.h"
#include "manifest/window_icon.h"

namespace vornik::manifest {
namespace {

using ::testing::ElementsAre;

// Builds the manifest once, through the same thread body the host runs, and caches it for every
// test. kBytes has static storage, so the embedded file's bytes last as long as the cached
// manifest.
const AppManifest& manifest() {
  static const AppManifest built = [] {
    static const std::uint8_t kBytes[] = {1, 2, 3};
    return manifestThreadBody(shell::EmbeddedFiles({{"/index.html", kBytes}}));
  }();
  return built;
}

// The values themselves are the program's settings; these check that they agree with each other
// and with the build, the grants and the repository.
TEST(Configuration, IdentityAgreesWithTheBuildAndThePackage) {
  // VORNIK_PROJECT_VERSION comes from the build, so the compiled-in version cannot drift from the
  // project's version.
  EXPECT_EQ(manifest().version, VORNIK_PROJECT_VERSION);
  EXPECT_EQ(manifest().package.name, manifest().productName);
  auto parsed = parseSemanticVersion(manifest().version);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(manifest().package.version, *parsed);
  EXPECT_FALSE(manifest().package.authors.empty());
}

TEST(Configuration, DevelopmentAddressIsLoopbackAndNeverTheServedOrigin) {
  auto reparsed = parseUrl(manifest().devUrl);
  ASSERT_TRUE(reparsed.ok());
  // buildManifest stored devUrl as the serialized parse, so parsing it again must give back the
  // same text.
  EXPECT_EQ(reparsed->serialize(), manifest().devUrl);
  EXPECT_EQ(manifest().devAddress.host, "localhost");
  EXPECT_NE(manifest().devAddress.scheme, "vornik");
  EXPECT_EQ(manifest().frontendFolder, std::filesystem::path(manifest().frontendDist));
}

TEST(Configuration, TheOneWindowIsTheOneTheGrantsNameAndFitsItsMinimum) {
  ASSERT_EQ(manifest().windows.size(), 1u);
  const auto& w = manifest().windows[0];
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.title, manifest().productName);
  // Both minimums must be set before they are dereferenced below. The initial size must then be at
  // least the minimum, e.g. 1280 is not below 1024.
  ASSERT_TRUE(w.minWidth && w.minHeight);
  EXPECT_GE(w.width, *w.minWidth);
  EXPECT_GE(w.height, *w.minHeight);
  // The window's own label fills both label slots of the check input, so the grants must reach
  // this window by its name.
  EXPECT_TRUE(manifest()
                  .commandCheck->check({"plugin:sql|select", w.label, w.label, kServedOrigin, true})
                  .ok());
  // A window the user can always move, size and close.
  EXPECT_TRUE(w.resizable && w.minimizable && w.closable && w.decorations && w.visible);
  EXPECT_FALSE(w.fullscreen || w.alwaysOnTop || w.skipTaskbar || w.transparent);
}

TEST(Configuration, EveryBundleIconIsInTheRepository) {
  EXPECT_FALSE(manifest().bundleIcons.empty());
  for (const auto& icon : manifest().bundleIcons) {
    // Icon paths are relative to the source tree, and streaming the path names whichever icon is
    // missing.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(VORNIK_SOURCE_DIR) / icon))
        << icon;
  }
}

TEST(Configuration, OnlySqlAndUpdaterHaveSettings) {
  const auto& services = manifest().services;
  std::vector<std::string> names;
  for (const auto& [name, section] : services.sections) names.push_back(name);
  EXPECT_THAT(names, ElementsAre("sql", "updater"));
  // Lookups use exact map keys, so an empty name, a different case or a trailing space each get
  // null.
  for (const char* other : {"process", "dialog", "fs", "opener", "app", "", "SQL", "updater "}) {
    EXPECT_TRUE(services.sectionFor(other).is_null()) << other;
  }
  EXPECT_EQ(services.sectionFor("sql"), Json::parse(R"({"preload": ["sqlite:typingtest.db"]})"));
}

TEST(Configuration, UpdaterSettings) {
  const Json& updater = manifest().services.sectionFor("updater");
  ASSERT_TRUE(updater.is_object());
  std::vector<std::string> keys;
  for (const auto& [key, value] : updater.items()) keys.push_back(key);
  // nlohmann::json objects keep their keys sorted, so this order is alphabetical, not the order
  // the keys were inserted.
  EXPECT_THAT(keys, ElementsAre("endpoints", "pubkey", "windows"));  // no other updater keys

  ASSERT_EQ(updater["endpoints"].size(), 1u);
  // The double-brace placeholders stay as literal text in the endpoint; only the host comes from
  // the build.
  EXPECT_EQ(updater["endpoints"][0], "https://" VORNIK_UPDATE_HOST_FOR_TEST
                                     "/api/v1/update/demo/{{target}}/{{arch}}/{{current_version}}");
  EXPECT_EQ(updater["windows"], Json::parse(R"({"installMode": "passive"})"));

  // The Base64 of the whole minisign public-key file the build was configured with.
  std::ifstream file(VORNIK_UPDATE_PUBKEY_PATH, std::ios::binary);
  ASSERT_TRUE(file.good());
  // Reads the whole file in binary mode, so the encoded text includes the comment line and any
  // trailing newline.
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  EXPECT_TRUE(text.starts_with("untrusted comment: minisign public key")) << text;
  EXPECT_EQ(updater["pubkey"], base64Encode(text));
}

// The icon is the repository's artwork, read here on its own, pixel for pixel.
TEST(Configuration, DefaultWindowIconIsTheApplicationIcon) {
  GError* error = nullptr;
  GdkPixbuf* file = gdk_pixbuf_new_from_file(VORNIK_APP_ICON_PATH, &error);
  ASSERT_NE(file, nullptr) << (error ? error->message : "");
  // Adding an alpha channel makes each pixel four bytes, the layout of icon->rgba. FALSE keeps
  // every pixel opaque instead of turning one colour transparent.
  GdkPixbuf* expected = gdk_pixbuf_add_alpha(file, FALSE, 0, 0, 0);
  g_object_unref(file);
  const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(expected));
  const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(expected));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(expected));
  const guchar* pixels = gdk_pixbuf_read_pixels(expected);

  const auto& icon = manifest().defaultWindowIcon;
  ASSERT_TRUE(icon.has_value()) << "the executable carries no application icon";
  ASSERT_EQ(icon->width, width);
  ASSERT_EQ(icon->height, height);
  std::size_t differing = 0;
  for (std::uint32_t row = 0; row < height; ++row) {
    // The pixbuf's row stride may include padding, so rows are compared one at a time. A packed
    // icon row starts at row*width*4 and a file row at row*stride; a 32-pixel row is 128 bytes in
    // both.
    if (std::memcmp(icon->rgba.data() + row * width * 4, pixels + row * stride, width * 4) != 0) {
      ++differing;
    }
  }
  g_object_unref(expected);
  // The count is of rows, not pixels, so a single wrong pixel counts as one differing row.
  EXPECT_EQ(differing, 0u) << "rows that differ from " << VORNIK_APP_ICON_PATH;
}

TEST(Configuration, PermissionHalf) {
  const auto& permissions = manifest().permissions;
  EXPECT_EQ(permissions.tables, &acl::generatedAcl());
  EXPECT_EQ(permissions.grants, acl::grantsFrom(acl::generatedAcl()));
  // The opener scope lists each allowed value as a one-key object in grant order, with an empty
  // deny list.
  EXPECT_EQ(permissions.globalScopeFor("opener"),
            Json::parse(R"({"allow": [{"url": "mailto:*"}, {"url": "tel:*"},
                                      {"url": "http://*"}, {"url": "https://*"}],
                            "deny": []})"));
  EXPECT_TRUE(permissions.globalScopeFor("fs").is_null());

  ASSERT_NE(manifest().commandCheck, nullptr);
  // The cast yields null if the check is some other CommandCheck; a GrantCheck also gives access
  // to compiledPatterns.
  const auto* check = dynamic_cast<const GrantCheck*>(manifest().commandCheck.get());
  ASSERT_NE(check, nullptr);
  std::size_t windowPatterns = 0;
  // Every window and webview pattern of every allowed record counts once, so the sum must equal
  // the number of globs the check compiled.
  for (const auto& [key, records] : permissions.grants.allowed) {
    for (const auto& record : records)
      windowPatterns += record.windows.size() + record.webviews.size();
  }
  EXPECT_EQ(check->compiledPatterns(), windowPatterns);
  EXPECT_TRUE(check->check({"plugin:sql|select", "main", "main", kServedOrigin, true}).ok());
  // Same window, label and origin as the allowed call above, but this command must be refused.
  EXPECT_FALSE(check->check({"plugin:process|exit", "main", "main", kServedOrigin, true}).ok());
}

}  // namespace
}  // namespace vornik::manifest
