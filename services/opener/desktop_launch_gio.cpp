// Desktop launching through GIO: default handlers by URI scheme and the freedesktop file
// manager interface.
#include <gio/gio.h>

#include <memory>

#include "services/opener/desktop_launch.h"

namespace vornik::services::opener {

namespace {

// Owns the GError that a GLib call fills in and frees it on scope exit. text answers "unknown
// error" when the call left none.
struct ErrorText {
  GError* error = nullptr;
  ~ErrorText() { g_clear_error(&error); }
  std::string text() const { return error ? error->message : "unknown error"; }
};

// The deleter is a plain function pointer, so each pointer names its own free function, or a
// lambda without captures.
template <class T>
using GPtr = std::unique_ptr<T, void (*)(gpointer)>;

}  // namespace

Result<void> openWithDefaultHandler(const std::string& url) {
  ErrorText error;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error.error)) {
    return fail("cannot open " + url + ": " + error.text());
  }
  return {};
}

Result<void> revealInFolder(const std::string& absolutePath) {
  GPtr<GFile> file(g_file_new_for_path(absolutePath.c_str()), g_object_unref);
  GPtr<char> uri(g_file_get_uri(file.get()), g_free);

  ErrorText busError;
  GPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &busError.error),
                            g_object_unref);
  // If the session bus cannot be reached, the code goes straight to opening the folder.
  if (bus) {
    const char* uris[] = {uri.get(), nullptr};
    ErrorText callError;
    // Asks the FileManager1 service to show the item by its URI, with an empty second string and a
    // 5000 ms timeout. Any error or timeout leaves reply null and falls through to the folder.
    GPtr<GVariant> reply(
        g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1",
                                    "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                    "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &callError.error),
        [](gpointer value) {
          if (value) g_variant_unref(static_cast<GVariant*>(value));
        });
    if (reply) return {};
  }

  // No file manager that selects items: open the folder itself.
  GPtr<GFile> parent(g_file_get_parent(file.get()), [](gpointer value) {
    if (value) g_object_unref(value);
  });
  // The root has no parent, so the path itself is opened.
  GPtr<char> folderUri(g_file_get_uri(parent ? parent.get() : file.get()), g_free);
  ErrorText error;
  if (!g_app_info_launch_default_for_uri(folderUri.get(), nullptr, &error.error)) {
    return fail("cannot reveal " + absolutePath + ": " + error.text());
  }
  return {};
}

}  // namespace vornik::services::opener
