#include "shell/gtk/scheme_handler.h"

#include <libsoup/soup.h>

#include "shell/asset_server.h"
#include "shell/command_fwd.h"
#include "shell/gtk/gobject_ptr.h"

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

Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

void handleRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& files = *static_cast<const EmbeddedFiles*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string whole = uri ? uri : "";
  // Everything after "scheme://host" is the path with its query and fragment.
  const auto afterScheme = whole.find("://");
  const auto pathStart =
      afterScheme == std::string::npos ? std::string::npos : whole.find('/', afterScheme + 3);
  const std::string path = pathStart == std::string::npos ? "/" : whole.substr(pathStart);

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::string_view(method) == "POST" && isCommandPath(path)) {
    // The body stays unread whatever its form: WebKit crashes the process when asked for a
    // Blob body, which any script can send.
    finish(request, kFailureStatus, kErrorType, textBytes(kFetchRefusal));
    return;
  }
  auto served = serveFile(files, path);
  finish(request, kAnswerStatus, served.contentType, std::move(served.bytes));
}

}  // namespace

void registerScheme(WebKitWebContext* context, const EmbeddedFiles* files) {
  webkit_web_context_register_uri_scheme(context, kScheme, handleRequest,
                                         const_cast<EmbeddedFiles*>(files), nullptr);
}

}  // namespace vornik::shell::gtk
