/*
 * Connects a web view's script messages to the command router. takeCommandMessages injects the
 * relay script, in its own script world, into the top frames of the served origin, and subscribes
 * to the relay's messages that expect a reply. onCommandMessage builds the request through
 * requestOf: the head, then the body, then a share of the shared body budget. It hands the request
 * to the router, and the router's answer is posted to the main thread and returned as an answer
 * record. A failure before routing is answered at once.
 */
#include "shell/gtk/command_messages.h"

#include <optional>

#include "shell/gtk/command_answer.h"
#include "shell/gtk/command_message_reader.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/scheme_handler.h"
#include "shell/request_body.h"

namespace vornik::shell::gtk {

namespace {

// Per-connection data for the handler. It is allocated in takeCommandMessages and deleted by the
// connection's destroy callback.
struct Binding {
  const CommandContext* context;
  WebKitWebView* view;
};

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const CommandOutcome& outcome) {
  webkit_script_message_reply_return_value(reply, answerRecord(context, outcome).get());
}

Result<IpcRequest> requestOf(JSCValue* message, const Binding& binding,
                             std::optional<BodyBudget::Share>& share) {
  const auto& labelOf = binding.context->windowLabelOf;
  const char* address = webkit_web_view_get_uri(binding.view);
  const MessageSender sender{labelOf ? labelOf(binding.view) : "", address ? address : ""};
  VORNIK_TRY(auto head, readCommandHead(message, *binding.context->router, sender));
  VORNIK_TRY(auto body, readCommandBody(message, head.bodyType));
  // The share is taken only after the whole body is read. When take yields nothing, the request is
  // refused with the in-flight text and nothing is routed.
  share = binding.context->budget->take(body.size());
  if (!share) return fail(inFlightTooLargeText());
  IpcRequest request;
  // The head's fields fill the IpcHead base of the request, and the body is attached after.
  static_cast<IpcHead&>(request) = std::move(head);
  request.body = std::move(body);
  return request;
}

gboolean onCommandMessage(WebKitUserContentManager*, JSCValue* message,
                          WebKitScriptMessageReply* reply, gpointer data) {
  const auto& binding = *static_cast<Binding*>(data);
  JSCContext* context = jsc_value_get_context(message);
  std::optional<BodyBudget::Share> share;
  auto request = requestOf(message, binding, share);
  if (!request) {
    answer(reply, context, request.failure());
    return TRUE;
  }
  // Both stay alive until the answer comes back to the main thread; an answer that comes after
  // the loop has ended is dropped, and they with it. The body's share goes with the answer.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  // Held through a shared pointer so both closures can carry the share. It is released when the
  // last copy goes, after the answer has been sent.
  auto held = std::make_shared<std::optional<BodyBudget::Share>>(std::move(share));
  binding.context->router->run(
      std::move(request).value(), [reply, context, held](CommandOutcome outcome) {
        postToMain([reply, context, held, outcome = std::move(outcome)]() mutable {
          answer(reply, context, outcome);
          webkit_script_message_reply_unref(reply);
          g_object_unref(context);
        });
      });
  return TRUE;
}

}  // namespace

void takeCommandMessages(WebKitWebView* view, const CommandContext& context) {
  auto* content = webkit_web_view_get_user_content_manager(view);
  const auto ownPages = std::string(kOwnOrigin) + "/*";
  const gchar* const allowList[] = {ownPages.c_str(), nullptr};
  auto* relay = webkit_user_script_new_for_world(
      context.relayScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kRelayWorld, allowList, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(relay);

  const auto signal = std::string("script-message-with-reply-received::") + kCommandHandler;
  g_signal_connect_data(
      content, signal.c_str(), G_CALLBACK(onCommandMessage), new Binding{&context, view},
      [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kCommandHandler,
                                                                         kRelayWorld);
}

}  // namespace vornik::shell::gtk
