/*
 * Parses an absolute URL by peeling parts off in a fixed order: a character check, then scheme,
 * fragment, query, authority (userinfo, host, port) and finally path. Scheme and host are lowered,
 * a scheme's default port is dropped, and a special scheme gets "/" for an empty path. Url::origin
 * and Url::serialize write the parts back. The tests depend on parsing the serialized text giving
 * an equal Url, so serialize must restore the "//" exactly when hasAuthority is set.
 */
#include "manifest/url.h"

#include <algorithm>

namespace vornik::manifest {

namespace {

// ASCII-only case folding, independent of the C locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only these schemes have a default port; "file" is special but has none.
std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool isSpecial(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

}  // namespace

std::string Url::origin() const {
  // Leaves out userinfo and path. The port appears only if parsing kept it, i.e. it was not the
  // scheme's default.
  std::string out = scheme + "://" + host;
  if (port) {
    out += ':';
    out += std::to_string(*port);
  }
  return out;
}

std::string Url::serialize() const {
  std::string out = scheme + ":";
  if (hasAuthority) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  }
  out += path;
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

Result<Url> parseUrl(std::string_view text) {
  for (const char c : text) {
    // Bytes from 0x80 up pass, because the comparison is on the unsigned value.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
      return fail("invalid URL: it contains a space or a control character");
    }
  }
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) {
    return fail("relative URL without a base");
  }
  Url url;
  for (const char c : text.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
      return fail("relative URL without a base");
    }
    url.scheme += lower(c);
  }
  std::string_view rest = text.substr(colon + 1);

  // The fragment is cut first, so a "?" after "#" stays in it: "a#b?c" gives fragment "b?c" and no
  // query.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  const bool special = isSpecial(url.scheme);
  // The authority runs to the first "/" after "//". Without one, everything left is authority and
  // the path is empty.
  if (rest.starts_with("//")) {
    url.hasAuthority = true;
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      url.userinfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    // For "[::1]:8080" the host keeps its brackets and only ":" plus a port may follow the "]".
    if (authority.starts_with('[')) {
      const auto close = authority.find(']');
      if (close == std::string_view::npos) return fail("invalid IPv6 address");
      host = authority.substr(0, close + 1);
      const std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') return fail("invalid international domain name");
        port = after.substr(1);
      }
    } else if (const auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
      host = authority.substr(0, portColon);
      port = authority.substr(portColon + 1);
    }
    if (host.empty() && special && url.scheme != "file") return fail("empty host");
    const bool bracketed = host.starts_with('[');
    for (const char c : host) {
      // Outside an IPv6 address's brackets a ":" would read as a second port once the URL is
      // written out again.
      if (c == '/' || c == '\\' || c == '<' || c == '>' || c == '^' || c == '|' || c == '%' ||
          (c == ':' && !bracketed)) {
        return fail("invalid domain character");
      }
      url.host += lower(c);
    }
    if (!port.empty()) {
      // The length limit keeps std::stoul within range. "99999" passes it but fails the 65535
      // bound below.
      if (port.size() > 5 || !std::all_of(port.begin(), port.end(), isDigit)) {
        return fail("invalid port number");
      }
      const unsigned long value = std::stoul(std::string(port));
      if (value > 65535) return fail("invalid port number");
      if (defaultPort(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
    }
  } else if (special) {
    return fail("empty host");
  }

  url.path = rest;
  if (url.path.empty() && special) url.path = "/";
  return url;
}

}  // namespace vornik::manifest
