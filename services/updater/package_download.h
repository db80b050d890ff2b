#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "services/updater/package_folder.h"
#include "services/updater/release.h"
#include "services/updater/update_limits.h"
#include "shell/channel.h"
#include "shell/result.h"

namespace vornik::services::updater {

struct DownloadRequest {
  PlatformEntry entry;
  std::string announcedVersion;
  std::string publicKey;  // Base64 of a minisign public key file
  std::map<std::string, std::string> headers;
  long timeoutMs = 0;  // 0: none but kMaxDownloadMs
  std::string caFile;
};

// A download whose signature held, in its private folder.
struct DownloadedPackage {
  PackageFolder folder;
  std::filesystem::path file;
};

// Downloads the entry's file into `folder` as it arrives, sending "Started" when the answer's
// headers are in, "Progress" per piece and "Finished" at the end, then verifies the file's
// signature and its form (a Debian package, or a ZIP archive that holds one). Nothing is kept
// in memory; the download is bounded by kMaxPackageBytes and kMaxDownloadMs; on any failure
// the folder goes.
Result<DownloadedPackage> downloadPackage(const DownloadRequest& request, PackageFolder folder,
                                          const shell::ChannelSender& events);

}  // namespace vornik::services::updater
