#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace vornik::services::updater {

// Verifies `data` against a minisign signature with libsodium (Ed25519; both the prehashed
// "ED" kind and the legacy "Ed" kind). `publicKey` is the Base64 of a minisign public key file
// (comment line and key line), `signature` the Base64 of a minisign signature file. Answers
// the signature's trusted comment.
Result<std::string> verifyMinisign(std::span<const std::uint8_t> data, std::string_view publicKey,
                                   std::string_view signature);

// The same check over the whole content of an open file, read from its start: the prehashed
// kind is hashed piece by piece, the legacy kind (a signature over the bytes themselves) maps
// the file. The file must not change while it is read; the caller bounds its size.
Result<std::string> verifyMinisignFile(int fd, std::string_view publicKey,
                                       std::string_view signature);

// The trusted comment's "version:" part, when it has one, must name the announced version.
Result<void> checkSignedVersion(std::string_view trustedComment, std::string_view announced);

}  // namespace vornik::services::updater
