#pragma once

// Test support: a minisign key pair made by the real minisign program, in a folder of its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/testing/temporary_folder.h"

namespace vornik::services::updater::testing {

std::string base64(std::string_view bytes);

class TestSigner {
 public:
  explicit TestSigner(const std::string& name);

  // The Base64 of the public key file, as the manifest holds it.
  std::string publicKey() const;
  // The Base64 of the signature file for `data`.
  std::string sign(const std::vector<std::uint8_t>& data, const std::string& trustedComment,
                   bool legacy = false);

 private:
  std::string path(const char* name) const;
  shell::testing::TemporaryFolder folder_;
};

}  // namespace vornik::services::updater::testing
