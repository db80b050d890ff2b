/*
 * Gives each AppBuilder a bridge key made when it is constructed, from 16 bytes of getrandom
 * written as 32 lowercase hex digits.
 */
#include "shell/app_builder.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace vornik::shell {

std::string newBridgeKey() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked, so it is called until all 16 are filled; any
  // negative return throws and the constructor fails.
  while (filled < bytes.size()) {
    const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) throw std::runtime_error("the system's random source failed");
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (const auto byte : bytes) {
    // High nibble first: the byte 0xA7 becomes "a7".
    key.push_back(kHex[byte >> 4]);
    key.push_back(kHex[byte & 15]);
  }
  return key;
}

AppBuilder::AppBuilder(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)), bridgeKey_(newBridgeKey()) {}

}  // namespace vornik::shell
