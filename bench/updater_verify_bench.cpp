// Benchmark of the update signature check: verifyMinisign over a download of the given size in
// memory and verifyMinisignFile over it as a file, for the prehashed signature kind and the
// legacy one, each beside a baseline measured in the same run (copying the same bytes once).
// Signs with the minisign program in a throw-away folder.
//
//   updater_verify_bench [MiB] [rounds]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "services/updater/minisign.h"

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, not an error.
std::string readFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Standard padded base64, three bytes to four characters. A short tail is padded: "Ma" gives n =
// 0x4D6100, then "TWE="; "M" gives "TQ==".
std::string base64(const std::string& text) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(text[i]) << 16) |
                       (static_cast<unsigned char>(text[i + 1]) << 8) |
                       static_cast<unsigned char>(text[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  if (i < text.size()) {
    unsigned n = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) n |= static_cast<unsigned char>(text[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < text.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Takes the samples by value so sorting leaves the caller's vector alone; with an even count it
// picks the upper middle value, e.g. index 2 of 4.
double medianMs(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Times each round separately with the steady clock and returns the median in milliseconds.
template <class Work>
double timeMs(int rounds, Work work) {
  std::vector<double> samples;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    work();
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return medianMs(samples);
}

}  // namespace

int main(int argc, char** argv) {
  // The download is mib << 20 bytes, so the default 64 gives 67108864 bytes.
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int rounds = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 5;
  // The process id in the name keeps runs started side by side from sharing keys and files.
  const auto folder =
      stdfs::temp_directory_path() / ("vornik-verify-bench-" + std::to_string(::getpid()));
  stdfs::create_directories(folder);
  std::vector<std::uint8_t> data(mib << 20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
  std::ofstream(folder / "file", std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  const std::string f = folder.string();
  // -G makes a key pair, -f overwrites existing key files and -W stores the secret key without a
  // password, so the signing calls below need no prompt.
  const std::string keygen =
      "minisign -G -f -W -p '" + f + "/k.pub' -s '" + f + "/k.sec' >/dev/null 2>&1";
  if (std::system(keygen.c_str()) != 0) {
    std::fprintf(stderr, "minisign is needed\n");
    return 1;
  }
  // The whole text of the public key file, base64-encoded, is what this benchmark passes to both
  // verify calls.
  const auto publicKey = base64(readFile(folder / "k.pub"));

  std::vector<std::uint8_t> copy(data.size());
  // The copy target is allocated before timing, so the baseline measures only the memcpy of the
  // download's bytes.
  const double baseline =
      timeMs(rounds, [&] { std::memcpy(copy.data(), data.data(), data.size()); });
  std::printf("download %zu MiB, median of %d rounds\n", mib, rounds);
  std::printf("  baseline: copy the bytes once      %8.1f ms\n", baseline);
  // Prehashed first, then legacy via -l. Each pass re-signs the file, replacing file.minisig, and
  // times the in-memory and file checks against that signature.
  for (const bool legacy : {false, true}) {
    const std::string sign = std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + f +
                             "/k.sec' -m '" + f + "/file' -t version:0.3.0 >/dev/null 2>&1";
    if (std::system(sign.c_str()) != 0) return 1;
    const auto signature = base64(readFile(folder / "file.minisig"));
    bool ok = true;
    // ok is shared by every check in both passes and short-circuits: after a failure, later rounds
    // skip the call and every later line shows FAILED.
    const double ms = timeMs(rounds, [&] {
      ok = ok && vornik::services::updater::verifyMinisign(data, publicKey, signature).ok();
    });
    std::printf("  verify, %-8s signature        %8.1f ms  (%.1f x baseline)%s\n",
                legacy ? "legacy" : "prehashed", ms, ms / baseline, ok ? "" : "  FAILED");
    // The updater verifies the downloaded file itself (read from the page cache here).
    const int fd = ::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC);
    const double fileMs = timeMs(rounds, [&] {
      ok = ok && vornik::services::updater::verifyMinisignFile(fd, publicKey, signature).ok();
    });
    ::close(fd);
    std::printf("  verify the file, %-8s          %8.1f ms  (%.1f x baseline)%s\n",
                legacy ? "legacy" : "prehashed", fileMs, fileMs / baseline, ok ? "" : "  FAILED");
  }
  // Removes the keys, the signed file and its signature.
  stdfs::remove_all(folder);
  return 0;
}
