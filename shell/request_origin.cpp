/*
 * Derives origins by plain text search. originOf keeps only an address's scheme and authority.
 * requestOrigin checks the view's origin, then the Origin header, then the Referer's origin, and
 * returns the first that differs from the own origin.
 */
#include "shell/request_origin.h"

namespace vornik::shell {

namespace {

bool isSchemeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

}  // namespace

std::string originOf(std::string_view address) {
  const auto afterScheme = address.find("://");
  if (afterScheme == std::string_view::npos || afterScheme == 0) return "null";
  // "data:text/html,...://..." has no authority: its scheme part holds other characters.
  for (const char c : address.substr(0, afterScheme)) {
    if (!isSchemeCharacter(c)) return "null";
  }
  // The authority ends at the first /, ? or #, or at the end of the text. A port or a user part
  // stays in it, so it differs from the own origin.
  const auto end = address.find_first_of("/?#", afterScheme + 3);
  const auto origin = address.substr(0, end);
  if (origin.size() == afterScheme + 3) return "null";  // no host
  return std::string(origin);
}

std::string requestOrigin(std::string_view viewAddress, const Headers& headers,
                          std::string_view ownOrigin) {
  const auto view = originOf(viewAddress);
  if (view != ownOrigin) return view;
  if (const auto origin = headers.find("origin"); origin != headers.end()) {
    // An empty Origin header is reported as "null", not as an empty origin.
    if (origin->second != ownOrigin) return origin->second.empty() ? "null" : origin->second;
  }
  if (const auto referer = headers.find("referer"); referer != headers.end()) {
    const auto from = originOf(referer->second);
    if (from != ownOrigin) return from;
  }
  return std::string(ownOrigin);
}

}  // namespace vornik::shell
