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

// The command that installs a verified download as root: the update helper (a program of the
// package that root owns) with the package, its signature (Base64) and the announced version,
// through pkexec unless the program already runs as root. The helper copies the package where
// only root can write, verifies it there with the key built into it, and installs that copy.
// `replacement` (test builds only) stands in for the privileged part, with the same arguments.
struct PrivilegedInstall {
  std::string helper;     // absolute path of the update helper
  std::string package;    // the verified download
  std::string signature;  // its minisign signature, Base64
  std::string version;    // the version the update server announced
};
std::vector<std::string> privilegedInstallCommand(const PrivilegedInstall& install,
                                                  bool runningAsRoot,
                                                  std::string_view replacement = {});

// The system's package installer, to be followed by a package file's path: apt-get, passive
// (no questions), never removing another package.
std::vector<std::string> aptInstallCommand();

}  // namespace vornik::services::updater
