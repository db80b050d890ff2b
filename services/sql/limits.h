#pragma once

#include <chrono>
#include <cstddef>

namespace vornik::services::sql {

// Bounds on what one command may cost. The store's own statements touch a handful of rows of a
// few kilobytes each and end in milliseconds, so these sit thousands of times above its use.
struct Limits {
  // Longer than any lock wait (five seconds), so only runaway statements meet it.
  std::chrono::milliseconds statementTime{30000};
  std::size_t answerRows = 100000;
  std::size_t answerBytes = std::size_t{32} << 20;  // of JSON text
};

}  // namespace vornik::services::sql
