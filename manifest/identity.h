#pragma once

#include <string_view>

namespace vornik::manifest {

// The application's identity, shared by the manifest and the services that report it.
inline constexpr std::string_view kProductName = "Vornik Demo";
inline constexpr std::string_view kAppVersion = "0.2.0";
inline constexpr std::string_view kIdentifier = "com.vornik.demo";

}  // namespace vornik::manifest
