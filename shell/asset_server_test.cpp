/*
 * Tests the embedded-asset server and its two helpers. The fixture Brotli-compresses a small table
 * of pages, scripts, styles, an image and fonts into EmbeddedFiles. serveFile is then checked for
 * which stored key, content type and bytes each request path gets. requestedPath is checked for
 * how it decodes and trims a raw path, and contentTypeFor for how it picks a type from the
 * extension first and the bytes second.
 */
#include "shell/asset_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "shell/content_type.h"

namespace vornik::shell {
namespace {

// Compresses at quality 5 with the default window. The buffer starts at the encoder's worst-case
// size plus 64 bytes, BrotliEncoderCompress writes the real length back into size, and the vector
// is trimmed to it.
std::vector<std::uint8_t> compress(const std::string& plain) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                        reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data());
  out.resize(size);
  return out;
}

const std::string kStartPage = "<!doctype html>\n<html lang=\"en\"><div id=\"root\"></div></html>";
// The explicit length of 16 keeps the embedded NUL bytes; a constructor from a plain C string
// would stop at the first zero. The two font headers below use a length of 8 for the same reason.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kWoff2 = std::string("wOF2\0\1\0\0", 8);
const std::string kWoff = std::string("wOFF\0\1\0\0", 8);

// A small table shaped like the real one, with a couple of extra pages for the fall-backs.
class AssetServerTest : public ::testing::Test {
 protected:
  // Each entry is stored compressed, and the start-page test expects serveFile to hand back the
  // plain bytes.
  AssetServerTest() {
    const std::pair<std::string, std::string> plain[] = {
        {"/index.html", kStartPage},
        {"/assets/index-abc.js", "console.log('main')"},
        {"/assets/index-abc.css", "body{margin:0}"},
        {"/app-icon.png", kPng},
        {"/assets/geist-latin.woff2", kWoff2},
        {"/assets/noto-latin.woff", kWoff},
        {"/page.html", "<p>page</p>"},
        {"/docs/index.html", "<p>docs</p>"},
    };
    for (const auto& [key, bytes] : plain) {
      keys_.push_back(key);
      stored_.push_back(compress(bytes));
    }
    std::vector<EmbeddedFile> entries;
    // Each key is paired with its compressed bytes at the same index.
    for (std::size_t i = 0; i < keys_.size(); ++i) entries.push_back({keys_[i], stored_[i]});
    files_ = EmbeddedFiles(std::move(entries));
  }

  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> stored_;
  EmbeddedFiles files_;
};

struct ServeCase {
  std::string request;
  std::string key;
  std::string type;
};

TEST_F(AssetServerTest, ServesEveryPathByTheRule) {
  // Unknown extensionless paths such as /exam fall back to /index.html as text/html. Query and
  // fragment are cut, escapes and %5C are decoded to slashes, repeated slashes collapse, and
  // /INDEX.HTML matches /index.html. The missing /assets/x.js still gets the start page, but typed
  // text/javascript after its own extension. /page finds /page.html, /docs finds /docs/index.html,
  // and broken escapes still land on the start page.
  const ServeCase cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/exam", "/index.html", "text/html"},
      {"/settings", "/index.html", "text/html"},
      {"/demo/", "/index.html", "text/html"},
      {"/assets/index-abc.css?v=3", "/assets/index-abc.css", "text/css"},
      {"/assets/index-abc.css#top", "/assets/index-abc.css", "text/css"},
      {"/ind%65x.html", "/index.html", "text/html"},
      {"/assets/x.js", "/index.html", "text/javascript"},
      {"/INDEX.HTML", "/index.html", "text/html"},
      {"/app-icon.png", "/app-icon.png", "image/png"},
      {"/assets/geist-latin.woff2", "/assets/geist-latin.woff2", "application/font-woff"},
      {"/assets/noto-latin.woff", "/assets/noto-latin.woff", "application/font-woff"},
      {"/assets%5Cindex-abc.css", "/assets/index-abc.css", "text/css"},
      {"//assets///index-abc.css", "/assets/index-abc.css", "text/css"},
      {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"/page", "/page.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/%FF%FE", "/index.html", "text/html"},
      {"/%e0%a4", "/index.html", "text/html"},
      {"/%zz%4", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    const auto served = serveFile(files_, c.request);
    EXPECT_EQ(served.key, c.key) << c.request;
    EXPECT_EQ(served.contentType, c.type) << c.request;
    // No request path may get an empty answer.
    EXPECT_FALSE(served.bytes.empty()) << c.request;
  }
}

TEST_F(AssetServerTest, AnswersTheStartPageBytesUnchanged) {
  const auto served = serveFile(files_, "/settings");
  EXPECT_EQ(std::string(served.bytes.begin(), served.bytes.end()), kStartPage);
}

TEST_F(AssetServerTest, SurvivesAnyRequestPath) {
  // A fixed seed of 7 makes a failing round repeat. Each of the 20 rounds sends 4096 random bytes
  // and checks only that a key and a type still come back.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::string garbage(4096, '\0');
    for (auto& c : garbage) c = static_cast<char>(random());
    const auto served = serveFile(files_, "/" + garbage);
    EXPECT_FALSE(served.key.empty());
    EXPECT_FALSE(served.contentType.empty());
  }
}

TEST(RequestedPath, DecodesAndTrims) {
  // The leading slash is dropped, and "/" alone becomes "index.html". Only one trailing slash is
  // trimmed, so "/a//" gives "a/". Each bad UTF-8 byte sequence becomes U+FFFD (EF BF BD), and the
  // encoded surrogate %ED%A0%80 gives three of them. A lone % stays literal, and the query and
  // fragment are cut.
  const std::pair<std::string, std::string> cases[] = {
      {"/", "index.html"},
      {"/exam/", "exam"},
      {"/a//", "a/"},
      {"/a%20b", "a b"},
      {"/%E0%A4%85", "\xE0\xA4\x85"},
      {"/%C3", "\xEF\xBF\xBD"},
      {"/%C3(", "\xEF\xBF\xBD("},
      {"/%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/50%", "50%"},
      {"/x?y#z", "x"},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(requestedPath(raw), expected) << raw;
}

TEST(ContentType, FollowsExtensionThenContentThenLastResort) {
  const std::string html = "  \r\n<HTML><body>";
  const std::string gif = "GIF89a....";
  const std::string unknown = "\x01\x02\x03";
  const struct {
    std::string path, bytes, type;
  } cases[] = {
      {"a.CSS", unknown, "text/css"},
      {"a.less", unknown, "text/css"},
      {"a.csv", unknown, "text/csv"},
      {"a.mjs", html, "text/javascript"},
      {"a.json", unknown, "application/json"},
      {"a.jsonld", unknown, "application/ld+json"},
      {"a.svg", kPng, "image/svg+xml"},
      {"a.txt", html, "text/plain"},
      {"a.dat", kPng, "image/png"},
      {"a.dat", gif, "image/gif"},
      {"settings", html, "text/html"},
      {"a.bin", unknown, "application/octet-stream"},
      {"a.ico", unknown, "image/vnd.microsoft.icon"},
      {"a.mp4", unknown, "video/mp4"},
      {"a.rtf", unknown, "application/rtf"},
      {"a.dat", unknown, "text/html"},
      {"noextension", unknown, "text/html"},
      {"a.bin", "<b>bold</b>", "text/html"},
      {"a.bin", "<bx>", "application/octet-stream"},
      {"a.bin", "\t<!-- c -->", "text/html"},
      {"a.bin", "<p", "application/octet-stream"},
      {"a.bin", "<!doctype html>", "text/html"},
  };
  for (const auto& c : cases) {
    // The span over the string's bytes is deduced from pointer and size as std::span<const
    // std::uint8_t>.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(contentTypeFor(c.path, bytes), c.type) << c.path << " " << c.bytes;
  }
}

}  // namespace
}  // namespace vornik::shell
