/*
 * Turns the icon PNG built into the executable into tightly packed RGBA pixels with gdk-pixbuf,
 * and sizes it for windows. decodeIcon streams the bytes through a pixbuf loader, accepts only
 * 8-bit RGB, and converts through rgbaOf, via scaled when a size is asked. scaleIcon wraps an
 * existing RgbaImage in a pixbuf that borrows its pixels and reuses scaled. loadDefaultWindowIcon
 * runs once and windowIconAt for each window; each turns a failure into one warning line and no
 * icon.
 */
#include "manifest/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace vornik::manifest {

namespace generated {
// app_icon_resource.cpp, written by the build from frontend/assets/app-icon.png.
extern const std::uint8_t kAppIcon[];
extern const std::size_t kAppIconSize;
}  // namespace generated

namespace {

// Deleter for GPtr: drops one GObject reference and ignores null, so an empty pointer can be
// destroyed.
template <class T>
struct Unref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref<T>>;

// Takes ownership of the GError: copies its message, or `fallback` when there is no error or no
// message, then frees it.
std::string takeError(GError* error, std::string_view fallback) {
  std::string text = error && error->message ? error->message : std::string(fallback);
  if (error) g_error_free(error);
  return text;
}

}  // namespace

IconSize effectiveIconSize(IconSize reported) {
  return {reported.width > 0 ? reported.width : kFallbackIconDimension,
          reported.height > 0 ? reported.height : kFallbackIconDimension};
}

IconSize systemIconSize() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  int width = 0;
  int height = 0;
  // Without a known dialog icon size this answers {0, 0}, as when no display is open.
  if (!gtk_icon_size_lookup(GTK_ICON_SIZE_DIALOG, &width, &height)) return {};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // With no primary monitor the first one stands in; with none the scale stays 1. For example a
  // 48×48 dialog size on a monitor scaled by 2 gives {96, 96}.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return {width * scale, height * scale};
}

std::span<const std::uint8_t> applicationIconResource() {
  return {generated::kAppIcon, generated::kAppIconSize};
}

namespace {

// Tightly packed RGBA rows of an 8-bit RGB(A) pixbuf; one without alpha becomes opaque.
Result<RgbaImage> rgbaOf(GdkPixbuf* pixbuf) {
  // gdk_pixbuf_add_alpha gives a new pixbuf with an alpha channel, opaque where the source had
  // none, so the copy below can count four bytes a pixel.
  GPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  if (!rgba) return fail("the icon image could not be converted to RGBA");
  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  // Pixbuf rows may be padded up to the rowstride, so each row is copied on its own: a 20-pixel
  // row takes 80 bytes in the result whatever the stride.
  for (int row = 0; row < height; ++row) {
    std::memcpy(image.rgba.data() + static_cast<std::size_t>(row) * width * 4,
                pixels + static_cast<std::size_t>(row) * stride,
                static_cast<std::size_t>(width) * 4);
  }
  return image;
}

Result<RgbaImage> scaled(GdkPixbuf* pixbuf, IconSize size) {
  if (gdk_pixbuf_get_width(pixbuf) == size.width && gdk_pixbuf_get_height(pixbuf) == size.height) {
    return rgbaOf(pixbuf);
  }
  GPtr<GdkPixbuf> resized(
      gdk_pixbuf_scale_simple(pixbuf, size.width, size.height, GDK_INTERP_BILINEAR));
  if (!resized) return fail("the icon image could not be scaled");
  return rgbaOf(resized.get());
}

// The line goes to the caller's sink when one is set, otherwise to stderr with a newline, flushed
// at once.
void sendWarning(const std::string& error, const WarningSink& warn) {
  const std::string line = std::string(kIconWarning) + error;
  if (warn) {
    warn(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
}

}  // namespace

Result<RgbaImage> decodeIcon(std::span<const std::uint8_t> resource, std::optional<IconSize> size) {
  if (resource.empty()) {
    return fail("the executable has no application icon resource (32512)");
  }
  GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  // The loader is asked to decode straight at the size; scaled still resamples if its result
  // differs.
  if (size) gdk_pixbuf_loader_set_size(loader.get(), size->width, size->height);
  GError* error = nullptr;
  if (!gdk_pixbuf_loader_write(loader.get(), resource.data(), resource.size(), &error)) {
    // Closed before it is dropped, with its own error discarded, so only the write error is
    // reported.
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    return fail(takeError(error, "the icon image could not be read"));
  }
  if (!gdk_pixbuf_loader_close(loader.get(), &error)) {
    return fail(takeError(error, "the icon image is incomplete"));
  }
  GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!loaded) return fail("the icon image holds no picture");
  // Only 8-bit RGB matches the layout rgbaOf copies; any other colour space or depth is refused.
  if (gdk_pixbuf_get_colorspace(loaded) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(loaded) != 8) {
    return fail("monochrome icons are not supported");
  }
  if (!size) return rgbaOf(loaded);
  return scaled(loaded, *size);
}

Result<RgbaImage> scaleIcon(const RgbaImage& icon, IconSize size) {
  // The byte count must match width × height × 4 before the pixels are wrapped: a 4×4 icon needs
  // 64 bytes.
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return fail("the icon image holds no picture");
  }
  // The pixbuf only borrows the pixels for the scaling.
  GPtr<GdkPixbuf> source(gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
  if (!source) return fail("the icon image could not be read");
  return scaled(source.get(), size);
}

std::optional<RgbaImage> loadDefaultWindowIcon(std::span<const std::uint8_t> resource,
                                               const WarningSink& warn) {
  auto icon = decodeIcon(resource);
  if (icon) return std::move(icon).value();
  sendWarning(icon.error(), warn);
  return std::nullopt;
}

std::optional<RgbaImage> windowIconAt(const std::optional<RgbaImage>& icon, IconSize reported,
                                      const WarningSink& warn) {
  // With no default icon this gives no icon and sends no warning.
  if (!icon) return std::nullopt;
  auto sized = scaleIcon(*icon, effectiveIconSize(reported));
  if (sized) return std::move(sized).value();
  sendWarning(sized.error(), warn);
  return std::nullopt;
}

}  // namespace vornik::manifest
