/*
 * Checks what appSettingsOf keeps of a manifest made by manifest::manifestThreadBody: which
 * windows open and in what order, the fields carried over unchanged, and a window icon that is
 * only sized when its function is called.
 */
#include "src/app_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornik {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;

// kBytes is static, so the three bytes of /index.html keep their storage for the whole run.
manifest::AppManifest builtManifest() {
  static const std::uint8_t kBytes[] = {1, 2, 3};
  return manifest::manifestThreadBody(shell::EmbeddedFiles({{"/index.html", kBytes}}));
}

TEST(AppSettings, OpensOnlyTheWindowsMadeAtStartInTheirOrder) {
  auto manifest = builtManifest();
  ASSERT_FALSE(manifest.windows.empty());
  // Copied before the manifest is moved away, so its fields stay readable for the comparisons
  // below.
  const auto main = manifest.windows.front();
  manifest::WindowDefinition later;
  later.label = "later";
  // With create false this window must be dropped, though it sits between the two that open.
  later.create = false;
  manifest::WindowDefinition second;
  second.label = "second";
  second.resizable = false;
  second.x = 10;
  second.y = 20;
  manifest.windows.push_back(later);
  manifest.windows.push_back(second);

  const auto settings = appSettingsOf(std::move(manifest));
  ASSERT_THAT(settings.windows, ElementsAre(Field(&shell::WindowSettings::label, main.label),
                                            Field(&shell::WindowSettings::label, "second")));
  const auto& first = settings.windows[0];
  EXPECT_EQ(first.title, main.title);
  EXPECT_EQ(first.url, main.url);
  EXPECT_EQ(first.width, main.width);
  EXPECT_EQ(first.height, main.height);
  EXPECT_EQ(first.minWidth, main.minWidth);
  EXPECT_EQ(first.minHeight, main.minHeight);
  EXPECT_EQ(first.center, main.center);
  EXPECT_FALSE(settings.windows[1].resizable);
  EXPECT_EQ(settings.windows[1].x, 10);
  EXPECT_EQ(settings.windows[1].y, 20);
}

TEST(AppSettings, CarriesEachServicesSettingsAndGlobalScopeAndTheGrantsCheck) {
  const auto manifest = builtManifest();
  // Passing the const manifest copies it into the by-value parameter, leaving it whole to compare
  // against.
  const auto settings = appSettingsOf(manifest);
  EXPECT_EQ(settings.productName, manifest.productName);
  EXPECT_EQ(settings.identifier, manifest.identifier);
  EXPECT_EQ(settings.version, manifest.version);
  EXPECT_EQ(settings.serviceSettings, manifest.services.sections);
  // appSettingsOf adds one entry per key of grants.globalScope, so the two counts must match.
  ASSERT_EQ(settings.globalScopes.size(), manifest.permissions.grants.globalScope.size());
  for (const auto& [service, scope] : settings.globalScopes) {
    EXPECT_EQ(scope, manifest.permissions.globalScopeFor(service)) << service;
    EXPECT_TRUE(scope.contains("allow") && scope.contains("deny")) << service;
  }
  EXPECT_EQ(settings.commandCheck, manifest.commandCheck);
  EXPECT_TRUE(settings.embeddedFiles.find("/index.html").has_value());
}

// No display is open here, so the icon comes at the fallback size of 32 by 32.
TEST(AppSettings, SizesTheWindowIconOnlyWhenTheShellAsks) {
  auto manifest = builtManifest();
  // One RGBA pixel of four bytes, so a 32 by 32 result can only come from resizing.
  manifest.defaultWindowIcon = manifest::RgbaImage{{1, 2, 3, 4}, 1, 1};
  const auto settings = appSettingsOf(std::move(manifest));
  ASSERT_TRUE(settings.windowIcon);
  const auto icon = settings.windowIcon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  // 32 by 32 pixels at four bytes each is 4096 bytes.
  EXPECT_EQ(icon->rgba.size(), 32u * 32u * 4u);

  auto withoutIcon = builtManifest();
  withoutIcon.defaultWindowIcon.reset();
  // Without an icon the function still exists and returns an empty optional.
  EXPECT_FALSE(appSettingsOf(std::move(withoutIcon)).windowIcon().has_value());
}

}  // namespace
}  // namespace vornik
