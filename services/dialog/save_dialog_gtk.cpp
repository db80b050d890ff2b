// The save dialog on GTK 3.
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "services/dialog/save_dialog.h"
#include "shell/text.h"

namespace vornik::services::dialog {

namespace {

// Lives as long as the dialog; a dialog destroyed without an answer answers "cancelled".
struct DialogState {
  SaveRequest request;
  SaveDone done;
  std::vector<GtkFileFilter*> filters;  // owned by the dialog, in the request's order
  bool answered = false;

  void answer(SaveChoice choice) {
    if (answered) return;
    answered = true;
    done(std::move(choice));
  }
  ~DialogState() { answer(std::optional<std::string>()); }
};

// Closes a dialog from its own response handler. The response may come from a key press that
// GTK is still delivering to the dialog's widgets (Return activates the default button), and a
// widget destroyed under that delivery is then handed the rest of the event unrealized. Hidden
// now, the dialog is gone from the screen and takes no more input; it is destroyed once the
// event has been handled.
void closeFromResponse(GtkWidget* dialog) {
  gtk_widget_hide(dialog);
  g_idle_add(
      [](gpointer widget) {
        gtk_widget_destroy(GTK_WIDGET(widget));
        g_object_unref(widget);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(dialog));
}

DialogState& stateOf(GtkWidget* dialog) {
  return *static_cast<DialogState*>(g_object_get_data(G_OBJECT(dialog), "vornik-save-state"));
}

const FileFilter* selectedFilter(GtkFileChooser* chooser, const DialogState& state) {
  auto* current = gtk_file_chooser_get_filter(chooser);
  for (std::size_t i = 0; i < state.filters.size(); ++i) {
    if (state.filters[i] == current) return &state.request.filters[i];
  }
  return state.request.filters.empty() ? nullptr : &state.request.filters.front();
}

void finish(GtkWidget* dialog, std::string path) {
  auto& state = stateOf(dialog);
  // The path goes to the page as text; a name that is not UTF-8 would arrive changed and
  // then name another file, so it is refused here.
  if (shell::utf8Lossy(path) != path) {
    state.answer(fail("the chosen file name cannot be used: it is not valid UTF-8"));
  } else {
    state.answer(std::optional<std::string>(std::move(path)));
  }
  closeFromResponse(dialog);
}

// The dialog asked before replacing the name the user typed, but not before replacing the
// name with the added extension: ask for that one here.
void askBeforeReplacing(GtkWidget* dialog, std::string path) {
  const std::filesystem::path file(path);
  auto* question = gtk_message_dialog_new(
      GTK_WINDOW(dialog), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      "A file named \xE2\x80\x9C%s\xE2\x80\x9D already exists. Do you want to replace it?",
      file.filename().c_str());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(question),
      "The file already exists in \xE2\x80\x9C%s\xE2\x80\x9D. Replacing it will overwrite its "
      "contents.",
      file.parent_path().filename().c_str());
  gtk_dialog_add_button(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(question), "_Replace", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  g_object_set_data_full(G_OBJECT(question), "vornik-save-path", g_strdup(path.c_str()), g_free);
  // The question is destroyed with the file dialog, so the dialog outlives every response.
  g_signal_connect(
      question, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
        auto* owner = GTK_WIDGET(data);
        const std::string chosen =
            static_cast<const char*>(g_object_get_data(G_OBJECT(self), "vornik-save-path"));
        closeFromResponse(GTK_WIDGET(self));
        // Declining keeps the file dialog open for another name.
        if (response == GTK_RESPONSE_ACCEPT) finish(owner, chosen);
      }),
      dialog);
  gtk_widget_show(question);
  // A message dialog clears its title while it is built; set it once it is shown, so window
  // lists name it.
  gtk_window_set_title(GTK_WINDOW(question), "Replace File");
}

void onResponse(GtkDialog* self, int response, gpointer) {
  auto* dialog = GTK_WIDGET(self);
  auto& state = stateOf(dialog);
  // Escape and closing the window answer other codes than cancel: all of them cancel.
  if (response != GTK_RESPONSE_ACCEPT) {
    state.answer(std::optional<std::string>());
    closeFromResponse(dialog);
    return;
  }
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  char* filename = gtk_file_chooser_get_filename(chooser);
  if (!filename) {
    state.answer(fail("the chosen location is not a local file"));
    closeFromResponse(dialog);
    return;
  }
  const std::string typed(filename);
  g_free(filename);
  auto path = withDefaultExtension(typed, selectedFilter(chooser, state));
  if (path != typed && g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    askBeforeReplacing(dialog, std::move(path));
    return;
  }
  finish(dialog, std::move(path));
}

}  // namespace

void showSaveDialog(void* parentWindow, const SaveRequest& request, SaveDone done) {
  auto* parent = parentWindow ? GTK_WINDOW(parentWindow) : nullptr;
  const std::string title = request.title.empty() ? "Save File" : request.title;
  auto* dialog =
      gtk_file_chooser_dialog_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  auto state = std::make_unique<DialogState>();
  state->request = request;
  state->done = std::move(done);

  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  if (!request.folder.empty() && g_file_test(request.folder.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
  }
  if (!request.fileName.empty())
    gtk_file_chooser_set_current_name(chooser, request.fileName.c_str());
  for (const auto& filter : request.filters) {
    auto* gtkFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtkFilter, filter.name.c_str());
    for (const auto& pattern : filterPatterns(filter)) {
      gtk_file_filter_add_pattern(gtkFilter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtkFilter);  // the first one added is selected
    state->filters.push_back(gtkFilter);
  }

  g_object_set_data_full(G_OBJECT(dialog), "vornik-save-state", state.release(),
                         [](gpointer data) { delete static_cast<DialogState*>(data); });
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace vornik::services::dialog
