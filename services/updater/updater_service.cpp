#include "services/updater/updater_service.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "manifest/identity.h"
#include "services/process/relaunch.h"
#include "services/updater/archive.h"
#include "services/updater/http_client.h"
#include "services/updater/install_start.h"
#include "services/updater/minisign.h"
#include "services/updater/platform.h"
#include "services/updater/release.h"
#include "services/updater/semver_order.h"
#include "services/updater/updater_settings.h"
#include "shell/command.h"
#include "shell/service_host.h"

namespace vornik::services::updater {

namespace {

namespace stdfs = std::filesystem;
using shell::Bytes;
using shell::CommandAnswer;
using shell::CommandRequest;
using shell::Json;
using shell::Reply;

const std::string kUserAgent = "vornik-demo-updater/" + std::string(manifest::kAppVersion);
// A download slower than this for this long is given up: a stalled server cannot hold the
// update dialog for ever.
constexpr long kStallBytesPerSecond = 1024;
constexpr long kStallSeconds = 30;

// One update a check returned, kept for the download that may follow.
struct UpdateRecord {
  Release release;
  PlatformEntry entry;
  std::optional<Bytes> verified;  // the downloaded bytes once their signature held
};

Result<long> timeoutArgument(const Json& args) {
  const auto found = args.find("timeout");
  if (found == args.end() || found->is_null()) return 0L;
  if (!found->is_number() || found->get<double>() < 0 || found->get<double>() > 86400000.0) {
    return fail("invalid arguments: timeout must be a number of milliseconds");
  }
  const auto ms = static_cast<long>(found->get<double>());
  return ms == 0 && found->get<double>() > 0 ? 1L : ms;
}

Result<std::map<std::string, std::string>> headersArgument(const Json& args) {
  std::map<std::string, std::string> headers;
  const auto found = args.find("headers");
  if (found == args.end() || found->is_null()) return headers;
  const auto invalid = fail("invalid arguments: headers must be a record of texts");
  if (found->is_object()) {
    for (const auto& [name, value] : found->items()) {
      if (!value.is_string()) return invalid;
      headers[name] = value.get<std::string>();
    }
  } else if (found->is_array()) {  // [[name, value], ...], as a page Map is sent
    for (const auto& pair : *found) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return invalid;
      }
      headers[pair[0].get<std::string>()] = pair[1].get<std::string>();
    }
  } else {
    return invalid;
  }
  return headers;
}

Result<std::uint32_t> ridArgument(const Json& args) {
  const auto found = args.find("rid");
  if (found == args.end() || !found->is_number_integer() || found->get<std::int64_t>() < 0 ||
      found->get<std::int64_t>() > std::int64_t{UINT32_MAX}) {
    return fail("invalid arguments: rid must be the number of an update");
  }
  return static_cast<std::uint32_t>(found->get<std::int64_t>());
}

// A new folder only this user can enter, for the installer file.
Result<stdfs::path> privateFolder() {
  std::error_code error;
  auto base = stdfs::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / "vornik-update-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    return fail("cannot make a folder for the update: " + std::generic_category().message(errno));
  }
  return stdfs::path(pattern);
}

Result<stdfs::path> writeNewFile(const stdfs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return fail("cannot write the update to " + path.string());
  return path;
}

// The Debian package to install: the download itself, or the first one in a ZIP archive.
Result<stdfs::path> packageFile(const Bytes& bytes) {
  const auto format = detectFormat(bytes);
  if (format != InstallerFormat::Deb && format != InstallerFormat::Zip) {
    return fail("invalid updater binary format");
  }
  VORNIK_TRY(const auto folder, privateFolder());
  if (format == InstallerFormat::Deb) return writeNewFile(folder / "vornik-demo-update.deb", bytes);
  auto files = unpackZip(bytes, folder);
  if (!files) {
    stdfs::remove_all(folder);
    return files.failure();
  }
  static const std::string kDeb[] = {".deb"};
  auto found = firstWithExtension(*files, kDeb);
  if (!found) stdfs::remove_all(folder);
  return found;
}

class UpdaterService final : public shell::HostService {
 public:
  explicit UpdaterService(UpdaterEnvironment environment)
      : HostService("updater"), environment_(std::move(environment)) {
    addCommand("check",
               [this](CommandRequest request, Reply reply) { reply(check(request.args)); });
    addCommand("download", [this](CommandRequest request, Reply reply) {
      auto record = download(request);
      if (!record) {
        reply(record.failure());
        return;
      }
      reply(CommandAnswer(Json(nullptr)));
    });
    // On success these two end the process and never answer.
    addCommand("install", [this](CommandRequest request, Reply reply) {
      if (auto started = installDownloaded(request.args); !started) reply(started.failure());
    });
    addCommand("download_and_install", [this](CommandRequest request, Reply reply) {
      if (auto started = downloadAndInstall(request); !started) reply(started.failure());
    });
  }

  Result<void> setup(const Json& section, shell::ServiceHost& host) override {
    setHost(host);
    VORNIK_TRY(settings_, readSettings(section));
    applyTestOverrides(settings_);
    // Read now: once the package has replaced the file, the running image no longer names it.
    executable_ = process::currentExecutable();
    platform_ = currentPlatform(executable_ ? bundleMarkerFor(*executable_) : stdfs::path());
    return {};
  }

 private:
  shell::CommandOutcome check(const Json& args) {
    VORNIK_TRY(const auto timeout, timeoutArgument(args));
    VORNIK_TRY(const auto headers, headersArgument(args));
    std::vector<std::string> urls;
    for (const auto& endpoint : settings_.endpoints) {
      urls.push_back(fillEndpoint(endpoint, platform_, environment_.currentVersion));
      if (!usesHttps(urls.back())) {
        return fail("The configured updater endpoint must use a secure protocol like `https`.");
      }
    }
    std::optional<Release> found;
    bool noUpdate = false;
    std::optional<Failure> lastError;
    for (const auto& url : urls) {
      HttpRequest request{url, headers, timeout, settings_.caFile};
      request.headers["Accept"] = "application/json";
      request.headers["User-Agent"] = kUserAgent;
      std::string body;
      auto answer = httpGet(request, {}, [&body](std::span<const std::uint8_t> piece) {
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      });
      if (!answer) {
        lastError = answer.failure();
        continue;
      }
      if (answer->status == 204) {
        noUpdate = true;
        break;
      }
      if (answer->status < 200 || answer->status > 299) continue;
      auto release = parseRelease(body);
      if (!release) {
        lastError = release.failure();
        continue;
      }
      found = std::move(release).value();
      break;
    }
    if (noUpdate) {
      replaceRecords(nullptr);
      return CommandAnswer(Json(nullptr));
    }
    if (!found) {
      return lastError.value_or(fail("Could not fetch a valid release JSON from the remote"));
    }
    const auto current = manifest::parseSemanticVersion(environment_.currentVersion);
    if (current && compareVersions(found->version, *current) <= 0) {
      replaceRecords(nullptr);
      return CommandAnswer(Json(nullptr));
    }
    VORNIK_TRY(auto entry, entryFor(*found, platformKeys(platform_)));
    nlohmann::ordered_json answer;
    answer["currentVersion"] = environment_.currentVersion;
    answer["version"] = found->versionText;
    answer["date"] = found->pubDate ? nlohmann::ordered_json(*found->pubDate) : nullptr;
    answer["body"] = found->notes ? nlohmann::ordered_json(*found->notes) : nullptr;
    answer["rawJson"] = found->rawJson;
    auto record =
        std::make_shared<UpdateRecord>(UpdateRecord{std::move(*found), std::move(entry), {}});
    const auto rid = replaceRecords(std::move(record));
    nlohmann::ordered_json withRid = {{"rid", rid}};
    withRid.update(answer);
    return CommandAnswer(shell::JsonText{withRid.dump()});
  }

  // Releases every record an earlier check returned and keeps `record` (when given).
  std::uint32_t replaceRecords(std::shared_ptr<UpdateRecord> record) {
    std::lock_guard lock(mutex_);
    records_.clear();
    if (!record) return 0;
    const auto rid = nextRid_++;
    records_.emplace(rid, std::move(record));
    return rid;
  }

  Result<std::shared_ptr<UpdateRecord>> find(std::uint32_t rid) {
    std::lock_guard lock(mutex_);
    const auto found = records_.find(rid);
    if (found == records_.end()) return fail("no update with rid " + std::to_string(rid));
    return found->second;
  }

  // Downloads the record's file with progress events, verifies its signature and keeps it.
  Result<std::shared_ptr<UpdateRecord>> download(const CommandRequest& request) {
    const Json& args = request.args;
    if (!args.is_object() || !args.contains("onEvent") || !args["onEvent"].is_string()) {
      return fail("invalid arguments: onEvent must be a channel");
    }
    VORNIK_TRY(auto channel, host()->channel(request, args["onEvent"].get<std::string>()));
    auto downloaded = downloadWithEvents(args, channel);
    channel.end();
    return downloaded;
  }

  Result<std::shared_ptr<UpdateRecord>> downloadWithEvents(const Json& args,
                                                           const shell::ChannelSender& events) {
    VORNIK_TRY(const auto rid, ridArgument(args));
    VORNIK_TRY(const auto timeout, timeoutArgument(args));
    VORNIK_TRY(const auto headers, headersArgument(args));
    VORNIK_TRY(auto record, find(rid));
    const auto& update = *record;

    HttpRequest request{update.entry.url, headers, timeout, settings_.caFile};
    request.httpsOnly = false;
    request.headers["Accept"] = "application/octet-stream";
    request.headers["User-Agent"] = kUserAgent;
    request.stallBytesPerSecond = kStallBytesPerSecond;
    request.stallSeconds = kStallSeconds;
    Bytes bytes;
    auto answer = httpGet(
        request,
        [&events](const HttpAnswer& head) -> Result<void> {
          if (head.status < 200 || head.status > 299) {
            return fail("Download request failed with status: " + std::to_string(head.status));
          }
          Json length = head.contentLength ? Json(*head.contentLength) : Json(nullptr);
          events.send({{"event", "Started"}, {"data", {{"contentLength", length}}}});
          return {};
        },
        [&](std::span<const std::uint8_t> piece) {
          bytes.insert(bytes.end(), piece.begin(), piece.end());
          events.send({{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
        });
    if (!answer) return answer.failure();
    events.send({{"event", "Finished"}});

    VORNIK_TRY(const auto comment, verifyMinisign(bytes, settings_.pubkey, update.entry.signature));
    VORNIK_TRY_VOID(checkSignedVersion(comment, update.release.versionText));
    std::lock_guard lock(mutex_);
    record->verified = std::move(bytes);
    return record;
  }

  // Installs the update `rid` names, which must have been downloaded.
  Result<void> installDownloaded(const Json& args) {
    VORNIK_TRY(const auto rid, ridArgument(args));
    VORNIK_TRY(const auto record, find(rid));
    if (!record->verified) return fail("the update has not been downloaded");
    return install(*record->verified, args);
  }

  Result<void> downloadAndInstall(const CommandRequest& request) {
    VORNIK_TRY(const auto record, download(request));
    return install(*record->verified, request.args);
  }

  // Starts the package installer; on success the process ends with exit code 0.
  Result<void> install(const Bytes& bytes, const Json& args) {
    bool relaunch = true;
    if (const auto found = args.find("restartAfterInstall");
        found != args.end() && !found->is_null()) {
      if (!found->is_boolean())
        return fail("invalid arguments: restartAfterInstall must be true or false");
      relaunch = found->get<bool>();
    }
    VORNIK_TRY(const auto package, packageFile(bytes));
    const auto installer =
        debInstallCommand(package.string(), ::geteuid() == 0, settings_.installer);
    std::optional<std::vector<std::string>> again;
    if (relaunch) {
      if (!executable_) return executable_.failure();
      again = process::relaunchCommand(*executable_, host()->processArguments());
    }
    auto started = environment_.startInstaller(installer, again);
    if (!started) {
      std::error_code ignored;
      stdfs::remove_all(package.parent_path(), ignored);
      return started.failure();
    }
    host()->requestExit(0);
    return {};
  }

  UpdaterEnvironment environment_;
  UpdaterSettings settings_;
  Platform platform_;
  Result<std::string> executable_ = fail("the updater has not started");
  std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<UpdateRecord>> records_;
  std::uint32_t nextRid_ = 1;
};

}  // namespace

std::unique_ptr<shell::HostService> makeUpdaterService(UpdaterEnvironment environment) {
  return std::make_unique<UpdaterService>(std::move(environment));
}

std::unique_ptr<shell::HostService> makeUpdaterService() {
  return makeUpdaterService({std::string(manifest::kAppVersion), startInstaller});
}

}  // namespace vornik::services::updater
