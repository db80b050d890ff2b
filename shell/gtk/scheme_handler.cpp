#include "shell/gtk/scheme_handler.h"

#include <libsoup/soup.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "shell/asset_server.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/text.h"

namespace vornik::shell::gtk {

namespace {

void finish(WebKitURISchemeRequest* request, int status, const std::string& type, Bytes bytes) {
  const auto size = bytes.size();
  auto* heap = new Bytes(std::move(bytes));
  GObjectPtr<GInputStream> stream = GObjectPtr<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(heap->data(), static_cast<gssize>(size), nullptr));
  // The stream reads the vector's storage; free it with the stream.
  g_object_set_data_full(G_OBJECT(stream.get()), "vornik-bytes", heap,
                         [](gpointer data) { delete static_cast<Bytes*>(data); });

  auto* response = webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // fetch() only sees the type when it is also among the headers.
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes readBody(WebKitURISchemeRequest* request) {
  Bytes body;
  GObjectPtr<GInputStream> stream =
      GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const auto got = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) break;
    body.insert(body.end(), buffer, buffer + got);
  }
  return body;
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

void answerCommand(WebKitURISchemeRequest* request, SchemeContext& context, std::string path) {
  IpcRequest ipc;
  ipc.name = percentDecode(path.substr(kIpcPrefix.size()));
  ipc.headers = readHeaders(request);
  ipc.body = readBody(request);
  auto* view = webkit_uri_scheme_request_get_web_view(request);
  ipc.webviewLabel = context.windowLabelOf ? context.windowLabelOf(view) : "";
  ipc.windowLabel = ipc.webviewLabel;
  ipc.origin = view ? originOf(webkit_web_view_get_uri(view)) : "";

  // The request stays alive until the answer comes back to the main thread.
  g_object_ref(request);
  context.router->route(std::move(ipc), [request](CommandOutcome outcome) {
    struct Answer {
      WebKitURISchemeRequest* request;
      CommandOutcome outcome;
    };
    auto* answer = new Answer{request, std::move(outcome)};
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          std::unique_ptr<Answer> owned(static_cast<Answer*>(data));
          if (!owned->outcome) {
            finish(owned->request, 400, "text/plain; charset=utf-8",
                   textBytes(owned->outcome.error()));
          } else if (auto* bytes = std::get_if<Bytes>(&owned->outcome.value())) {
            finish(owned->request, 200, "application/octet-stream", std::move(*bytes));
          } else if (auto* text = std::get_if<JsonText>(&owned->outcome.value())) {
            finish(owned->request, 200, "application/json", textBytes(text->text));
          } else {
            const auto& json = std::get<Json>(owned->outcome.value());
            finish(owned->request, 200, "application/json",
                   textBytes(json.dump(-1, ' ', false, Json::error_handler_t::replace)));
          }
          g_object_unref(owned->request);
          return G_SOURCE_REMOVE;
        },
        answer, nullptr);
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
  if (method && std::string_view(method) == "POST" && path.starts_with(kIpcPrefix) &&
      context.router) {
    answerCommand(request, context, path);
    return;
  }
  auto served = serveFile(*context.files, path);
  finish(request, 200, served.contentType, std::move(served.bytes));
}

}  // namespace

std::string originOf(const char* uri) {
  if (!uri) return {};
  const std::string_view text(uri);
  const auto afterScheme = text.find("://");
  if (afterScheme == std::string_view::npos) return {};
  const auto end = text.find_first_of("/?#", afterScheme + 3);
  return std::string(text.substr(0, end));
}

void registerScheme(WebKitWebContext* context, SchemeContext* scheme) {
  webkit_web_context_register_uri_scheme(context, kScheme, handleRequest, scheme, nullptr);
}

}  // namespace vornik::shell::gtk
