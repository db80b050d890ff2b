/*
 * Tests the window icon code against PNGs made on the fly, so no image file is needed. They cover
 * the size rule, decoding at the image's own or a requested size, scaling to a reported size,
 * opacity for images without alpha, and how each failure becomes exactly one warning line, to a
 * sink or to stderr. No display is opened, so systemIconSize is only checked for its empty answer.
 */
#include "manifest/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornik::manifest {
namespace {

// A PNG of `width` × `height` filled with one colour, made with gdk-pixbuf.
std::vector<std::uint8_t> png(int width, int height, bool alpha, std::uint8_t r, std::uint8_t g,
                              std::uint8_t b, std::uint8_t a = 255) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  // gdk_pixbuf_fill takes the colour as 0xRRGGBBAA; a pixbuf without alpha ignores the low byte.
  const guint32 pixel = static_cast<guint32>(r) << 24 | static_cast<guint32>(g) << 16 |
                        static_cast<guint32>(b) << 8 | a;
  gdk_pixbuf_fill(pixbuf, pixel);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr));
  g_object_unref(pixbuf);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

// Collects warning lines in order; the sink captures `this`, so the Warnings must outlive every
// call it is handed to.
struct Warnings {
  std::vector<std::string> lines;
  WarningSink sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

TEST(WindowIcon, SizeRule) {
  EXPECT_EQ(effectiveIconSize({0, 0}), (IconSize{32, 32}));
  // Each dimension is replaced on its own: {-5, 16} keeps 16 and only the width becomes 32.
  EXPECT_EQ(effectiveIconSize({-5, 16}), (IconSize{32, 16}));
  EXPECT_EQ(effectiveIconSize({48, 0}), (IconSize{48, 32}));
  EXPECT_EQ(effectiveIconSize({48, 48}), (IconSize{48, 48}));
}

// The size is the display's: this process never opened one, so there is none to report
// (the window's icon size on a real display is checked end to end).
TEST(WindowIcon, NoSystemSizeWithoutADisplay) {
  ASSERT_EQ(gdk_display_get_default(), nullptr);
  EXPECT_EQ(systemIconSize(), (IconSize{0, 0}));
}

TEST(WindowIcon, DecodesAtTheImagesOwnSize) {
  const auto icon = loadDefaultWindowIcon(png(20, 10, true, 10, 20, 30, 200));
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 20u);
  EXPECT_EQ(icon->height, 10u);
  ASSERT_EQ(icon->rgba.size(), 20u * 10u * 4u);
  EXPECT_EQ((std::vector<std::uint8_t>(icon->rgba.begin(), icon->rgba.begin() + 4)),
            (std::vector<std::uint8_t>{10, 20, 30, 200}));
}

TEST(WindowIcon, ZeroSizeGives32By32Rgba) {
  Warnings warnings;
  const auto bytes = png(64, 64, true, 10, 20, 30, 200);
  // A 64×64 image asked for at {0, 0} is scaled down to the 32×32 fallback; being one colour, its
  // first pixel still reads 10, 20, 30, 200.
  const auto icon = windowIconAt(loadDefaultWindowIcon(bytes), {0, 0}, warnings.sink());
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 32u * 32u * 4u);
  EXPECT_EQ(icon->rgba[0], 10);
  EXPECT_EQ(icon->rgba[1], 20);
  EXPECT_EQ(icon->rgba[2], 30);
  EXPECT_EQ(icon->rgba[3], 200);
  EXPECT_TRUE(warnings.lines.empty());
}

TEST(WindowIcon, LoadsAtTheReportedSize) {
  // Scaling also goes upward: the 1×1 source becomes 96 × 96 pixels, 36864 bytes.
  const auto icon = windowIconAt(loadDefaultWindowIcon(png(1, 1, true, 1, 2, 3, 4)), {96, 96});
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 96u);
  EXPECT_EQ(icon->height, 96u);
  EXPECT_EQ(icon->rgba.size(), 96u * 96u * 4u);
}

TEST(WindowIcon, DecodesStraightAtARequestedSize) {
  // The size goes to the loader, so the 1×1 PNG comes back as 48×48 from decoding alone.
  const auto icon = decodeIcon(png(1, 1, true, 1, 2, 3, 4), IconSize{48, 48});
  ASSERT_TRUE(icon.ok()) << icon.error();
  EXPECT_EQ(icon->width, 48u);
  EXPECT_EQ(icon->height, 48u);
  EXPECT_EQ(icon->rgba.size(), 48u * 48u * 4u);
}

TEST(WindowIcon, ImageWithoutAlphaIsOpaque) {
  // The PNG has no alpha channel, so every fourth byte must come out as 255.
  const auto icon = loadDefaultWindowIcon(png(8, 8, false, 255, 0, 0));
  ASSERT_TRUE(icon.has_value());
  for (std::size_t i = 0; i < icon->rgba.size(); i += 4) {
    ASSERT_EQ(icon->rgba[i], 255);
    ASSERT_EQ(icon->rgba[i + 1], 0);
    ASSERT_EQ(icon->rgba[i + 2], 0);
    ASSERT_EQ(icon->rgba[i + 3], 255);
  }
}

TEST(WindowIcon, MissingIconWarnsAndGivesNone) {
  Warnings warnings;
  EXPECT_FALSE(loadDefaultWindowIcon({}, warnings.sink()).has_value());
  // windowIconAt stays silent on no icon, so the one expected line comes from loading the empty
  // resource.
  EXPECT_FALSE(windowIconAt(std::nullopt, {48, 48}, warnings.sink()).has_value());
  ASSERT_EQ(warnings.lines.size(), 1u);
  EXPECT_EQ(warnings.lines[0],
            "failed to load the default window icon from the application icon resource: "
            "the executable has no application icon resource (32512)");
}

TEST(WindowIcon, WarningGoesToStandardErrorByDefault) {
  // With no sink the same line goes to stderr, ending in a newline.
  testing::internal::CaptureStderr();
  const auto icon = loadDefaultWindowIcon({});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(icon.has_value());
  EXPECT_EQ(err,
            "failed to load the default window icon from the application icon resource: "
            "the executable has no application icon resource (32512)\n");
}

TEST(WindowIcon, CorruptIconWarnsAndGivesNone) {
  auto truncated = png(16, 16, true, 1, 2, 3);
  // Half a valid PNG and bytes that are no image must both fail with the prefix plus some decoder
  // text, whose wording is left open.
  truncated.resize(truncated.size() / 2);
  const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i',
                                             'c', 'o', 'n', 0,   1,   2,   3,   4};
  for (const auto& bytes : {truncated, garbage}) {
    Warnings warnings;
    EXPECT_FALSE(loadDefaultWindowIcon(bytes, warnings.sink()).has_value());
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_TRUE(warnings.lines[0].starts_with(kIconWarning)) << warnings.lines[0];
    EXPECT_GT(warnings.lines[0].size(), kIconWarning.size()) << "no error text";
  }
}

TEST(WindowIcon, AnIconThatHoldsNoPictureWarnsWhenSized) {
  Warnings warnings;
  // Three bytes of pixels where a 4×4 icon needs 64, so scaleIcon refuses it before any pixbuf is
  // made.
  const RgbaImage broken{{1, 2, 3}, 4, 4};
  EXPECT_FALSE(windowIconAt(broken, {48, 48}, warnings.sink()).has_value());
  ASSERT_EQ(warnings.lines.size(), 1u);
  EXPECT_EQ(warnings.lines[0], std::string(kIconWarning) + "the icon image holds no picture");
}

}  // namespace
}  // namespace vornik::manifest
