#pragma once

// The bounds the updater holds everything from the update server to. services/updater/README.md
// gives the reasons for each value.

#include <cstddef>
#include <cstdint>

namespace vornik::services::updater {

// The most the check reads of an endpoint's answer: a release record with notes is a few
// kilobytes.
inline constexpr std::size_t kMaxReleaseAnswerBytes = std::size_t{1} << 20;

// The most an update download may hold: this program's package is a few megabytes.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{256} << 20;

// The most entries an update archive may hold: a release archive holds the package and perhaps
// its notes.
inline constexpr std::size_t kMaxArchiveEntries = 32;

// How long a whole download may take, whatever time-out the page asked for.
inline constexpr long kMaxDownloadMs = 30L * 60 * 1000;

// A download slower than this for this long is given up.
inline constexpr long kStallBytesPerSecond = 1024;
inline constexpr long kStallSeconds = 30;

}  // namespace vornik::services::updater
