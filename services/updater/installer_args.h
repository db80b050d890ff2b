#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornik::services::updater {

// What the downloaded bytes are, by their first bytes.
enum class InstallerFormat { Zip, Exe, Msi, Deb, Invalid };
InstallerFormat detectFormat(std::span<const std::uint8_t> bytes);

// The updater's install mode for Windows installers.
enum class InstallMode { Passive, BasicUi, Quiet };

struct RelaunchSettings {
  bool relaunch = true;                    // start the program again after installing
  std::vector<std::string> programArgs;    // the running program's arguments, without its path
  std::vector<std::string> installerArgs;  // extra arguments from the settings
};

// One argument quoted for a Windows command line (the rules CommandLineToArgvW reads back).
std::string quoteWindowsArgument(std::string_view argument);

// The arguments of an NSIS installer: the mode flag, "/UPDATE", with relaunch "/R" (not in
// basic-UI mode), "/ARGS" and the program's arguments, then the extra installer arguments.
std::vector<std::string> nsisArguments(InstallMode mode, const RelaunchSettings& settings);

// msiexec's arguments for a package: "/i", the path, the mode flag, "/promptrestart", the extra
// arguments, and with relaunch "AUTOLAUNCHAPP=True" and LAUNCHAPPARGS="...".
std::vector<std::string> msiexecArguments(std::string_view packagePath, InstallMode mode,
                                          const RelaunchSettings& settings);

// This edition's installer: the system's package installer (apt-get) for a Debian package,
// through pkexec unless the program already runs as root. `replacement` (test builds only)
// stands in for the privileged installer program; the arguments stay the same.
std::vector<std::string> debInstallCommand(std::string_view packagePath, bool runningAsRoot,
                                           std::string_view replacement = {});

}  // namespace vornik::services::updater
