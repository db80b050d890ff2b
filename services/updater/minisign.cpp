/*
 * Verifies minisign Ed25519 signatures with libsodium. Both entry points start with prepare, which
 * decodes the Base64-wrapped key and signature files, checks their layout and requires matching
 * key ids. They then give finish either the data itself (legacy "Ed") or its 64-byte BLAKE2b hash
 * (prehashed "ED"). finish checks the data signature, then the global signature over the signature
 * bytes plus the trusted comment, and returns that comment. checkSignedVersion then holds the
 * comment's version part against the announced version.
 */
#include "services/updater/minisign.h"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "manifest/version.h"

namespace vornik::services::updater {

namespace {

constexpr std::size_t kKeyIdBytes = 8;

Result<std::vector<std::uint8_t>> fromBase64(std::string_view text, std::string_view what) {
  // Base64 yields at most 3 bytes per 4 characters, and the extra 3 cover a trailing partial
  // group. Spaces, tabs and line ends are skipped, so wrapped input decodes.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \t\r\n", &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return fail(std::string(what) + " is not valid Base64");
  }
  bytes.resize(length);
  return bytes;
}

std::string_view trimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

// The lines of a decoded minisign file, without their line ends.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final newline adds no empty line, because the loop stops once the text is used up.
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(trimLineEnd(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

struct PublicKey {
  std::array<std::uint8_t, kKeyIdBytes> keyId{};
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

Result<PublicKey> readPublicKey(std::string_view base64) {
  VORNIK_TRY(const auto file, fromBase64(base64, "the update public key"));
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  const auto lines = linesOf(text);
  // The key arrives as the Base64 of a whole file, so there are two decodes: first the file, then
  // its second line.
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) {
    return fail("the update public key is not a minisign public key");
  }
  VORNIK_TRY(const auto raw, fromBase64(lines[1], "the update public key"));
  // The key line must decode to exactly 2 + 8 + 32 bytes: the algorithm tag, the key id and the
  // Ed25519 key.
  if (raw.size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || raw[0] != 'E' ||
      raw[1] != 'd') {
    return fail("the update public key is not a minisign Ed25519 public key");
  }
  PublicKey key;
  std::copy_n(raw.begin() + 2, kKeyIdBytes, key.keyId.begin());
  std::copy_n(raw.begin() + 2 + kKeyIdBytes, key.key.size(), key.key.begin());
  return key;
}

std::string hexKeyId(std::span<const std::uint8_t> id) {
  // minisign prints the key id as a little-endian 64-bit number.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // The bytes are printed from last to first. An id stored as 01 02 ... 08 prints as
  // 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    hex += kDigits[*it >> 4];
    hex += kDigits[*it & 15];
  }
  return hex;
}

// A minisign signature file, read and matched to the key, not yet checked against any bytes.
struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, crypto_sign_BYTES> bytes{};
  std::array<std::uint8_t, crypto_sign_BYTES> commentSignature{};
  std::string trustedComment;
};

Result<Signature> readSignature(std::string_view base64, const PublicKey& key) {
  VORNIK_TRY(const auto file, fromBase64(base64, "the update signature"));
  const auto lines =
      linesOf(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with(kTrusted)) {
    return fail("the update signature is not a minisign signature");
  }
  VORNIK_TRY(const auto sig, fromBase64(lines[1], "the update signature"));
  VORNIK_TRY(const auto globalSig,
             fromBase64(lines[3], "the update signature's trusted comment signature"));
  // The second line must decode to the tag, the key id and a 64-byte signature, 74 bytes in all.
  // The fourth line must decode to a 64-byte signature alone.
  if (sig.size() != 2 + kKeyIdBytes + crypto_sign_BYTES || globalSig.size() != crypto_sign_BYTES) {
    return fail("the update signature is not a minisign signature");
  }
  // The tag chooses what finish verifies: "ED" signs a hash of the data, "Ed" the data itself. Any
  // other tag is refused before the key ids are compared.
  const bool prehashed = sig[0] == 'E' && sig[1] == 'D';
  const bool legacy = sig[0] == 'E' && sig[1] == 'd';
  if (!prehashed && !legacy) return fail("the update signature uses an unsupported algorithm");
  const std::span<const std::uint8_t> sigKeyId(sig.data() + 2, kKeyIdBytes);
  // A different key id fails here, before any cryptographic check, and the message gives both ids
  // in hex.
  if (!std::equal(sigKeyId.begin(), sigKeyId.end(), key.keyId.begin())) {
    return fail("the update was signed with another key (key id " + hexKeyId(sigKeyId) +
                ", expected " + hexKeyId(key.keyId) + ")");
  }
  Signature parsed;
  parsed.prehashed = prehashed;
  std::copy_n(sig.begin() + 2 + kKeyIdBytes, crypto_sign_BYTES, parsed.bytes.begin());
  std::copy_n(globalSig.begin(), crypto_sign_BYTES, parsed.commentSignature.begin());
  // Only the text after the prefix is kept. finish appends exactly this text to the signature
  // bytes.
  parsed.trustedComment = std::string(lines[2].substr(kTrusted.size()));
  return parsed;
}

struct Prepared {
  PublicKey key;
  Signature signature;
};

Result<Prepared> prepare(std::string_view publicKey, std::string_view signature) {
  // This runs on every verification. Only a negative return counts as failure.
  if (sodium_init() < 0) return fail("the signature library could not start");
  VORNIK_TRY(auto key, readPublicKey(publicKey));
  VORNIK_TRY(auto parsed, readSignature(signature, key));
  return Prepared{key, std::move(parsed)};
}

// Checks the signature over `message` (the bytes, or their BLAKE2b-512 hash for the prehashed
// kind) and then the trusted comment's own signature; answers the trusted comment.
Result<std::string> finish(const Prepared& prepared, std::span<const std::uint8_t> message) {
  const auto& [key, signature] = prepared;
  if (crypto_sign_verify_detached(signature.bytes.data(), message.data(), message.size(),
                                  key.key.data()) != 0) {
    return fail("the update's signature does not match the downloaded file");
  }
  // The global signature covers the 64 signature bytes followed by the comment text. Editing the
  // comment breaks this second check even when the data check passes.
  std::vector<std::uint8_t> signedComment(signature.bytes.begin(), signature.bytes.end());
  signedComment.insert(signedComment.end(), signature.trustedComment.begin(),
                       signature.trustedComment.end());
  if (crypto_sign_verify_detached(signature.commentSignature.data(), signedComment.data(),
                                  signedComment.size(), key.key.data()) != 0) {
    return fail("the trusted comment of the update's signature does not verify");
  }
  return signature.trustedComment;
}

using Digest = std::array<std::uint8_t, crypto_generichash_BYTES_MAX>;

Result<Digest> hashFile(int fd) {
  crypto_generichash_state state;
  // Unkeyed BLAKE2b with the largest 64-byte output, the same as the one-shot hash verifyMinisign
  // computes for data in memory.
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
  off_t at = 0;
  while (true) {
    // pread at an explicit offset reads from the start of the file whatever the descriptor's
    // position. With the 1 MiB buffer, a 3 MiB file takes three full reads and then a read
    // returning 0.
    const auto got = ::pread(fd, buffer.data(), buffer.size(), at);
    // An interrupted read is retried at the same offset.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("cannot read the update: " + std::generic_category().message(errno));
    if (got == 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(got));
    at += got;
  }
  Digest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

// A read-only mapping of a whole file, unmapped when it goes.
class Mapping {
 public:
  static Result<Mapping> of(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
      return fail("cannot read the update: " + std::generic_category().message(errno));
    }
    Mapping mapping;
    mapping.size_ = static_cast<std::size_t>(status.st_size);
    // An empty file is not mapped: address_ stays null and bytes() yields an empty span.
    if (mapping.size_ == 0) return mapping;
    void* address = ::mmap(nullptr, mapping.size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (address == MAP_FAILED) {
      return fail("cannot read the update: " + std::generic_category().message(errno));
    }
    mapping.address_ = address;
    return mapping;
  }
  // The moved-from object loses its address, so only one destructor unmaps. Assignment is deleted
  // so that a live mapping is never overwritten.
  Mapping(Mapping&& other) noexcept
      : address_(std::exchange(other.address_, nullptr)), size_(other.size_) {}
  Mapping& operator=(Mapping&&) = delete;
  ~Mapping() {
    if (address_) ::munmap(address_, size_);
  }
  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(address_), address_ ? size_ : 0};
  }

 private:
  Mapping() = default;
  void* address_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

Result<std::string> verifyMinisign(std::span<const std::uint8_t> data, std::string_view publicKey,
                                   std::string_view signature) {
  VORNIK_TRY(const auto prepared, prepare(publicKey, signature));
  // Legacy signatures cover the bytes themselves, so no hash is computed.
  if (!prepared.signature.prehashed) return finish(prepared, data);
  Digest digest{};
  crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
  return finish(prepared, digest);
}

Result<std::string> verifyMinisignFile(int fd, std::string_view publicKey,
                                       std::string_view signature) {
  VORNIK_TRY(const auto prepared, prepare(publicKey, signature));
  // The prehashed kind needs only a streaming hash. The legacy kind needs all the bytes at once,
  // so the file is mapped.
  if (prepared.signature.prehashed) {
    VORNIK_TRY(const auto digest, hashFile(fd));
    return finish(prepared, digest);
  }
  VORNIK_TRY(const auto mapping, Mapping::of(fd));
  return finish(prepared, mapping.bytes());
}

Result<void> checkSignedVersion(std::string_view trustedComment, std::string_view announced) {
  constexpr std::string_view kPrefix = "version:";
  while (true) {
    // The comment is split on tabs. The first part that begins with "version:" decides, and later
    // parts are not looked at.
    const auto tab = trustedComment.find('\t');
    const auto part = trustedComment.substr(0, tab);
    if (part.starts_with(kPrefix)) {
      const auto signedVersion = part.substr(kPrefix.size());
      const auto a = manifest::parseSemanticVersion(signedVersion);
      const auto b = manifest::parseSemanticVersion(announced);
      // When both sides parse as semantic versions, the parsed values are compared; otherwise the
      // raw text is compared. In the tests "v-next" matches only "v-next".
      const bool same = a && b ? a.value() == b.value() : signedVersion == announced;
      if (same) return {};
      return fail("The update was signed for version " + std::string(signedVersion) +
                  " but the update endpoint announced version " + std::string(announced) +
                  ". The endpoint response may have been tampered with to force installing a "
                  "different release.");
    }
    // A comment with no version part, an empty one included, is accepted.
    if (tab == std::string_view::npos) return {};
    trustedComment.remove_prefix(tab + 1);
  }
}

}  // namespace vornik::services::updater
