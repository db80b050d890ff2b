/*
 * Maps a request path to an embedded file. requestedPath strips the query and escapes, keyFor
 * normalises the result into a table key, and serveFile tries four keys in turn, decompresses the
 * first usable entry, makes HTML valid UTF-8 and picks a content type.
 */
#include "shell/asset_server.h"

#include "shell/brotli.h"
#include "shell/content_type.h"
#include "shell/text.h"

namespace vornik::shell {

std::string requestedPath(std::string_view rawPath) {
  const auto cut = rawPath.find_first_of("?#");
  auto path = rawPath.substr(0, cut);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  auto decoded = utf8Lossy(percentDecode(path));
  // A raw path of "" or "/" is empty here and asks for the start page.
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string keyFor(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);
  bool atSeparator = false;
  key.push_back('/');
  atSeparator = true;
  // For example "a//b\c/" becomes "/a/b/c": runs of either separator give one "/", and the
  // trailing one is dropped.
  for (const char c : path) {
    const bool separator = c == '/' || c == '\\';
    if (separator) {
      if (!atSeparator) key.push_back('/');
      atSeparator = true;
    } else {
      key.push_back(c);
      atSeparator = false;
    }
  }
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

ServedFile serveFile(const EmbeddedFiles& files, std::string_view rawPath) {
  const auto path = requestedPath(rawPath);
  // For "docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and then
  // "/index.html".
  const std::string candidates[] = {keyFor(path), keyFor(path + ".html"),
                                    keyFor(path + "/index.html"), "/index.html"};
  for (const auto& key : candidates) {
    const auto stored = files.find(key);
    if (!stored) continue;
    auto bytes = brotliDecompress(*stored);
    if (!bytes) continue;  // a damaged entry falls through to the next candidate
    auto& plain = bytes.value();
    // Only HTML entries are rewritten with replacement characters; other files are served byte for
    // byte.
    if (key.ends_with(".html")) {
      const auto text =
          utf8Lossy(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
      plain.assign(text.begin(), text.end());
    }
    // The type is chosen from the requested path and the bytes, not from the key that answered.
    auto type = contentTypeFor(path, plain);
    return ServedFile{key, std::move(plain), std::move(type)};
  }
  // Reached only when even "/index.html" is missing or fails to decompress: an empty HTML answer
  // with no key.
  return ServedFile{"", {}, "text/html"};
}

}  // namespace vornik::shell
