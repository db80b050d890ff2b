#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/window_settings.h"

namespace vornik::shell::gtk {

struct WindowParts {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Creates a window and its web view from a window definition, with the page scripts run
// before the page's own scripts, and opens the application's start page; `prepare` is given
// the view before it loads anything.
WindowParts createWindow(WebKitWebContext* context, const WindowSettings& definition,
                         const std::optional<RgbaImage>& icon,
                         const std::vector<std::string>& pageScripts, bool automated,
                         const std::function<void(WebKitWebView*)>& prepare);

}  // namespace vornik::shell::gtk
