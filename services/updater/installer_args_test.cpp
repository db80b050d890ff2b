/*
 * Table-driven tests fix the exact output of the installer helpers. They cover format detection on
 * short and boundary byte strings, Windows quoting, and the NSIS, msiexec, pkexec and apt-get
 * argument vectors. Each row pairs an input with its full expected result, so a change in the
 * order of arguments or in a flag fails on a single row.
 */
#include "services/updater/installer_args.h"

#include <gtest/gtest.h>

namespace vornik::services::updater {
namespace {

using Strings = std::vector<std::string>;

// Copies the characters of a string_view, embedded NUL bytes included, into the byte vector that
// detectFormat takes.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(InstallerFormat, IsToldByTheFirstBytes) {
  using namespace std::string_view_literals;
  // A complete ar member header naming debian-binary, padded with spaces, followed by its content.
  const std::string debHeader =
      "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n";
  // These are boundary rows. "MZ" alone is enough. An eight-byte signature cut to seven bytes is
  // not. "debian-binaryX" fills all 24 bytes but breaks the padding rule. A bare "!<arch>\n" is
  // too short. An empty input is Invalid.
  const struct {
    std::string_view bytes;
    InstallerFormat format;
  } cases[] = {
      {"PK\x03\x04rest"sv, InstallerFormat::Zip},
      {"PK\x05\x06"sv, InstallerFormat::Zip},  // an empty archive
      {"PK\x07\x08..."sv, InstallerFormat::Zip},
      {"PK00PK\x03\x04..."sv, InstallerFormat::Zip},
      {"PK00PK\x05\x06"sv, InstallerFormat::Invalid},
      {"PK\x01\x02"sv, InstallerFormat::Invalid},
      {"MZ\x90\x00"sv, InstallerFormat::Exe},
      {"MZ"sv, InstallerFormat::Exe},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00"sv, InstallerFormat::Msi},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A"sv, InstallerFormat::Invalid},
      {debHeader, InstallerFormat::Deb},
      {"!<arch>\ndebian-binary/  1700000000  0     0     100644  4         `\n"sv,
       InstallerFormat::Deb},
      {"!<arch>\ncontrol.tar.gz  1700000000  0     0     100644  4         `\n"sv,
       InstallerFormat::Invalid},
      {"!<arch>\ndebian-binaryX  "sv, InstallerFormat::Invalid},
      {"!<arch>\n"sv, InstallerFormat::Invalid},
      {"#!/bin/sh\nrm -rf /\n"sv, InstallerFormat::Invalid},
      {""sv, InstallerFormat::Invalid},
      {"P"sv, InstallerFormat::Invalid},
  };
  for (const auto& [bytes, format] : cases) {
    // The failing row's bytes are streamed with the failure so that the row can be found.
    EXPECT_EQ(detectFormat(bytesOf(bytes)), format) << bytes;
  }
}

TEST(InstallerArguments, WindowsQuotingReadsBackTheSameArgument) {
  const struct {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir\\", "C:\\dir\\"},
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
  };
  for (const auto& [argument, quoted] : cases) EXPECT_EQ(quoteWindowsArgument(argument), quoted);
}

TEST(InstallerArguments, Nsis) {
  // Program arguments go through quoteWindowsArgument, so "two words" appears with its quotes
  // while --kiosk stays bare.
  const RelaunchSettings withArgs{true, {"--kiosk", "two words"}, {}};
  // The rows cover each mode with relaunch, including BasicUi without /R. With relaunch off there
  // is no /R, /ARGS or program argument, but the extra arguments are kept. With relaunch on, the
  // extra arguments land after /ARGS.
  const struct {
    InstallMode mode;
    RelaunchSettings settings;
    Strings expected;
  } cases[] = {
      {InstallMode::Passive, {true, {}, {}}, {"/P", "/UPDATE", "/R", "/ARGS"}},
      {InstallMode::Passive,
       withArgs,
       {"/P", "/UPDATE", "/R", "/ARGS", "--kiosk", "\"two words\""}},
      {InstallMode::Quiet, withArgs, {"/S", "/UPDATE", "/R", "/ARGS", "--kiosk", "\"two words\""}},
      {InstallMode::BasicUi, withArgs, {"/UPDATE", "/ARGS", "--kiosk", "\"two words\""}},
      {InstallMode::Passive, {false, {"--kiosk"}, {"/D=C:\\x"}}, {"/P", "/UPDATE", "/D=C:\\x"}},
      {InstallMode::Passive, {true, {}, {"/NCRC"}}, {"/P", "/UPDATE", "/R", "/ARGS", "/NCRC"}},
  };
  for (const auto& [mode, settings, expected] : cases) {
    EXPECT_EQ(nsisArguments(mode, settings), expected);
  }
}

TEST(InstallerArguments, Msiexec) {
  // The middle row shows the extra argument placed before AUTOLAUNCHAPP and the quotes doubled
  // inside LAUNCHAPPARGS. With relaunch off neither property appears.
  const struct {
    InstallMode mode;
    RelaunchSettings settings;
    Strings expected;
  } cases[] = {
      {InstallMode::Passive,
       {true, {}, {}},
       {"/i", "C:\\T\\u.msi", "/passive", "/promptrestart", "AUTOLAUNCHAPP=True",
        "LAUNCHAPPARGS=\"\""}},
      {InstallMode::Quiet,
       {true, {"--kiosk", "two words"}, {"EXTRA=1"}},
       {"/i", "C:\\T\\u.msi", "/quiet", "/promptrestart", "EXTRA=1", "AUTOLAUNCHAPP=True",
        "LAUNCHAPPARGS=\"--kiosk \"\"two words\"\"\""}},
      {InstallMode::BasicUi,
       {false, {"--kiosk"}, {}},
       {"/i", "C:\\T\\u.msi", "/qb+", "/promptrestart"}},
  };
  for (const auto& [mode, settings, expected] : cases) {
    EXPECT_EQ(msiexecArguments("C:\\T\\u.msi", mode, settings), expected);
  }
}

TEST(InstallerArguments, TheVerifiedPackageGoesToTheUpdateHelperThroughPkexec) {
  // The package path contains a space but stays one unquoted element, because the command is an
  // argument vector.
  const PrivilegedInstall install{"/usr/lib/vornik-demo/install-update", "/c/u/a b.deb",
                                  "U2lnbg==", "0.3.0"};
  EXPECT_EQ(privilegedInstallCommand(install, false),
            (Strings{"/usr/bin/pkexec", "/usr/lib/vornik-demo/install-update", "/c/u/a b.deb",
                     "U2lnbg==", "0.3.0"}));
  EXPECT_EQ(privilegedInstallCommand(install, true),
            (Strings{"/usr/lib/vornik-demo/install-update", "/c/u/a b.deb", "U2lnbg==", "0.3.0"}));
  // With a replacement, neither pkexec nor the helper path appears.
  EXPECT_EQ(privilegedInstallCommand(install, false, "/t/stand-in"),
            (Strings{"/t/stand-in", "/c/u/a b.deb", "U2lnbg==", "0.3.0"}));
  EXPECT_EQ(aptInstallCommand(), (Strings{"/usr/bin/apt-get", "install", "--yes", "--no-remove"}));
}

}  // namespace
}  // namespace vornik::services::updater
