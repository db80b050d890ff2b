#include "shell/gtk/gtk_app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shell/body_budget.h"
#include "shell/bridge_script.h"
#include "shell/command_router.h"
#include "shell/gtk/command_messages.h"
#include "shell/gtk/engine_memory.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/scheme_handler.h"
#include "shell/gtk/web_policy.h"
#include "shell/request_body.h"
#include "shell/service_host.h"
#include "shell/task_pool.h"
#include "shell/wire_contract.h"

namespace vornik::shell::gtk {

namespace {

// The way a text is shown inside a diagnostic: in double quotes, with escapes.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
    }
  }
  return out + "\"";
}

void runOnMain(std::function<void()> task) { postToMain(std::move(task)); }

// The web engine keeps its own stored data (local storage, caches) in the application's
// folders, named by its identifier as every other per-user folder of the application. Its web
// processes give back what a candidate's exam left in its caches (engine_memory.h).
WebKitWebContext* webContextFor(const std::string& identifier) {
  const auto data = std::filesystem::path(g_get_user_data_dir()) / identifier;
  const auto cache = std::filesystem::path(g_get_user_cache_dir()) / identifier;
  auto* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                  "base-cache-directory", cache.c_str(), nullptr);
  auto* pressure = memoryPressureSettings(kWebProcessPressure);
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                      "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  return context;
}

class GtkHost final : public ServiceHost {
 public:
  GtkHost(std::vector<std::string> arguments, std::filesystem::path configDir)
      : arguments_(std::move(arguments)),
        configDir_(std::move(configDir)),
        channels_(std::make_shared<ChannelHub>(
            [this](PageLoad page, std::uint32_t id) { wake(page, id); })) {}

  void postToMain(std::function<void()> task) override { runOnMain(std::move(task)); }
  void runInBackground(std::function<void()> task) override { pool_.post(std::move(task)); }
  Result<ChannelSender> channel(const CommandRequest& request, std::string_view argument) override {
    VORNIK_TRY(const auto id, parseChannelArgument(argument));
    return channels_->open(request.page, id);
  }
  void requestExit(int code, std::function<void()> afterExitSteps) override {
    runOnMain([this, code, after = std::move(afterExitSteps)]() mutable {
      exitCode_ = code;
      afterExit_ = std::move(after);
      quitMainLoop();
    });
  }
  const std::filesystem::path& configDir() const override { return configDir_; }
  const std::vector<std::string>& processArguments() const override { return arguments_; }
  void* nativeWindow(std::string_view label) const override {
    return label == "main" ? static_cast<void*>(main_.window) : nullptr;
  }

  TaskPool& pool() { return pool_; }
  std::shared_ptr<ChannelHub> channels() { return channels_; }
  WindowParts& mainWindow() { return main_; }
  int exitCode() const { return exitCode_; }
  void runAfterExit() {
    if (afterExit_) afterExit_();
  }

 private:
  // Tells the page that a channel has messages; it fetches them with the channel command.
  void wake(PageLoad page, std::uint32_t id) {
    runOnMain([this, page, id] {
      // A channel of an earlier document must not wake the new one's channel of that number.
      if (!main_.view || page != channels_->currentPage()) return;
      const auto script = wakeScript(id);
      webkit_web_view_evaluate_javascript(main_.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    });
  }

  std::vector<std::string> arguments_;
  std::filesystem::path configDir_;
  TaskPool pool_{4};
  std::shared_ptr<ChannelHub> channels_;
  WindowParts main_;
  int exitCode_ = 0;
  std::function<void()> afterExit_;
};

struct RunState {
  GtkHost* host = nullptr;
  const ServiceRegistry* services = nullptr;
  const AppSettings* settings = nullptr;
  WebKitWebContext* context = nullptr;
  std::vector<std::string> pageScripts;
  const CommandContext* commands = nullptr;
  std::optional<RgbaImage> windowIcon;  // the default icon at the display's size
  bool automated = false;
  bool windowsOpen = false;
};

gboolean openWindows(gpointer data);

// Every new document in the view, and the end of its web process, ends the page that the
// channels belong to. The hub lives as long as the host, which outlives the view.
void watchPageLoads(WebKitWebView* view, ChannelHub* channels) {
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer hub) {
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<ChannelHub*>(hub)->beginPage();
                   }),
                   channels);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer hub) {
                     static_cast<ChannelHub*>(hub)->beginPage();
                   }),
                   channels);
}

#ifdef VORNIK_AUTOMATION
WebKitWebView* onCreateAutomatedView(WebKitAutomationSession*, gpointer data) {
  auto* state = static_cast<RunState*>(data);
  if (!state->windowsOpen) openWindows(state);
  return state->host->mainWindow().view;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateAutomatedView), data);
}
#endif

// A page that replaces another (a load or reload) tells the services, which drop what the
// page before it held.
void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), "vornik-label"));
  if (!label) return;
  for (const auto& service : static_cast<RunState*>(data)->services->services()) {
    service->pageLoaded(label);
  }
}

gboolean openWindows(gpointer data) {
  auto& state = *static_cast<RunState*>(data);
  if (state.windowsOpen) return G_SOURCE_REMOVE;
  state.windowsOpen = true;
  for (const auto& definition : state.settings->windows) {
    auto parts = createWindow(
        state.context, definition, state.windowIcon, state.pageScripts, state.automated,
        [&state](WebKitWebView* view) { takeCommandMessages(view, *state.commands); });
    if (!parts.window || !parts.view) {
      std::fprintf(stderr, "Failed to setup app: cannot create window %s\n",
                   definition.label.c_str());
      std::fflush(stderr);
      std::_Exit(101);
    }
    g_signal_connect(parts.window, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer) { quitMainLoop(); }), nullptr);
    // A script's window.close() (and a WebDriver session's end) closes the window.
    g_signal_connect(parts.view, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                       gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
                     }),
                     nullptr);
    g_object_set_data_full(G_OBJECT(parts.view), "vornik-label", g_strdup(definition.label.c_str()),
                           g_free);
    g_signal_connect(parts.view, "load-changed", G_CALLBACK(onLoadChanged), &state);
    if (definition.label == "main") {
      state.host->mainWindow() = parts;
      watchPageLoads(parts.view, state.host->channels().get());
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

int buildAndRun(AppBuilder builder, AppSettings settings) {
  const auto report = [&settings](const std::string& diagnostic) {
    std::fprintf(stderr, "error while running %s: %s\n", settings.productName.c_str(),
                 diagnostic.c_str());
    return 101;
  };
  // Still the only thread, and no engine process has started.
  returnLargeBlocksInEngineProcesses();
  // The desktop matches a window to its desktop entry by the window's class (WM_CLASS) or, on
  // Wayland, its application id: both are the identifier, after which the entry is named.
  g_set_prgname(settings.identifier.c_str());
  int argc = 0;
  if (!gtk_init_check(&argc, nullptr)) {
    return report("Runtime(" + quoted("cannot open the display") + ")");
  }
  gdk_set_program_class(settings.identifier.c_str());

  auto configDir = std::filesystem::path(g_get_user_config_dir()) / settings.identifier;
  GtkHost host(builder.arguments(), configDir);

  // The host services start in registration order, each with its own settings section.
  static const Json kNoSettings = nullptr;
  for (const auto& service : builder.services().services()) {
    const auto section = settings.serviceSettings.find(service->name());
    auto started = service->setup(
        section == settings.serviceSettings.end() ? kNoSettings : section->second, host);
    if (!started) {
      return report("PluginInitialization(" + quoted(service->name()) + ", " +
                    quoted(started.error()) + ")");
    }
  }

  CommandRouter router(builder.services(), settings.commandCheck, host.channels(), host.pool(),
                       {builder.bridgeKey(), std::string(kOwnOrigin), settings.version},
                       std::move(settings.globalScopes));
  BodyBudget bodies(kMaxBodyBytesInFlight);
  const CommandContext commands{&router, &bodies,
                                [&host](WebKitWebView* view) {
                                  return view == host.mainWindow().view ? std::string("main")
                                                                        : std::string();
                                },
                                relayScript(kOwnOrigin)};

  RunState state;
  state.host = &host;
  state.services = &builder.services();
  state.settings = &settings;
  state.context = webContextFor(settings.identifier);
  // The display's icon size is known only now that GTK runs, and only on this thread.
  if (settings.windowIcon) state.windowIcon = settings.windowIcon();
  state.commands = &commands;
  registerScheme(state.context, &settings.embeddedFiles);
  refuseDownloads(state.context);
  // The bridge script runs first: the services' page scripts take its invoke when they run.
  state.pageScripts.push_back(bridgeScript(builder.bridgeKey(), kOwnOrigin));
  for (const auto& service : builder.services().services()) {
    auto script = service->pageScript();
    if (!script.empty()) state.pageScripts.push_back(std::move(script));
  }
#ifdef VORNIK_AUTOMATION
  // Only a test build, and only when a WebDriver started the process, lets automation in.
  state.automated = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  if (state.automated) {
    webkit_web_context_set_automation_allowed(state.context, TRUE);
    g_signal_connect(state.context, "automation-started", G_CALLBACK(onAutomationStarted), &state);
  }
#endif

  g_idle_add(openWindows, &state);
  gtk_main();
  // Answers and channel wake-ups that come from now on are dropped, never run off the main
  // thread.
  markMainLoopEnded();

  for (const auto& service : builder.services().services()) service->exit();
  host.runAfterExit();
  std::fflush(nullptr);
  // Workers may still hold long tasks (a download); the process ends here without waiting.
  std::_Exit(host.exitCode());
}

}  // namespace vornik::shell::gtk
