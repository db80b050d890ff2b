#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "shell/result.h"

namespace vornik::services::updater {

struct HttpRequest {
  std::string url;
  std::map<std::string, std::string> headers;
  long totalTimeoutMs = 0;  // 0: none
  std::string caFile;       // empty: the system's trust store
  bool httpsOnly = true;    // also for every redirect
  // A transfer slower than `stallBytesPerSecond` for `stallSeconds` in a row is ended.
  long stallBytesPerSecond = 0;
  long stallSeconds = 0;
};

struct HttpAnswer {
  long status = 0;
  std::optional<std::uint64_t> contentLength;  // from Content-Length, when a whole number
};

// Called once when the final answer's status and headers are in (not for a redirect that is
// followed, nor for a 1xx answer), before any body byte; returning a failure ends the transfer
// with it.
using OnAnswer = std::function<Result<void>(const HttpAnswer&)>;
// Called for each piece of the body as it arrives; returning a failure ends the transfer with it.
using OnBody = std::function<Result<void>(std::span<const std::uint8_t>)>;

// A GET over libcurl. Answers the final status; transport failures name the URL and the cause.
Result<HttpAnswer> httpGet(const HttpRequest& request, const OnAnswer& onAnswer,
                           const OnBody& onBody);

}  // namespace vornik::services::updater
