/*
 * Picks a content type for a served file. contentTypeFor trusts a known extension first, then the
 * signature of the bytes, then a few more extensions, and falls back to text/html.
 * sniffContentType tries its signature table in order, where the first match answers, and only
 * then the HTML openings.
 */
#include "shell/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "shell/text.h"

namespace vornik::shell {

namespace {

// Without a dot the whole path counts as the extension. A dot only in a directory name yields the
// text after it, slashes included, which matches no known extension.
std::string_view extensionOf(std::string_view path) {
  const auto dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

// Compares as unsigned bytes, so magic bytes above 0x7F match even where char is signed.
bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Openings that mark a document as HTML: after leading white space, in any letter case,
// followed by a blank or ">".
constexpr std::array<std::string_view, 17> kHtmlOpenings = {"<!DOCTYPE HTML",
                                                            "<HTML",
                                                            "<HEAD",
                                                            "<SCRIPT",
                                                            "<IFRAME",
                                                            "<H1",
                                                            "<DIV",
                                                            "<FONT",
                                                            "<TABLE",
                                                            "<A",
                                                            "<STYLE",
                                                            "<TITLE",
                                                            "<B",
                                                            "<BODY",
                                                            "<BR",
                                                            "<P",
                                                            "<!--"};

// Skips space, tab, newline, form feed and carriage return, then compares each opening with the
// bytes upper-cased.
bool looksLikeHtml(std::span<const std::uint8_t> bytes) {
  std::size_t start = 0;
  while (start < bytes.size() &&
         (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\n' ||
          bytes[start] == '\f' || bytes[start] == '\r')) {
    ++start;
  }
  const auto rest = bytes.subspan(start);
  for (const auto opening : kHtmlOpenings) {
    // One byte past the opening is needed for the closing blank or ">", hence <= rather than <:
    // "<p" alone is not HTML.
    if (rest.size() <= opening.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < opening.size() && same; ++i) {
      same = std::toupper(rest[i]) == static_cast<unsigned char>(opening[i]);
    }
    // Only a space or ">" ends an opening: "<pre>" fails at "R" after "<P", and "<a" followed by a
    // newline is not HTML.
    if (same && (rest[opening.size()] == ' ' || rest[opening.size()] == '>')) return true;
  }
  return false;
}

// offset is where magic must begin in the bytes; type is the answer on a match.
struct Signature {
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

// Common formats by their leading bytes. Fonts share one type whatever their flavour.
constexpr std::array kSignatures = {
    Signature{0, std::string_view("\x89PNG\r\n\x1a\n", 8), "image/png"},
    Signature{0, "wOFF", "application/font-woff"},
    Signature{0, "wOF2", "application/font-woff"},
    Signature{0, std::string_view("\x00\x01\x00\x00\x00", 5), "application/font-sfnt"},
    Signature{0, "OTTO", "application/font-sfnt"},
    Signature{0, "GIF87a", "image/gif"},
    Signature{0, "GIF89a", "image/gif"},
    Signature{0, "\xFF\xD8\xFF", "image/jpeg"},
    Signature{0, "BM", "image/bmp"},
    Signature{8, "WEBP", "image/webp"},
    Signature{0, std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
    Signature{0, "%PDF-", "application/pdf"},
    Signature{0, std::string_view("PK\x03\x04", 4), "application/zip"},
    Signature{0, std::string_view("\x1F\x8B\x08", 3), "application/gzip"},
    Signature{0, std::string_view("\0asm", 4), "application/wasm"},
    Signature{4, "ftyp", "video/mp4"},
    Signature{0, "OggS", "audio/ogg"},
    Signature{0, "ID3", "audio/mpeg"},
    Signature{0, "{\\rtf", "application/rtf"},
    Signature{0, "<?xml", "text/xml"},
};

}  // namespace

std::string_view sniffContentType(std::span<const std::uint8_t> bytes) {
  for (const auto& signature : kSignatures) {
    // The size check keeps subspan in range; startsWith then checks there is room for the magic.
    if (bytes.size() >= signature.offset &&
        startsWith(bytes.subspan(signature.offset), signature.magic)) {
      // RIFF....WEBP needs the RIFF head too.
      if (signature.type == "image/webp" && !startsWith(bytes, "RIFF")) continue;
      return signature.type;
    }
  }
  if (looksLikeHtml(bytes)) return "text/html";
  // Empty means no signature and no HTML opening matched.
  return {};
}

std::string contentTypeFor(std::string_view path, std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kByExtension{{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  // Lowered so "STYLE.CSS" matches "css".
  const auto extension = lowerAscii(extensionOf(path));
  for (const auto& [known, type] : kByExtension) {
    if (extension == known) return std::string(type);
  }

  const auto sniffed = sniffContentType(bytes);
  // The sniffed type beats the extensions below, so a .bin file holding a known signature is
  // served as that signature's type.
  if (!sniffed.empty() && sniffed != "text/plain") return std::string(sniffed);

  // These extensions count only when the bytes match nothing, e.g. an .ico without the icon
  // signature still gets the icon type.
  if (extension == "bin") return "application/octet-stream";
  if (extension == "ico") return "image/vnd.microsoft.icon";
  if (extension == "mp4") return "video/mp4";
  if (extension == "rtf") return "application/rtf";
  // Anything else, including no extension and unrecognised bytes, is served as HTML.
  return "text/html";
}

}  // namespace vornik::shell
