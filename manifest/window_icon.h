#pragma once

// The default window icon, Linux edition: the application icon built into the
// executable (it stands for icon resource 32512), decoded with gdk-pixbuf into RGBA while the
// manifest is built. The system's icon size is known only once GTK has opened the display, so
// the window gets the icon scaled to that size when it is created, on the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "shell/result.h"
#include "shell/window_settings.h"

namespace vornik::manifest {

using RgbaImage = shell::RgbaImage;

struct IconSize {
  int width = 0;
  int height = 0;
  bool operator==(const IconSize&) const = default;
};

inline constexpr int kFallbackIconDimension = 32;
inline constexpr std::string_view kIconWarning =
    "failed to load the default window icon from the application icon resource: ";

// A dimension the system reports as 0 or less becomes 32.
IconSize effectiveIconSize(IconSize reported);

// The system's standard icon size in device pixels: GTK's dialog icon size times the display's
// scale factor; {0, 0} while no display is open. Main thread only, after GTK is initialised.
IconSize systemIconSize();

// The application icon's PNG bytes as built into the executable; empty when the build had
// no icon file.
std::span<const std::uint8_t> applicationIconResource();

// Decodes an icon image into tightly packed RGBA rows, at its own size or at exactly `size`.
// An image without an alpha channel becomes opaque.
Result<RgbaImage> decodeIcon(std::span<const std::uint8_t> resource,
                             std::optional<IconSize> size = std::nullopt);

// The icon scaled to exactly `size`.
Result<RgbaImage> scaleIcon(const RgbaImage& icon, IconSize size);

using WarningSink = std::function<void(std::string_view line)>;

// The manifest's step: decode the resource at its own size; on failure the warning line
// (kIconWarning + the error) to `warn` (stderr when empty) and no icon.
std::optional<RgbaImage> loadDefaultWindowIcon(std::span<const std::uint8_t> resource,
                                               const WarningSink& warn = {});

// The window's step: the default icon at the system's size (`reported`, each dimension of 0
// or less taken as 32); a failure warns as above and gives no icon.
std::optional<RgbaImage> windowIconAt(const std::optional<RgbaImage>& icon, IconSize reported,
                                      const WarningSink& warn = {});

}  // namespace vornik::manifest
