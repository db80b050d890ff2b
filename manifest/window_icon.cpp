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

template <class T>
struct Unref {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref<T>>;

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
  int width = 0;
  int height = 0;
  if (!gtk_icon_size_lookup(GTK_ICON_SIZE_DIALOG, &width, &height)) return {};
  return {width, height};
}

std::span<const std::uint8_t> applicationIconResource() {
  return {generated::kAppIcon, generated::kAppIconSize};
}

Result<RgbaImage> decodeIcon(std::span<const std::uint8_t> resource, IconSize size) {
  if (resource.empty()) {
    return fail("the executable has no application icon resource (32512)");
  }
  GPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  gdk_pixbuf_loader_set_size(loader.get(), size.width, size.height);
  GError* error = nullptr;
  if (!gdk_pixbuf_loader_write(loader.get(), resource.data(), resource.size(), &error)) {
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    return fail(takeError(error, "the icon image could not be read"));
  }
  if (!gdk_pixbuf_loader_close(loader.get(), &error)) {
    return fail(takeError(error, "the icon image is incomplete"));
  }
  GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!loaded) return fail("the icon image holds no picture");
  if (gdk_pixbuf_get_colorspace(loaded) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(loaded) != 8) {
    return fail("monochrome icons are not supported");
  }

  GPtr<GdkPixbuf> sized;
  if (gdk_pixbuf_get_width(loaded) != size.width || gdk_pixbuf_get_height(loaded) != size.height) {
    sized.reset(gdk_pixbuf_scale_simple(loaded, size.width, size.height, GDK_INTERP_BILINEAR));
  } else {
    sized.reset(GDK_PIXBUF(g_object_ref(loaded)));
  }
  if (!sized) return fail("the icon image could not be scaled");
  // Without an alpha channel every pixel is opaque.
  GPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(sized.get(), FALSE, 0, 0, 0));
  if (!rgba) return fail("the icon image could not be converted to RGBA");

  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int row = 0; row < height; ++row) {
    std::memcpy(image.rgba.data() + static_cast<std::size_t>(row) * width * 4,
                pixels + static_cast<std::size_t>(row) * stride,
                static_cast<std::size_t>(width) * 4);
  }
  return image;
}

std::optional<RgbaImage> loadDefaultWindowIcon(std::span<const std::uint8_t> resource,
                                               IconSize reported, const WarningSink& warn) {
  auto icon = decodeIcon(resource, effectiveIconSize(reported));
  if (icon) return std::move(icon).value();
  const std::string line = std::string(kIconWarning) + icon.error();
  if (warn) {
    warn(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
  return std::nullopt;
}

}  // namespace vornik::manifest
