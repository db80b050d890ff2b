/*
 * Closes the web engine's ways out of the application. refuseDownloads hooks a context so that
 * every download the engine starts is cancelled. keepOnOwnPages hooks a view so that a navigation
 * goes ahead only when mayNavigateTo allows it, and a new window never opens. Any other decision
 * is left to WebKit's default.
 */
#include "shell/gtk/web_policy.h"

#include "shell/gtk/scheme_handler.h"
#include "shell/navigation_rule.h"

namespace vornik::shell::gtk {

namespace {

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* address =
          webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A request with no address becomes the empty string, which mayNavigateTo refuses.
      if (mayNavigateTo(address ? address : "", kOwnOrigin)) return FALSE;  // the default: load
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    // Returning FALSE leaves the decision to the engine's default handling.
    default:
      return FALSE;  // responses: downloads among them end at refuseDownloads
  }
}

}  // namespace

void refuseDownloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
}

void keepOnOwnPages(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
}

}  // namespace vornik::shell::gtk
