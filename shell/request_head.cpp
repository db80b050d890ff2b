/*
 * Builds the page's texts for requests over the name and header bounds, and decides which header
 * names reach a command as options. The texts state only the bounds, in bytes or whole KiB.
 */
#include "shell/request_head.h"

#include <array>
#include <string>

namespace vornik::shell {

std::string nameTooLongText() {
  return "command request too large: its name is over the limit of " +
         std::to_string(kMaxCommandNameBytes) + " bytes";
}

std::string tooManyHeadersText() {
  return "command request too large: it has more than " + std::to_string(kMaxOptionHeaders) +
         " option headers";
}

std::string headersTooLargeText() {
  return "command request too large: its option headers are over the limit of " +
         std::to_string(kMaxOptionHeaderBytes >> 10) + " KiB";
}

bool isOptionHeaderName(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kReserved = {
      "x-vornik-key", "content-type",    "content-length",  "origin",    "accept",
      "referer",      "accept-encoding", "accept-language", "user-agent"};
  // The comparison is exact, so a name must already be in lower case to match one of the nine
  // reserved names.
  for (const auto reserved : kReserved) {
    if (name == reserved) return false;
  }
  return true;
}

}  // namespace vornik::shell
