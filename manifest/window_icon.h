#pragma once

// The default window icon, Linux edition: the application icon built into the
// executable (it stands for icon resource 32512), decoded with gdk-pixbuf at the system's icon
// size and handed over as RGBA.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "manifest/app_manifest.h"
#include "shell/result.h"

namespace vornik::manifest {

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

// The system's standard icon size (GTK's dialog icon size); {0, 0} when it reports none.
IconSize systemIconSize();

// The application icon's PNG bytes as built into the executable; empty when the build had
// no icon file.
std::span<const std::uint8_t> applicationIconResource();

// Decodes an icon image at exactly `size` into tightly packed RGBA rows. An image without an
// alpha channel becomes opaque.
Result<RgbaImage> decodeIcon(std::span<const std::uint8_t> resource, IconSize size);

using WarningSink = std::function<void(std::string_view line)>;

// The whole rule: size from the reported one, decode, and on failure the warning line
// (kIconWarning + the error) to `warn` (stderr when empty) and no icon.
std::optional<RgbaImage> loadDefaultWindowIcon(std::span<const std::uint8_t> resource,
                                               IconSize reported, const WarningSink& warn = {});

}  // namespace vornik::manifest
