/*
 * Decompresses a whole Brotli buffer by running the streaming decoder through a 64 KiB stack
 * buffer. Each chunk is appended to the output until the stream reports success, and the
 * unique_ptr deleter frees the decoder on every return path.
 */
#include "shell/brotli.h"

#include <brotli/decode.h>

#include <memory>

namespace vornik::shell {

namespace {
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
}  // namespace

Result<std::vector<std::uint8_t>> brotliDecompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return fail("brotli: cannot create a decoder");

  std::vector<std::uint8_t> out;
  // Four times the input size is only a starting guess; the vector still grows as needed.
  out.reserve(compressed.size() * 4);
  const std::uint8_t* next_in = compressed.data();
  std::size_t avail_in = compressed.size();
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    const auto status = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in,
                                                      &avail_out, &next_out, nullptr);
    out.insert(out.end(), buffer, next_out);
    switch (status) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // All input was handed over at the start, so a request for more means the stream was cut
      // short.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return fail("brotli: truncated stream");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return fail(std::string("brotli: ") +
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
  }
}

}  // namespace vornik::shell
