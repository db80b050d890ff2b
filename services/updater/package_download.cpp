/*
 * Downloads a signed update package into a private folder and keeps it only once it is verified.
 * receive streams the HTTP body into an exclusively created file, sending Started, Progress and
 * Finished events and enforcing the byte limit at the headers and again on every piece.
 * downloadPackage then checks the minisign signature and the signed version, names the file by its
 * detected form and renames it. Every failure returns early, and the PackageFolder taken by value
 * then removes the folder with its contents.
 */
#include "services/updater/package_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "manifest/identity.h"
#include "services/updater/archive.h"
#include "services/updater/http_client.h"
#include "services/updater/installer_args.h"
#include "services/updater/minisign.h"
#include "shell/command.h"
#include "shell/unique_fd.h"

namespace vornik::services::updater {

namespace {

namespace stdfs = std::filesystem;
using shell::Json;

const std::string kUserAgent = "vornik-demo-updater/" + std::string(manifest::kAppVersion);

std::string systemError() { return std::generic_category().message(errno); }

Result<void> writeAll(int fd, std::span<const std::uint8_t> bytes) {
  if (const int error = shell::writeAll(fd, bytes)) {
    return fail("cannot write the update: " + std::generic_category().message(error));
  }
  return {};
}

// The shift turns bytes into whole MiB: a limit of 268435456 bytes reads as 256 MiB, as in the
// test's expected message.
Failure tooLarge() {
  return fail("the update download is over the limit of " + std::to_string(kMaxPackageBytes >> 20) +
              " MiB");
}

// Receives the file into `fd` with the progress events.
Result<void> receive(const DownloadRequest& download, int fd, const shell::ChannelSender& events) {
  HttpRequest request{download.entry.url, download.headers, kMaxDownloadMs, download.caFile};
  // A caller timeout can only shorten the total: 0 or a negative value keeps kMaxDownloadMs, and a
  // larger value is clipped to it.
  if (download.timeoutMs > 0) request.totalTimeoutMs = std::min(download.timeoutMs, kMaxDownloadMs);
  request.httpsOnly = false;
  request.headers["Accept"] = "application/octet-stream";
  request.headers["User-Agent"] = kUserAgent;
  request.stallBytesPerSecond = kStallBytesPerSecond;
  request.stallSeconds = kStallSeconds;
  std::uint64_t received = 0;
  auto answer = httpGet(
      request,
      [&events](const HttpAnswer& head) -> Result<void> {
        // Runs once the headers arrive, before any body byte: a non-2xx status or an announced
        // length over the bound fails here, so neither Started nor any write happens.
        if (head.status < 200 || head.status > 299) {
          return fail("Download request failed with status: " + std::to_string(head.status));
        }
        if (head.contentLength && *head.contentLength > kMaxPackageBytes) return tooLarge();
        Json length = head.contentLength ? Json(*head.contentLength) : Json(nullptr);
        events.send({{"event", "Started"}, {"data", {{"contentLength", length}}}});
        return {};
      },
      [&](std::span<const std::uint8_t> piece) -> Result<void> {
        // Counting every piece also bounds answers that omit or understate Content-Length; the
        // piece that crosses the limit is refused before it is written.
        received += piece.size();
        if (received > kMaxPackageBytes) return tooLarge();
        VORNIK_TRY_VOID(writeAll(fd, piece));
        events.send({{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
        return {};
      });
  if (!answer) return answer.failure();
  // Finished is sent only when httpGet succeeded, so a failure after Started ends the events
  // without it.
  events.send({{"event", "Finished"}});
  return {};
}

// The name the verified file gets by its form: a Debian package, or a ZIP archive holding one.
Result<std::string> packageName(int fd, const stdfs::path& file) {
  std::array<std::uint8_t, 32> head{};
  ssize_t got;
  do {
    // pread at offset 0 reads the start whatever the write offset is; a file shorter than 32 bytes
    // gives a shorter span.
    got = ::pread(fd, head.data(), head.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail("cannot read the update: " + systemError());
  const auto format = detectFormat(std::span(head.data(), static_cast<std::size_t>(got)));
  if (format == InstallerFormat::Deb) return std::string("vornik-demo-update.deb");
  if (format != InstallerFormat::Zip) return fail("invalid updater binary format");
  static const std::string kDeb[] = {".deb"};
  // A ZIP is accepted only when it holds a .deb entry; the entry itself is not used here.
  VORNIK_TRY_VOID(firstEntryWithExtension(file, kDeb));
  return std::string("vornik-demo-update.zip");
}

}  // namespace

Result<DownloadedPackage> downloadPackage(const DownloadRequest& request, PackageFolder folder,
                                          const shell::ChannelSender& events) {
  // O_EXCL and O_NOFOLLOW make the open fail on an existing file or link named download instead of
  // reusing it.
  const auto partial = folder.path() / "download";
  shell::UniqueFd file(
      ::open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.get() < 0) return fail("cannot write the update: " + systemError());
  VORNIK_TRY_VOID(receive(request, file.get(), events));
  VORNIK_TRY(const auto comment,
             verifyMinisignFile(file.get(), request.publicKey, request.entry.signature));
  VORNIK_TRY_VOID(checkSignedVersion(comment, request.announcedVersion));
  // The form is checked only after the signature and version, so an unsigned file is never read as
  // an archive.
  VORNIK_TRY(const auto name, packageName(file.get(), partial));
  const auto package = folder.path() / name;
  if (::rename(partial.c_str(), package.c_str()) != 0) {
    return fail("cannot keep the update: " + systemError());
  }
  return DownloadedPackage{std::move(folder), package};
}

}  // namespace vornik::services::updater
