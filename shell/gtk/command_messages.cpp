#include "shell/gtk/command_messages.h"

#include <optional>

#include "shell/command.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/scheme_handler.h"
#include "shell/request_body.h"
#include "shell/request_origin.h"
#include "shell/text.h"

namespace vornik::shell::gtk {

namespace {

using Value = GObjectPtr<JSCValue>;

struct Binding {
  const CommandContext* context;
  WebKitWebView* view;
};

Value property(JSCValue* object, const char* name) {
  return Value::adopt(jsc_value_object_get_property(object, name));
}

// The UTF-8 bytes of a JavaScript text value.
std::optional<std::string> textOf(JSCValue* value) {
  if (value == nullptr || !jsc_value_is_string(value)) return std::nullopt;
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

std::optional<std::string> textProperty(JSCValue* object, const char* name) {
  return textOf(property(object, name).get());
}

Failure unreadable(std::string_view why) {
  return fail("could not read the command request: " + std::string(why));
}

// The page's option headers, names in lower case. Only texts: the relay makes every value one.
Result<Headers> headersOf(JSCValue* message) {
  Headers headers;
  const auto object = property(message, "headers");
  if (!object || !jsc_value_is_object(object.get())) return unreadable("no headers");
  gchar** names = jsc_value_object_enumerate_properties(object.get());
  for (gchar** name = names; name != nullptr && *name != nullptr; ++name) {
    auto value = textProperty(object.get(), *name);
    if (value) headers[lowerAscii(*name)] = std::move(*value);
  }
  g_strfreev(names);
  return headers;
}

// Name, key, type and headers: what the command check decides on, before the body is read.
Result<IpcHead> headOf(JSCValue* message, const Binding& binding) {
  if (!jsc_value_is_object(message)) return unreadable("not a record");
  auto name = textProperty(message, "name");
  auto key = textProperty(message, "key");
  auto type = textProperty(message, "type");
  auto origin = textProperty(message, "origin");
  if (!name || !key || !type || !origin) return unreadable("a part is missing");
  IpcHead head;
  VORNIK_TRY(head.headers, headersOf(message));
  head.name = std::move(*name);
  head.headers[std::string(kKeyHeader)] = std::move(*key);
  head.headers["content-type"] = std::move(*type);
  const auto& labelOf = binding.context->windowLabelOf;
  head.webviewLabel = labelOf ? labelOf(binding.view) : "";
  head.windowLabel = head.webviewLabel;
  // The relay sends from the view's top document: its address, and the origin the engine
  // gave the page's message, are the request's.
  const char* address = webkit_web_view_get_uri(binding.view);
  head.origin = requestOrigin(address ? address : "", {{"origin", *origin}}, kOwnOrigin);
  return head;
}

// A raw body comes as a list of texts of one character per byte; any other body as one text.
Result<Bytes> bodyOf(JSCValue* message, const IpcHead& head) {
  const auto body = property(message, "body");
  const auto& type = head.headers.at("content-type");
  const auto limit = maxBodyBytes(type);
  Bytes bytes;
  if (!isRawContentType(type)) {
    auto text = textOf(body.get());
    if (!text) return unreadable("the body is not a text");
    if (text->size() > limit) return fail(tooLargeText(limit));
    return Bytes(text->begin(), text->end());
  }
  if (!body || !jsc_value_is_array(body.get())) return unreadable("the body is not a list");
  const auto length = jsc_value_to_int32(property(body.get(), "length").get());
  for (int index = 0; index < length; ++index) {
    const auto chunk =
        Value::adopt(jsc_value_object_get_property_at_index(body.get(), static_cast<guint>(index)));
    auto text = textOf(chunk.get());
    if (!text) return unreadable("a part of the body is not a text");
    VORNIK_TRY_VOID(appendByteText(*text, bytes, limit));
  }
  return bytes;
}

Value textValue(JSCContext* context, const std::string& text) {
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  auto value = Value::adopt(jsc_value_new_string_from_bytes(context, bytes));
  g_bytes_unref(bytes);
  return value;
}

// The answer the relay passes back: {status, type, body}, the body a text (bytes one character
// per byte).
void answer(WebKitScriptMessageReply* reply, JSCContext* context, int status, std::string_view type,
            const std::string& body) {
  auto record = Value::adopt(jsc_value_new_object(context, nullptr, nullptr));
  auto statusValue = Value::adopt(jsc_value_new_number(context, status));
  jsc_value_object_set_property(record.get(), "status", statusValue.get());
  jsc_value_object_set_property(record.get(), "type", textValue(context, std::string(type)).get());
  // A text of the host may carry bytes that are not UTF-8 (a path, say): the page gets it
  // readable rather than cut.
  gchar* valid = g_utf8_make_valid(body.data(), static_cast<gssize>(body.size()));
  jsc_value_object_set_property(record.get(), "body", textValue(context, valid).get());
  g_free(valid);
  webkit_script_message_reply_return_value(reply, record.get());
}

void answerOutcome(WebKitScriptMessageReply* reply, JSCContext* context, CommandOutcome outcome) {
  if (!outcome) {
    answer(reply, context, kFailureStatus, kErrorType, outcome.error());
  } else if (auto* bytes = std::get_if<Bytes>(&outcome.value())) {
    answer(reply, context, kAnswerStatus, kBytesType, byteText(*bytes));
  } else if (auto* text = std::get_if<JsonText>(&outcome.value())) {
    answer(reply, context, kAnswerStatus, kJsonType, text->text);
  } else {
    const auto& json = std::get<Json>(outcome.value());
    answer(reply, context, kAnswerStatus, kJsonType,
           json.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

Result<IpcRequest> requestOf(JSCValue* message, const Binding& binding,
                             std::optional<BodyBudget::Share>& share) {
  VORNIK_TRY(auto head, headOf(message, binding));
  VORNIK_TRY_VOID(binding.context->router->admit(head));
  VORNIK_TRY(auto body, bodyOf(message, head));
  share = binding.context->budget->take(body.size());
  if (!share) return fail(inFlightTooLargeText());
  IpcRequest request;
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
    answer(reply, context, kFailureStatus, kErrorType, request.error());
    return TRUE;
  }
  // Both stay alive until the answer comes back to the main thread; an answer that comes after
  // the loop has ended is dropped, and they with it. The body's share goes with the answer.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  auto held = std::make_shared<std::optional<BodyBudget::Share>>(std::move(share));
  binding.context->router->run(
      std::move(request).value(), [reply, context, held](CommandOutcome outcome) {
        postToMain([reply, context, held, outcome = std::move(outcome)]() mutable {
          answerOutcome(reply, context, std::move(outcome));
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
