#include "shell/gtk/main_thread.h"

#include <gtk/gtk.h>

#include <atomic>

namespace vornik::shell::gtk {

namespace {

std::atomic<bool> loopEnded = false;

}  // namespace

void postToMain(std::function<void()> task) {
  // Not g_main_context_invoke: once the loop has returned nobody owns the default context,
  // and it would run the task at once on the calling thread.
  if (loopEnded.load()) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        if (!loopEnded.load()) (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void quitMainLoop() {
  markMainLoopEnded();
  gtk_main_quit();
}

void markMainLoopEnded() { loopEnded.store(true); }

bool mainLoopEnded() { return loopEnded.load(); }

}  // namespace vornik::shell::gtk
