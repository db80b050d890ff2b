// Signatures made by the real minisign tool, checked by our libsodium verification.
#include "services/updater/minisign.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "services/updater/test_signer.h"
#include "shell/testing/temporary_folder.h"

namespace vornik::services::updater {
namespace {

namespace stdfs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using shell::testing::TemporaryFolder;
using testing::base64;
using Minisign = testing::TestSigner;

// The signers and the temporary folder are created once for the suite and shared by every test in
// it. These raw pointers are freed in TearDownTestSuite.
class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    signer = new Minisign("signer");
    stranger = new Minisign("stranger");
    files = new TemporaryFolder("vornik-minisign-files");
  }
  static void TearDownTestSuite() {
    delete signer;
    delete stranger;
    delete files;
  }
  // Both forms of the check: over bytes in memory, and over an open file holding them.
  static std::vector<Result<std::string>> verifyBoth(const Bytes& bytes, const std::string& key,
                                                     const std::string& signature) {
    // The same file name is rewritten and truncated on each call, so each check sees only its own
    // bytes.
    const auto path = *files / "data";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    // The file result is taken before the descriptor is closed. The two results always come back
    // in the same order, memory first.
    auto fromFile = verifyMinisignFile(fd, key, signature);
    ::close(fd);
    return {verifyMinisign(bytes, key, signature), std::move(fromFile)};
  }
  static Minisign* signer;
  static Minisign* stranger;
  static TemporaryFolder* files;
  // 1000 bytes of one value. Tests that need other bytes copy this and edit the copy.
  const Bytes data = Bytes(1000, 0x5A);
};
Minisign* MinisignTest::signer = nullptr;
Minisign* MinisignTest::stranger = nullptr;
TemporaryFolder* MinisignTest::files = nullptr;

TEST_F(MinisignTest, GoodSignaturesOfBothKindsVerifyAndGiveTheTrustedComment) {
  for (const bool legacy : {false, true}) {
    // Sizes chosen for the file path: 3 << 20 is 3 MiB, larger than the 1 MiB read buffer, so the
    // hash spans several reads. The empty vector exercises the unmapped empty file.
    for (const Bytes& bytes : {data, Bytes(3 << 20, 0x17), Bytes()}) {
      const auto signature =
          signer->sign(bytes, "timestamp:1\tfile:app.deb\tversion:0.3.0", legacy);
      // Every kind and size must give back the exact trusted comment, which must also pass the
      // version rule for 0.3.0.
      for (const auto& comment : verifyBoth(bytes, signer->publicKey(), signature)) {
        ASSERT_TRUE(comment) << comment.error() << (legacy ? " (legacy)" : "") << " "
                             << bytes.size();
        EXPECT_EQ(*comment, "timestamp:1\tfile:app.deb\tversion:0.3.0");
        EXPECT_TRUE(checkSignedVersion(*comment, "0.3.0"));
      }
    }
  }
}

TEST_F(MinisignTest, EveryFailureStopsTheInstallation) {
  const auto good = signer->sign(data, "version:0.3.0");
  const auto goodLegacy = signer->sign(data, "version:0.3.0", true);
  Bytes tampered = data;
  // One bit is flipped in the middle, and longer gains one zero byte. Both keep the original
  // signature, so each must fail at the data check.
  tampered[500] ^= 1;
  Bytes longer = data;
  longer.push_back(0);
  // Expected messages ending in "..." fix only a prefix, as for the key-id message carrying both
  // ids. An empty key fails the layout check, while a key line without Base64 padding fails in
  // decoding.
  const struct {
    Bytes bytes;
    std::string publicKey;
    std::string signature;
    std::string expected;
  } cases[] = {
      {tampered, signer->publicKey(), good,
       "the update's signature does not match the downloaded file"},
      {longer, signer->publicKey(), good,
       "the update's signature does not match the downloaded file"},
      {tampered, signer->publicKey(), goodLegacy,
       "the update's signature does not match the downloaded file"},
      {data, stranger->publicKey(), good, "the update was signed with another key..."},
      {data, signer->publicKey(), "not base64!", "the update signature is not valid Base64"},
      {data, signer->publicKey(), base64("untrusted comment: x\nRWQ=\n"),
       "the update signature is not a minisign signature"},
      {data, "", good, "the update public key is not a minisign public key"},
      {data, base64("untrusted comment: x\nRWQ\n"), good,
       "the update public key is not valid Base64"},
  };
  for (const auto& entry : cases) {
    for (const auto& result : verifyBoth(entry.bytes, entry.publicKey, entry.signature)) {
      ASSERT_FALSE(result) << entry.expected;
      // The three dots are cut off, and the real message must start with what remains.
      if (entry.expected.ends_with("...")) {
        EXPECT_TRUE(result.error().starts_with(entry.expected.substr(0, entry.expected.size() - 3)))
            << result.error();
      } else {
        EXPECT_EQ(result.error(), entry.expected);
      }
    }
  }
}

TEST_F(MinisignTest, AnEditedTrustedCommentDoesNotVerify) {
  const auto signature = signer->sign(data, "version:0.3.0");
  // The Base64 text is longer than what it decodes to, so its size is enough for the buffer.
  // length receives the real size.
  Bytes decoded(signature.size());
  std::size_t length = 0;
  ASSERT_EQ(sodium_base642bin(decoded.data(), decoded.size(), signature.data(), signature.size(),
                              nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  std::string file(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(length));
  const auto at = file.find("version:0.3.0");
  ASSERT_NE(at, std::string::npos);
  // The replacement has the same length (13 characters), so only the comment changes. The data
  // signature still holds and the global one must fail.
  file.replace(at, 13, "version:9.9.9");
  EXPECT_EQ(verifyMinisign(data, signer->publicKey(), base64(file)).error(),
            "the trusted comment of the update's signature does not verify");
}

TEST_F(MinisignTest, TheSignedVersionRuleOnRealSignatures) {
  // A valid signature for another version passes verification itself. Only checkSignedVersion
  // refuses it.
  const auto other = verifyMinisign(data, signer->publicKey(), signer->sign(data, "version:0.4.0"));
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(checkSignedVersion(*other, "0.3.0").error(),
            "The update was signed for version 0.4.0 but the update endpoint announced version "
            "0.3.0. The endpoint response may have been tampered with to force installing a "
            "different release.");
  // A comment without a version part passes the version rule.
  const auto none = verifyMinisign(data, signer->publicKey(), signer->sign(data, "timestamp:1"));
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(checkSignedVersion(*none, "0.3.0"));
}

TEST(SignedVersion, MustMatchTheAnnouncedVersionWhenTheCommentNamesOne) {
  const std::string tampering =
      "The update was signed for version 0.3.0 but the update endpoint announced version 9.9.9. "
      "The endpoint response may have been tampered with to force installing a different "
      "release.";
  // The rows include "version:" inside another part, which does not count, and non-semantic
  // versions, which are compared as text.
  const struct {
    const char* comment;
    const char* announced;
    const char* error;  // null: accepted
  } cases[] = {
      {"timestamp:1700000000\tfile:app.deb\tversion:0.3.0", "0.3.0", nullptr},
      {"version:0.3.0", "9.9.9", tampering.c_str()},
      {"timestamp:1700000000\tfile:app.deb", "9.9.9", nullptr},  // no version part
      {"", "0.3.0", nullptr},
      {"file:version:1.0.0", "0.3.0", nullptr},  // the part must begin with "version:"
      {"version:v-next", "v-next", nullptr},     // not semantic versions: compared as text
      {"version:v-next", "0.3.0",
       "The update was signed for version v-next but the update endpoint announced version 0.3.0. "
       "The endpoint response may have been tampered with to force installing a different "
       "release."},
  };
  for (const auto& [comment, announced, error] : cases) {
    const auto result = checkSignedVersion(comment, announced);
    if (!error) {
      EXPECT_TRUE(result) << comment << ": " << result.error();
    } else {
      ASSERT_FALSE(result) << comment;
      EXPECT_EQ(result.error(), error);
    }
  }
}

}  // namespace
}  // namespace vornik::services::updater
