#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace vornik::manifest {

// The source position that a fatal manifest step names in its failure report.
inline constexpr std::string_view kFatalSourcePosition = "src/lib:42:14";

// Ends the manifest thread: the host's start-up reports it and exits with code 101.
class FatalManifestError : public std::runtime_error {
 public:
  explicit FatalManifestError(const std::string& report) : std::runtime_error(report) {}
};

// "src/lib:42:14: <step>: <error>".
std::string fatalReport(std::string_view step, std::string_view error);

// The value of a step that must succeed; a failure throws FatalManifestError.
template <class T>
T orFatal(Result<T> result, std::string_view step) {
  if (!result) throw FatalManifestError(fatalReport(step, result.error()));
  return std::move(result).value();
}

}  // namespace vornik::manifest
