#pragma once

// Test support: Debian packages and ZIP archives made in memory with libarchive.

#include <cstdint>
#include <string>
#include <vector>

namespace vornik::services::updater::testing {

using Bytes = std::vector<std::uint8_t>;

struct ArchiveFile {
  std::string name;
  std::string content;
};

// Archives of these files, in this order.
Bytes arArchive(const std::vector<ArchiveFile>& files);
Bytes tarGz(const std::vector<ArchiveFile>& files);
Bytes zipArchive(const std::vector<ArchiveFile>& files);

std::string text(const Bytes& bytes);

// A Debian package as dpkg-deb lays it out: an `ar` archive of debian-binary, control.tar.gz
// holding these files, and data.tar.gz holding `data` as one file.
Bytes debianPackageOf(const std::vector<ArchiveFile>& controlFiles,
                      const std::string& data = "payload");
// The same with ./control only.
Bytes debianPackage(const std::string& control, const std::string& data = "payload");

// The control file of a package with this name and version.
std::string controlFile(const std::string& name, const std::string& version);

}  // namespace vornik::services::updater::testing
