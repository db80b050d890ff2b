// Another application on the test display, for the end-to-end tests of what reaches the
// exam window from outside it:
//
//   vornik-e2e-other-app uri <uri>    a small window at the screen's top left whose label can be
//                                     dragged, offering <uri> as a file list
//   vornik-e2e-other-app text <text>  the same, offering <text> as plain text
//   vornik-e2e-other-app clipboard <text>   owns the clipboard and the primary selection
//
// It prints "ready" once its window is shown (or it owns the selections), for a drag
// "drag-action <n>" each time the window under the pointer changes the action it would take
// (0: none), and "drag-end" when the drop has been answered, so a test waits on lines instead
// of time.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

const char* offered = nullptr;
bool offersUris = false;

void onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  if (offersUris) {
    gchar* uris[] = {const_cast<gchar*>(offered), nullptr};
    gtk_selection_data_set_uris(data, uris);
  } else {
    gtk_selection_data_set_text(data, offered, -1);
  }
}

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

void onDragEnd(GtkWidget*, GdkDragContext*, gpointer) { say("drag-end"); }

// The target's answers come asynchronously: a release before it has said that it takes the
// drop counts as a drop on nothing.
void onActionChanged(GdkDragContext*, GdkDragAction action, gpointer) {
  std::printf("drag-action %d\n", static_cast<int>(action));
  std::fflush(stdout);
}

void onDragBegin(GtkWidget*, GdkDragContext* context, gpointer) {
  g_signal_connect(context, "action-changed", G_CALLBACK(onActionChanged), nullptr);
}

gboolean onDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) {
  std::printf("drag-failed %d\n", static_cast<int>(result));
  std::fflush(stdout);
  return TRUE;  // no animation of the label flying back
}

void onMapped(GtkWidget*, GdkEvent*, gpointer) { say("ready"); }

int dragSource() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Other app");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 120);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("Drag me"));
  gtk_container_add(GTK_CONTAINER(window), box);

  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0,
                      GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  if (offersUris) {
    gtk_drag_source_add_uri_targets(box);
  } else {
    gtk_drag_source_add_text_targets(box);
  }
  g_signal_connect(box, "drag-data-get", G_CALLBACK(onDragDataGet), nullptr);
  g_signal_connect(box, "drag-begin", G_CALLBACK(onDragBegin), nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(onDragEnd), nullptr);
  g_signal_connect(box, "drag-failed", G_CALLBACK(onDragFailed), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(onMapped), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

int clipboardOwner() {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), offered, -1);
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY), offered, -1);
  say("ready");
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s uri|text|clipboard <value>\n", argv[0]);
    return 2;
  }
  offered = argv[2];
  offersUris = std::strcmp(argv[1], "uri") == 0;
  if (offersUris || std::strcmp(argv[1], "text") == 0) return dragSource();
  if (std::strcmp(argv[1], "clipboard") == 0) return clipboardOwner();
  std::fprintf(stderr, "unknown mode %s\n", argv[1]);
  return 2;
}
