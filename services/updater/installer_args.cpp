/*
 * Recognizes a downloaded installer by its leading bytes and builds the argument vectors for the
 * programs that install it: an NSIS installer, msiexec, the privileged update helper and apt-get.
 * Windows program arguments pass through quoteWindowsArgument so each one survives the
 * command-line split. For msiexec they are quoted a second time, as one MSI property value. Each
 * builder returns one vector element per argument, so nothing is joined except LAUNCHAPPARGS.
 */
#include "services/updater/installer_args.h"

#include <algorithm>
#include <array>

namespace vornik::services::updater {

namespace {

// Each prefix char is cast to unsigned before comparing, so escaped bytes above 0x7F match. Input
// shorter than the prefix never matches.
bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// An `ar` archive whose first member is "debian-binary" (GNU ar may end the name with "/").
bool isDebianPackage(std::span<const std::uint8_t> bytes) {
  // The first member header starts right after the 8-byte global header, and its first 16 bytes
  // are the name field, so fewer than 24 bytes cannot hold it.
  if (!startsWith(bytes, "!<arch>\n") || bytes.size() < 8 + 16) return false;
  const auto name = bytes.subspan(8, 16);
  if (!startsWith(name, "debian-binary")) return false;
  // The 13 characters of "debian-binary" may be followed only by padding spaces, or by one '/' at
  // index 13 and then spaces. "debian-binaryX" fails at index 13.
  for (std::size_t i = 13; i < name.size(); ++i) {
    if (name[i] != ' ' && !(i == 13 && name[i] == '/')) return false;
  }
  return true;
}

}  // namespace

InstallerFormat detectFormat(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  // After "PK00" only the first of the three openings is accepted. "PK00" followed by one of the
  // others falls through to Invalid.
  for (const auto opening : {"PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv, "PK00PK\x03\x04"sv}) {
    if (startsWith(bytes, opening)) return InstallerFormat::Zip;
  }
  if (startsWith(bytes, "MZ")) return InstallerFormat::Exe;
  if (startsWith(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return InstallerFormat::Msi;
  if (isDebianPackage(bytes)) return InstallerFormat::Deb;
  return InstallerFormat::Invalid;
}

std::string quoteWindowsArgument(std::string_view argument) {
  // An argument is left bare only when it is non-empty and has no whitespace or quote. Backslashes
  // alone stay literal without quoting. An empty argument becomes "" so that it still counts as
  // one argument.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows: then each one, and the quote, is escaped.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');  // before the closing quote
  quoted += '"';
  return quoted;
}

std::vector<std::string> nsisArguments(InstallMode mode, const RelaunchSettings& settings) {
  std::vector<std::string> args;
  if (mode == InstallMode::Passive) args.push_back("/P");
  if (mode == InstallMode::Quiet) args.push_back("/S");
  args.push_back("/UPDATE");
  if (settings.relaunch) {
    // Basic-UI mode gets no /R, but /ARGS and the program arguments still follow.
    if (mode != InstallMode::BasicUi) args.push_back("/R");
    args.push_back("/ARGS");
    for (const auto& arg : settings.programArgs) args.push_back(quoteWindowsArgument(arg));
  }
  // The extra installer arguments always come last and unquoted, with relaunch on or off.
  args.insert(args.end(), settings.installerArgs.begin(), settings.installerArgs.end());
  return args;
}

std::vector<std::string> msiexecArguments(std::string_view packagePath, InstallMode mode,
                                          const RelaunchSettings& settings) {
  // The array is indexed by the enum's value, so its order must follow InstallMode: Passive,
  // BasicUi, Quiet.
  static constexpr std::array kModeFlags = {"/passive", "/qb+", "/quiet"};
  std::vector<std::string> args = {"/i", std::string(packagePath),
                                   kModeFlags[static_cast<std::size_t>(mode)], "/promptrestart"};
  // Unlike the NSIS builder, the extra arguments come before the relaunch properties.
  args.insert(args.end(), settings.installerArgs.begin(), settings.installerArgs.end());
  if (settings.relaunch) {
    args.push_back("AUTOLAUNCHAPP=True");
    std::string joined;
    for (const auto& arg : settings.programArgs) {
      if (!joined.empty()) joined += ' ';
      joined += quoteWindowsArgument(arg);
    }
    // Inside an MSI property value a double quote is written twice.
    std::string value;
    // This is a second layer on top of the command-line quoting: every quote is doubled, so the
    // already quoted "two words" becomes ""two words"" inside LAUNCHAPPARGS="...". With no program
    // arguments the property is LAUNCHAPPARGS="".
    for (const char c : joined) value += c == '"' ? std::string("\"\"") : std::string(1, c);
    args.push_back("LAUNCHAPPARGS=\"" + value + "\"");
  }
  return args;
}

std::vector<std::string> privilegedInstallCommand(const PrivilegedInstall& install,
                                                  bool runningAsRoot,
                                                  std::string_view replacement) {
  std::vector<std::string> command;
  // A non-empty replacement takes the place of both pkexec and the helper. The three trailing
  // arguments are the same either way.
  if (!replacement.empty()) {
    command.emplace_back(replacement);
  } else {
    if (!runningAsRoot) command.emplace_back("/usr/bin/pkexec");
    command.push_back(install.helper);
  }
  command.insert(command.end(), {install.package, install.signature, install.version});
  return command;
}

std::vector<std::string> aptInstallCommand() {
  return {"/usr/bin/apt-get", "install", "--yes", "--no-remove"};
}

}  // namespace vornik::services::updater
