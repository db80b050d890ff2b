#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornik::shell {

// A picture as tightly packed 8-bit RGBA rows.
struct RgbaImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// An sRGB colour, 8 bits a channel.
struct RgbColor {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// One window the shell opens at start.
struct WindowSettings {
  std::string label = "main";
  std::string url = "index.html";  // an application page; "index.html" stands for the root
  std::string title;
  double width = 800, height = 600;
  std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool focus = true, focusable = true, visible = true, decorations = true;
  bool alwaysOnTop = false, alwaysOnBottom = false, skipTaskbar = false;
  // Painted from the window's first frame, and by the view until the page paints; none leaves
  // the toolkit's own (a white view).
  std::optional<RgbColor> backgroundColor;
};

}  // namespace vornik::shell
