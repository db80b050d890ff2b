// The download into a private folder against a plain-HTTP loopback server, with signatures
// made by the real minisign tool.
#include "services/updater/package_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "services/updater/loopback_server.h"
#include "services/updater/test_signer.h"
#include "shell/command.h"
#include "shell/testing/temporary_folder.h"

namespace vornik::services::updater {
namespace {

namespace stdfs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using shell::Json;
using testing::LoopbackServer;

// Starts with a Debian package header so the download is named .deb, padded to 100000 bytes, the
// length the Started event must report.
Bytes packageBytes() {
  const std::string header =
      "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n";
  Bytes bytes(100000, 0x41);
  std::copy(header.begin(), header.end(), bytes.begin());
  return bytes;
}

// A complete answer whose Content-Length matches the body.
std::string answerWith(const Bytes& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         std::string(body.begin(), body.end());
}

class PackageDownloadTest : public ::testing::Test {
 protected:
  // One signer serves the whole suite; every signature and the request's public key come from it.
  static void SetUpTestSuite() { signer = new testing::TestSigner("download"); }
  static void TearDownTestSuite() { delete signer; }

  // Records the folder's path in `created` before the folder is moved into downloadPackage, so a
  // test can check afterwards whether it still exists. Events go to channel 1 of the hub's current
  // page, which events() reads back.
  Result<DownloadedPackage> download(const std::string& url, const std::string& signature) {
    DownloadRequest request;
    request.entry = {url, signature};
    // Every test announces 0.3.0, so a signature carrying another version must fail.
    request.announcedVersion = "0.3.0";
    request.publicKey = signer->publicKey();
    auto folder = folders.create();
    EXPECT_TRUE(folder) << folder.error();
    created = folder->path();
    return downloadPackage(request, std::move(folder).value(), hub->open(hub->currentPage(), 1));
  }
  std::vector<Json> events() {
    std::vector<Json> messages;
    for (const auto& entry : hub->take(hub->currentPage(), 1)) messages.push_back(entry["message"]);
    return messages;
  }

  static testing::TestSigner* signer;
  shell::testing::TemporaryFolder cache{"vornik-download"};
  PackageFolders folders{cache / "com.vornik.demo" / "updates"};
  // Page-load notifications are ignored; only channel messages are checked.
  std::shared_ptr<shell::ChannelHub> hub =
      std::make_shared<shell::ChannelHub>([](shell::PageLoad, std::uint32_t) {});
  stdfs::path created;
};
testing::TestSigner* PackageDownloadTest::signer = nullptr;

TEST_F(PackageDownloadTest, AVerifiedPackageIsKeptInAFolderOnlyThisUserCanEnter) {
  const auto bytes = packageBytes();
  LoopbackServer server([&](int client) { LoopbackServer::send(client, answerWith(bytes)); });
  auto package = download(server.url(), signer->sign(bytes, "version:0.3.0"));
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->file, created / "vornik-demo-update.deb");
  EXPECT_EQ(created.parent_path(), cache / "com.vornik.demo" / "updates");
  // Only the owner bits remain: the folder was made with mode 0700.
  EXPECT_EQ(stdfs::status(created).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
  const auto kept = shell::testing::readText(package->file);
  EXPECT_EQ(Bytes(kept.begin(), kept.end()), bytes);
  const auto messages = events();
  // At least Started, one Progress and Finished.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(),
            Json::parse(R"({"event":"Started","data":{"contentLength":100000}})"));
  EXPECT_EQ(messages.back(), Json::parse(R"({"event":"Finished"})"));
  std::size_t received = 0;
  // The messages between the first and last are Progress events; their chunk lengths must add up
  // to the whole body.
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    received += messages[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, bytes.size());

  // The exit step removes a folder no installer was given; a handed-off one stays.
  package->folder.handOff();
  // After handOff the folder is no longer tracked, so removeAll leaves it, while a new folder not
  // handed off is removed.
  folders.removeAll();
  EXPECT_TRUE(stdfs::exists(created));
  auto other = folders.create();
  ASSERT_TRUE(other);
  const auto otherPath = other->path();
  folders.removeAll();
  EXPECT_FALSE(stdfs::exists(otherPath));
}

TEST_F(PackageDownloadTest, EveryFailureTakesTheFolderWithIt) {
  const auto bytes = packageBytes();
  const auto good = signer->sign(bytes, "version:0.3.0");
  const auto text = Bytes(5000, 'x');
  // Each case holds the server's answer, the signature, the exact error expected, and whether
  // Started should have been sent.
  const struct {
    std::string answer;
    std::string signature;
    std::string error;
    bool started;
  } cases[] = {
      {answerWith(bytes), signer->sign(Bytes(10, 0), "version:0.3.0"),
       "the update's signature does not match the downloaded file", true},
      {answerWith(bytes), signer->sign(bytes, "version:0.4.0"),
       "The update was signed for version 0.4.0 but the update endpoint announced version 0.3.0. "
       "The endpoint response may have been tampered with to force installing a different "
       "release.",
       true},
      {answerWith(text), signer->sign(text, "version:0.3.0"), "invalid updater binary format",
       true},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", good,
       "Download request failed with status: 404", false},
      // A length over the bound is refused at the headers, before any byte is written.
      {"HTTP/1.1 200 OK\r\nContent-Length: 268435457\r\n\r\n" + std::string(1000, 'x'), good,
       "the update download is over the limit of 256 MiB", false},
  };
  // Each case gets its own server and folder; `created` then names that case's folder, which must
  // be gone after the failure.
  for (const auto& entry : cases) {
    LoopbackServer server([&](int client) { LoopbackServer::send(client, entry.answer); });
    const auto package = download(server.url(), entry.signature);
    ASSERT_FALSE(package) << entry.error;
    EXPECT_EQ(package.error(), entry.error);
    EXPECT_FALSE(stdfs::exists(created)) << entry.error;
    const auto messages = events();
    // Started appears only when the headers passed: signature, version and format failures come
    // after the body, status and length failures before it.
    EXPECT_EQ(!messages.empty() && messages.front()["event"] == "Started", entry.started)
        << entry.error;
  }
}

}  // namespace
}  // namespace vornik::services::updater
