/*
 * Drives the minisign program at the VORNIK_MINISIGN path to make a key pair and signatures inside
 * a temporary folder of its own. To sign, it writes the bytes to "file" and lets minisign write
 * "file.minisig" beside it. Both keys and signatures are answered as Base64 of the whole file
 * text.
 */
#include "services/updater/test_signer.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <fstream>

namespace vornik::services::updater::testing {

namespace {

// Output is discarded and stdin is /dev/null, so minisign can never wait on the terminal. A
// nonzero exit fails the test.
void run(const std::string& args) {
  const std::string command =
      std::string(VORNIK_MINISIGN) + " " + args + " >/dev/null 2>&1 </dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // sodium_base64_ENCODED_LEN counts the terminating NUL that sodium_bin2base64 writes.
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

TestSigner::TestSigner(const std::string& name) : folder_("vornik-minisign-" + name) {
  // -W makes the secret key without a password, and -f overwrites key files already present.
  run("-G -f -W -p " + path("key.pub") + " -s " + path("key.sec"));
}

std::string TestSigner::publicKey() const {
  return base64(shell::testing::readText(folder_ / "key.pub"));
}

std::string TestSigner::sign(const std::vector<std::uint8_t>& data,
                             const std::string& trustedComment, bool legacy) {
  std::ofstream(folder_ / "file", std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // The trusted comment is put in single quotes on the command line, so it must not contain a
  // single quote.
  run(std::string("-S ") + (legacy ? "-l " : "") + "-s " + path("key.sec") + " -m " + path("file") +
      " -t '" + trustedComment + "'");
  return base64(shell::testing::readText(folder_ / "file.minisig"));
}

// Single-quoted so the shell passes the path as one argument.
std::string TestSigner::path(const char* name) const {
  return "'" + (folder_ / name).string() + "'";
}

}  // namespace vornik::services::updater::testing
