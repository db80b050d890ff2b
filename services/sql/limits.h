#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vornik::services::sql {

// Bounds on what one command may cost. The store's own statements touch a handful of rows of a
// few kilobytes each and end in milliseconds, so these sit thousands of times above its use.
struct Limits {
  // Longer than any lock wait (five seconds), so only runaway statements meet it.
  std::chrono::milliseconds statementTime{30000};
  std::size_t answerRows = 100000;
  std::size_t answerBytes = std::size_t{32} << 20;  // of JSON text
  // The largest text or blob a statement may make: twice the answer's bound, so every value an
  // answer could carry fits, and so does its hex() form. Without it one function call builds
  // values of gigabytes before anything looks at the answer.
  int valueBytes = 64 << 20;
  // Databases open at once; the store keeps one.
  std::size_t openDatabases = 16;
};

// All the memory the engine may take, for every connection of the process together: a few
// values at the length limit at once, besides the page caches of every open database (2 MiB
// each at most).
inline constexpr std::int64_t kEngineHeapBytes = std::int64_t{256} << 20;

}  // namespace vornik::services::sql
