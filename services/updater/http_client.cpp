/*
 * Runs one HTTP GET through libcurl's easy interface. onHeader and onData share a Transfer, which
 * follows the headers of each answer and decides which answer is the final one. It reports that
 * answer once through OnAnswer, before any body bytes reach OnBody. A failure from either callback
 * is kept in the Transfer and returned before libcurl's own error. libcurl's global setup runs
 * once per process, before the first handle is made.
 */
#include "services/updater/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace vornik::services::updater {

namespace {

// Deleters that let unique_ptr free the easy handle and the header list on every return path.
struct EasyClose {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// This lives on httpGet's stack for the length of curl_easy_perform. The callback pointers are
// never null there, though the functions they point to may be empty.
struct Transfer {
  CURL* curl = nullptr;
  const OnAnswer* onAnswer = nullptr;
  const OnBody* onBody = nullptr;
  bool answered = false;
  bool hasLocation = false;  // the answer whose headers are being read names a new location
  // A callback that returns 0 makes libcurl abort the transfer. This field keeps the reason for
  // that abort.
  std::optional<Failure> stoppedBy;
  HttpAnswer answer;

  // Whether the answer whose headers just ended is only a step to another one: an interim 1xx
  // answer, or a redirect with a location (libcurl follows those here).
  bool isIntermediate() const {
    // If no status is known, status stays 0, which is neither 1xx nor 3xx.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return true;
    // A 304 is final even when it has a Location, and any 3xx without a Location is final too.
    return hasLocation && status >= 300 && status < 400 && status != 304;
  }

  // Reports the answer once its status is final (not a redirect we follow, not 1xx).
  bool reportAnswer() {
    // answered makes the report happen once. That one report may come from the end of the headers,
    // from the first body piece, or from httpGet after a bodiless answer.
    if (answered) return true;
    answered = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A length of -1 means libcurl knows none, and contentLength stays empty.
    if (length >= 0) answer.contentLength = static_cast<std::uint64_t>(length);
    // An empty OnAnswer is skipped, so an empty one accepts every answer.
    if (*onAnswer) {
      if (auto accepted = (*onAnswer)(answer); !accepted) {
        stoppedBy = accepted.failure();
        return false;
      }
    }
    return true;
  }
};

// Only `text` is lowered, so `prefix` must be given in lower case. "LOCATION:" therefore matches
// "location:".
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

// Each header line of each answer, the status line first and an empty line last. The answer is
// reported at that empty line, so "Started" does not wait for the first body bytes.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  // Each status line starts a new answer, so a Location from a redirect already followed does not
  // carry over to the next answer.
  if (line.starts_with("HTTP/")) {
    transfer.hasLocation = false;
  } else if (startsWithNoCase(line, "location:")) {
    transfer.hasLocation = true;
  } else if (line == "\r\n" || line == "\n") {
    // Returning 0 instead of the length makes libcurl abort. httpGet then returns stoppedBy rather
    // than the write error.
    if (!transfer.isIntermediate() && !transfer.reportAnswer()) return 0;
  }
  return length;
}

std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // If the answer was already reported, this does nothing. Otherwise it reports the answer before
  // the first body piece is passed on.
  if (!transfer.reportAnswer()) return 0;
  const std::size_t length = size * count;
  if (*transfer.onBody) {
    auto taken = (*transfer.onBody)(std::span(reinterpret_cast<const std::uint8_t*>(data), length));
    if (!taken) {
      transfer.stoppedBy = taken.failure();
      return 0;
    }
  }
  return length;
}

bool hasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<HttpAnswer> httpGet(const HttpRequest& request, const OnAnswer& onAnswer,
                           const OnBody& onBody) {
  initialiseOnce();
  std::unique_ptr<CURL, EasyClose> curl(curl_easy_init());
  if (!curl) return fail("error sending request for url (" + request.url + "): out of memory");
  std::unique_ptr<curl_slist, ListFree> headers;
  for (const auto& [name, value] : request.headers) {
    // Refusing CR, LF and colons in names, and CR or LF in values, keeps every map entry to
    // exactly one header line. An empty name is also refused.
    if (name.empty() || hasLineBreak(name) || hasLineBreak(value) ||
        name.find(':') != std::string::npos) {
      return fail("invalid request header: " + name);
    }
    // curl_slist_append returns the list's head. After the first append this is the same pointer,
    // so release comes before reset to keep the unique_ptr from freeing the list it takes back. If
    // the append fails, the old list stays owned and is freed.
    auto* appended = curl_slist_append(headers.get(), (name + ": " + value).c_str());
    if (!appended)
      return fail("error sending request for url (" + request.url + "): out of memory");
    (void)headers.release();
    headers.reset(appended);
  }

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.onAnswer = &onAnswer;
  transfer.onBody = &onBody;
  // libcurl writes a message here on failure. If it stays empty, curl_easy_strerror supplies the
  // text.
  char errorText[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  // The same protocol list is used for the request and for every redirect, so httpsOnly also
  // refuses a redirect to plain http.
  const char* protocols = request.httpsOnly ? "https" : "http,https";
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  // At most 10 redirects are followed. Past that, libcurl fails the transfer.
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  // A proxy's own answer to CONNECT is not the server's.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  // libcurl neither installs signal handlers nor raises signals for its timeouts.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 makes libcurl check that the certificate names the host, not only that it is signed by a
  // trusted authority.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.caFile.c_str());
  if (request.totalTimeoutMs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
  // stallSeconds also bounds the connection phase. The low-speed check ends a transfer that stays
  // under stallBytesPerSecond for that many seconds.
  if (request.stallSeconds > 0) {
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.stallSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request.stallBytesPerSecond);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
  }

  const CURLcode code = curl_easy_perform(c);
  // A refusal from a callback wins over libcurl's code, which is then only a write error.
  if (transfer.stoppedBy) return *transfer.stoppedBy;
  if (code != CURLE_OK) {
    std::string cause = *errorText ? errorText : curl_easy_strerror(code);
    // The low-speed abort and the total timeout share this code. libcurl's "too slow" wording
    // tells the low-speed case apart, and only that case is rewritten.
    if (code == CURLE_OPERATION_TIMEDOUT && request.stallSeconds > 0 &&
        cause.find("too slow") != std::string::npos) {
      cause = "the transfer stalled: less than " + std::to_string(request.stallBytesPerSecond) +
              " bytes a second for " + std::to_string(request.stallSeconds) + " seconds";
    }
    return fail("error sending request for url (" + request.url + "): " + cause);
  }
  // An answer without a body reports its status here.
  if (!transfer.reportAnswer()) return *transfer.stoppedBy;
  return transfer.answer;
}

}  // namespace vornik::services::updater
