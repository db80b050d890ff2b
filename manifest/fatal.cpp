/*
 * Formats a fatal manifest report as the source position, the failing step and the error, joined
 * by colons.
 */
#include "manifest/fatal.h"

namespace vornik::manifest {

std::string fatalReport(std::string_view step, std::string_view error) {
  std::string report(kFatalSourcePosition);
  report += ": ";
  report += step;
  report += ": ";
  report += error;
  return report;
}

}  // namespace vornik::manifest
