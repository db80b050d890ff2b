/*
 * Byte-level text helpers: ASCII-only lowercasing, UTF-8 decoding with replacement, percent
 * encoding and decoding, and escaping for logs. Each walks its input once and builds a new string,
 * without consulting the locale.
 */
#include "shell/text.h"

#include <cstdint>

namespace vornik::shell {

namespace {

// Gives -1 for anything that is not a hex digit, so callers can reject it.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// U+FFFD as UTF-8 bytes, appended once for each invalid run.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  // Not std::tolower: its answer depends on the locale, and a byte above 127 is no letter here.
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string utf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  while (i < bytes.size()) {
    const std::uint8_t lead = at(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    std::size_t need = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    // C0 and C1 are excluded because they could only encode ASCII in two bytes, and F5 and above
    // lie past U+10FFFF; all of these take the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      // E0 requires at least A0 to refuse overlong forms; ED stops at 9F to refuse surrogates.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      // F0 requires at least 90 to refuse overlong forms; F4 stops at 8F to stay within U+10FFFF.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    // Accept continuation bytes one by one; the first misfit ends the invalid run there.
    std::size_t taken = 1;
    bool valid = true;
    for (std::size_t k = 0; k < need; ++k) {
      if (i + taken >= bytes.size()) {
        valid = false;
        break;
      }
      const std::uint8_t c = at(i + taken);
      // Only the first continuation byte has the narrowed range; the rest take 80 to BF.
      const std::uint8_t lo = k == 0 ? low : 0x80;
      const std::uint8_t hi = k == 0 ? high : 0xBF;
      if (c < lo || c > hi) {
        valid = false;
        break;
      }
      ++taken;
    }
    if (valid) {
      out.append(bytes.substr(i, taken));
    } else {
      out += kReplacement;
    }
    // Advancing by `taken`, not need + 1, lets the misfit byte start the next sequence: E2 82 41
    // gives one U+FFFD, then 'A'.
    i += taken;
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // `i + 2 < size` requires both digits to be present: in "a%2" (size 3, i 1), 3 < 3 fails and
    // '%' is kept.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      // "%3A" gives 3 * 16 + 10 = 58, the byte ':'.
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // The high then low nibble: '|' (0x7C) becomes "%7C".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string printableForLog(std::string_view text, std::size_t limit) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char ch : text.substr(0, limit)) {
    const auto c = static_cast<unsigned char>(ch);
    // The backslash is escaped too, so "\x" in the output always starts an escape.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(ch);
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  // "..." appears only when bytes were cut: 300 bytes with limit 200 give 200 bytes and "...".
  if (text.size() > limit) out += "...";
  return out;
}

}  // namespace vornik::shell
