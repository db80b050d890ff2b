#include "shell/gtk/main_window.h"

#include <cstdio>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/scheme_handler.h"
#include "shell/gtk/web_policy.h"

namespace vornik::shell::gtk {

namespace {

void setIcon(GtkWindow* window, const RgbaImage& icon) {
  if (icon.rgba.empty() || icon.width == 0 || icon.height == 0) return;
  auto* copy = new std::vector<std::uint8_t>(icon.rgba);
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      copy->data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4),
      [](guchar*, gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, copy));
  gtk_window_set_icon(window, pixbuf.get());
}

// One colour from the window's first frame until the page paints: the window system fills the
// new window with it as it maps, GTK paints the window with it, and the view paints it until the
// page's first paint (and wherever the page stays transparent). Only this window takes it.
void paintBackground(GtkWindow* window, WebKitWebView* view, const RgbColor& colour) {
  const GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &rgba);
  char css[64];
  std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", colour.red,
                colour.green, colour.blue);
  auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Without a background of its own the X window shows what lay beneath it (black under a bare
  // X server) until GTK's first paint, 0.1-0.2 s after mapping. GTK deprecates setting it in
  // favour of painting, which cannot cover that gap.
  gtk_widget_realize(GTK_WIDGET(window));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gtk_widget_get_window(GTK_WIDGET(window)), &rgba);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// A window URL naming an application page opens that page on the own origin; the start
// page stands for the root.
std::string startAddress(const std::string& url) {
  const auto origin = std::string(kOwnOrigin);
  if (url.empty() || url == "index.html" || url == "/index.html" || url == "/") return origin + "/";
  return origin + (url.front() == '/' ? "" : "/") + url;
}

}  // namespace

WindowParts createWindow(WebKitWebContext* context, const WindowSettings& definition,
                         const std::optional<RgbaImage>& icon,
                         const std::vector<std::string>& pageScripts, bool automated,
                         const std::function<void(WebKitWebView*)>& prepare) {
  auto* content = webkit_user_content_manager_new();
  // The page scripts run in documents of the application's own origin only; the bridge script
  // checks the origin once more itself.
  const auto ownPages = std::string(kOwnOrigin) + "/*";
  const gchar* const allowList[] = {ownPages.c_str(), nullptr};
  // In the order given: the engine runs user scripts in the order they were added.
  for (const auto& source : pageScripts) {
    auto* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  // Classic scroll bars that take their own room. With software rendering, an overlay scroll
  // bar of a box whose content overflows is repainted at about 40 frames a second for as long as
  // it shows, idle or not, and each such frame widens the repainted area of whatever else
  // changes in it (a keystroke, the caret's pulse) to a band across the window.
  g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);

  auto* settings = webkit_settings_new();
  // Software rendering: steady on machines without a GPU and lighter on memory.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, automated);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  keepOnOwnPages(view);
  if (prepare) prepare(view);

  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, definition.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(definition.width),
                              static_cast<int>(definition.height));
  GdkGeometry hints{};
  int mask = 0;
  if (definition.minWidth || definition.minHeight) {
    hints.min_width = static_cast<int>(definition.minWidth.value_or(0));
    hints.min_height = static_cast<int>(definition.minHeight.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (definition.maxWidth || definition.maxHeight) {
    hints.max_width = static_cast<int>(definition.maxWidth.value_or(G_MAXINT));
    hints.max_height = static_cast<int>(definition.maxHeight.value_or(G_MAXINT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
  gtk_window_set_resizable(window, definition.resizable);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_deletable(window, definition.closable);
  gtk_window_set_keep_above(window, definition.alwaysOnTop);
  gtk_window_set_keep_below(window, definition.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(window, definition.skipTaskbar);
  gtk_window_set_accept_focus(window, definition.focusable);
  if (definition.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (definition.x && definition.y) {
    gtk_window_move(window, static_cast<int>(*definition.x), static_cast<int>(*definition.y));
  }
  if (icon) setIcon(window, *icon);
  if (definition.backgroundColor) paintBackground(window, view, *definition.backgroundColor);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  webkit_web_view_load_uri(view, startAddress(definition.url).c_str());
  if (definition.maximized) gtk_window_maximize(window);
  if (definition.fullscreen) gtk_window_fullscreen(window);
  if (definition.visible) gtk_widget_show_all(GTK_WIDGET(window));
  if (definition.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
  return {window, view};
}

}  // namespace vornik::shell::gtk
