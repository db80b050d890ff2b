#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shell/result.h"

namespace vornik::shell {

// Decompresses one whole Brotli stream.
Result<std::vector<std::uint8_t>> brotliDecompress(std::span<const std::uint8_t> compressed);

}  // namespace vornik::shell
