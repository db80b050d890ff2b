#include "shell/gtk/scheme_handler.h"

#include <libsoup/soup.h>

#include <cctype>
#include <optional>

#include "shell/asset_server.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/main_thread.h"
#include "shell/request_body.h"
#include "shell/request_origin.h"

namespace vornik::shell::gtk {

namespace {

void finish(WebKitURISchemeRequest* request, int status, std::string_view type, Bytes bytes) {
  const std::string typeText(type);
  const auto size = bytes.size();
  auto* heap = new Bytes(std::move(bytes));
  GObjectPtr<GInputStream> stream = GObjectPtr<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(heap->data(), static_cast<gssize>(size), nullptr));
  // The stream reads the vector's storage; free it with the stream.
  g_object_set_data_full(G_OBJECT(stream.get()), "vornik-bytes", heap,
                         [](gpointer data) { delete static_cast<Bytes*>(data); });

  auto* response = webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, typeText.c_str());
  // fetch() only sees the type when it is also among the headers.
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", typeText.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void refuse(WebKitURISchemeRequest* request, const std::string& text) {
  finish(request, kFailureStatus, kErrorType, textBytes(text));
}

// Reads at most `limit` bytes of the body; a longer body is refused once the limit is passed.
// Call only for an admitted request (see answerCommand).
Result<Bytes> readBody(WebKitURISchemeRequest* request, std::size_t limit) {
  Bytes body;
  GObjectPtr<GInputStream> stream =
      GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  constexpr std::size_t kChunk = 1 << 20;
  for (;;) {
    const auto size = body.size();
    body.resize(size + kChunk);
    GError* error = nullptr;
    const auto got = g_input_stream_read(stream.get(), body.data() + size, kChunk, nullptr, &error);
    if (got < 0) {
      std::string text = "could not read the command request: ";
      text += error ? error->message : "unknown error";
      g_clear_error(&error);
      return fail(text);
    }
    body.resize(size + static_cast<std::size_t>(got));
    if (body.size() > limit) return fail(tooLargeText(limit));
    if (got == 0) return body;
  }
}

Headers readHeaders(WebKitURISchemeRequest* request) {
  Headers headers;
  auto* soup = webkit_uri_scheme_request_get_http_headers(request);
  if (!soup) return headers;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    std::string lower(name);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers[lower] = value;
  }
  return headers;
}

void finishCommand(WebKitURISchemeRequest* request, CommandOutcome outcome) {
  if (!outcome) {
    refuse(request, outcome.error());
  } else if (auto* bytes = std::get_if<Bytes>(&outcome.value())) {
    finish(request, kAnswerStatus, kBytesType, std::move(*bytes));
  } else if (auto* text = std::get_if<JsonText>(&outcome.value())) {
    finish(request, kAnswerStatus, kJsonType, textBytes(text->text));
  } else {
    const auto& json = std::get<Json>(outcome.value());
    finish(request, kAnswerStatus, kJsonType,
           textBytes(json.dump(-1, ' ', false, Json::error_handler_t::replace)));
  }
}

void answerCommand(WebKitURISchemeRequest* request, SchemeContext& context, std::string name) {
  IpcRequest ipc;
  ipc.name = std::move(name);
  ipc.headers = readHeaders(request);
  auto* view = webkit_uri_scheme_request_get_web_view(request);
  ipc.webviewLabel = context.windowLabelOf ? context.windowLabelOf(view) : "";
  ipc.windowLabel = ipc.webviewLabel;
  const char* address = view ? webkit_web_view_get_uri(view) : nullptr;
  ipc.origin = requestOrigin(address ? address : "", ipc.headers, kOwnOrigin);

  // The key and the origin come from the headers and are checked before the body is touched:
  // WebKit crashes the whole process when asked for a Blob body, which any page can send.
  auto admitted = context.router->admit(ipc);
  if (!admitted) {
    refuse(request, admitted.error());
    return;
  }
  const auto type = ipc.headers.find("content-type");
  auto body = readBody(request, maxBodyBytes(type == ipc.headers.end()
                                                 ? std::nullopt
                                                 : std::optional<std::string_view>(type->second)));
  if (!body) {
    refuse(request, body.error());
    return;
  }
  ipc.body = std::move(body).value();

  // The request stays alive until the answer comes back to the main thread; an answer that
  // comes after the loop has ended is dropped, and the request with it.
  g_object_ref(request);
  context.router->run(std::move(ipc), [request](CommandOutcome outcome) {
    postToMain([request, outcome = std::move(outcome)]() mutable {
      finishCommand(request, std::move(outcome));
      g_object_unref(request);
    });
  });
}

void handleRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto& context = *static_cast<SchemeContext*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string whole = uri ? uri : "";
  // Everything after "scheme://host" is the path with its query and fragment.
  const auto afterScheme = whole.find("://");
  const auto pathStart =
      afterScheme == std::string::npos ? std::string::npos : whole.find('/', afterScheme + 3);
  const std::string path = pathStart == std::string::npos ? "/" : whole.substr(pathStart);

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::string_view(method) == "POST" && isCommandPath(path) && context.router) {
    // Only the served origin itself takes commands: the page's guard against Blob bodies
    // knows no other, so the body of a request to another host or port is never read.
    auto name = commandNameOf(whole);
    if (!name) {
      refuse(request, "command requests go to " + std::string(kServedOrigin) + " only");
      return;
    }
    answerCommand(request, context, std::move(*name));
    return;
  }
  auto served = serveFile(*context.files, path);
  finish(request, kAnswerStatus, served.contentType, std::move(served.bytes));
}

}  // namespace

void registerScheme(WebKitWebContext* context, SchemeContext* scheme) {
  webkit_web_context_register_uri_scheme(context, kScheme, handleRequest, scheme, nullptr);
}

}  // namespace vornik::shell::gtk
