#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/body_budget.h"
#include "shell/command_router.h"

namespace vornik::shell::gtk {

struct CommandContext {
  const CommandRouter* router = nullptr;
  BodyBudget* budget = nullptr;  // the bodies of every view's requests in flight
  // Label of the window that owns a web view ("main"), or empty when unknown.
  std::function<std::string(WebKitWebView*)> windowLabelOf;
  std::string relayScript;  // bridge_relay.js for the served origin
};

// Takes the view's command requests: runs the command relay in its own script world in the
// view's top documents of the served origin, and answers the script messages it sends with the
// routed commands' answers. Call before the view loads anything; `context` must outlive the
// view.
void takeCommandMessages(WebKitWebView* view, const CommandContext& context);

}  // namespace vornik::shell::gtk
