// The updater's commands: "check", "download", "install" and "download_and_install". Each job
// has a file of its own (README.md); this one holds the records between the commands.
#include "services/updater/updater_service.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "manifest/identity.h"
#include "services/process/relaunch.h"
#include "services/updater/command_args.h"
#include "services/updater/install_failure.h"
#include "services/updater/installer_args.h"
#include "services/updater/package_download.h"
#include "services/updater/package_folder.h"
#include "services/updater/platform.h"
#include "services/updater/update_check.h"
#include "services/updater/update_records.h"
#include "services/updater/updater_settings.h"
#include "shell/command.h"
#include "shell/service_host.h"

namespace vornik::services::updater {

namespace {

using shell::CommandAnswer;
using shell::CommandRequest;
using shell::Json;
using shell::Reply;

class UpdaterService final : public shell::HostService {
 public:
  explicit UpdaterService(UpdaterEnvironment environment)
      : HostService("updater"),
        environment_(std::move(environment)),
        folders_(environment_.updatesFolder) {
    addCommand("check",
               [this](CommandRequest request, Reply reply) { reply(check(request.args)); });
    addCommand("download", [this](CommandRequest request, Reply reply) {
      auto claim = download(request);
      reply(claim ? shell::CommandOutcome(CommandAnswer(Json(nullptr)))
                  : shell::CommandOutcome(claim.failure()));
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
    platform_ =
        currentPlatform(executable_ ? bundleMarkerFor(*executable_) : std::filesystem::path());
    // Downloads of earlier runs that were killed or crashed: each may hold hundreds of
    // megabytes, and removing them is no work for the main thread before the window shows.
    host.runInBackground([root = environment_.updatesFolder] { removeAbandonedFolders(root); });
    return {};
  }

  // Downloads no installer was given go with the program.
  void exit() override { folders_.removeAll(); }

 private:
  using CommandOutcome = shell::CommandOutcome;

  std::filesystem::path failureFile() const { return installFailureFile(host()->configDir()); }

  CommandOutcome check(const Json& args) {
    CheckRequest request;
    VORNIK_TRY(request.timeoutMs, timeoutArgument(args));
    VORNIK_TRY(request.headers, headersArgument(args));
    request.endpoints = settings_.endpoints;
    request.platform = platform_;
    request.currentVersion = environment_.currentVersion;
    request.caFile = settings_.caFile;
    VORNIK_TRY(auto found, findNewerRelease(request));
    const auto failure = readInstallFailure(failureFile());
    if (!found) {
      records_.replace(nullptr);
      // Nothing newer is offered: an earlier failure is no longer news.
      if (failure) clearInstallFailure(failureFile());
      return CommandAnswer(Json(nullptr));
    }
    // The same update failed to install last time: the page says so instead of offering it
    // as if nothing had happened. A failure of another version is forgotten.
    std::optional<std::string> installError;
    if (failure && failure->version == found->release.versionText) {
      installError = failure->reason;
    } else if (failure) {
      clearInstallFailure(failureFile());
    }
    auto& release = found->release;
    auto answer = updateRecord(environment_.currentVersion, release, std::move(release.rawJson),
                               installError);
    // Another check may replace the record as soon as it is kept: the answer is made first.
    answer["rid"] = records_.replace(std::make_unique<UpdateRecord>(
        UpdateRecord{std::move(release), std::move(found->entry), std::nullopt}));
    // The installer's words may not be UTF-8: they are replaced, never refused.
    return CommandAnswer(shell::JsonText{
        answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)});
  }

  Result<RecordClaim> claimFor(const Json& args) {
    VORNIK_TRY(const auto rid, ridArgument(args));
    return records_.claim(rid);
  }

  // Claims the record `rid` names and downloads its file with progress events into a new
  // private folder, keeping it once its signature holds. The channel is ended whatever happens,
  // so the page releases it.
  Result<RecordClaim> download(const CommandRequest& request) {
    const Json& args = request.args;
    if (!args.is_object() || !args.contains("onEvent") || !args["onEvent"].is_string()) {
      return fail("invalid arguments: onEvent must be a channel");
    }
    VORNIK_TRY(auto channel, host()->channel(request, args["onEvent"].get<std::string>()));
    auto claim = claimFor(args);
    auto downloaded =
        claim ? downloadWithEvents(args, claim->record(), channel) : Result<void>(claim.failure());
    channel.end();
    if (!downloaded) return downloaded.failure();
    return claim;
  }

  Result<void> downloadWithEvents(const Json& args, UpdateRecord& record,
                                  const shell::ChannelSender& events) {
    DownloadRequest request;
    VORNIK_TRY(request.timeoutMs, timeoutArgument(args));
    VORNIK_TRY(request.headers, headersArgument(args));
    request.entry = record.entry;
    request.announcedVersion = record.release.versionText;
    request.publicKey = settings_.pubkey;
    request.caFile = settings_.caFile;
    // A new attempt: the earlier package and the record of an earlier failure go.
    record.package.reset();
    clearInstallFailure(failureFile());
    VORNIK_TRY(auto folder, folders_.create());
    VORNIK_TRY(record.package, downloadPackage(request, std::move(folder), events));
    return {};
  }

  // Installs the update `rid` names, which must have been downloaded.
  Result<void> installDownloaded(const Json& args) {
    VORNIK_TRY(auto claim, claimFor(args));
    return install(claim.record(), args);
  }

  Result<void> downloadAndInstall(const CommandRequest& request) {
    VORNIK_TRY(auto claim, download(request));
    return install(claim.record(), request.args);
  }

  // Hands the verified package to the privileged installer; on success the process ends with
  // exit code 0. The package is used up either way: a failed start removes it.
  Result<void> install(UpdateRecord& record, const Json& args) {
    VORNIK_TRY(const bool relaunch, restartArgument(args));
    if (!record.package) return fail("the update has not been downloaded");
    AfterInstall after;
    if (relaunch) {
      if (!executable_) return executable_.failure();
      after.relaunch = process::relaunchCommand(*executable_, host()->processArguments());
    }
    if (settings_.installer.empty() && ::access(environment_.installHelper.c_str(), X_OK) != 0) {
      return fail("cannot start the update helper " + environment_.installHelper + ": " +
                  std::generic_category().message(errno));
    }
    auto package = std::move(*record.package);
    record.package.reset();
    after.package = package.file;
    after.failureFile = failureFile();
    after.version = record.release.versionText;
    after.packageLock = package.folder.lockDescriptor();
    const PrivilegedInstall privileged{environment_.installHelper, package.file.string(),
                                       record.entry.signature, record.release.versionText};
    VORNIK_TRY_VOID(environment_.startInstaller(
        privilegedInstallCommand(privileged, ::geteuid() == 0, settings_.installer), after));
    package.folder.handOff();
    host()->requestExit(0);
    return {};
  }

  UpdaterEnvironment environment_;
  UpdaterSettings settings_;
  Platform platform_;
  Result<std::string> executable_ = fail("the updater has not started");
  PackageFolders folders_;  // before the records: their packages' folders forget themselves here
  UpdateRecords records_;
};

}  // namespace

std::unique_ptr<shell::HostService> makeUpdaterService(UpdaterEnvironment environment) {
  return std::make_unique<UpdaterService>(std::move(environment));
}

std::unique_ptr<shell::HostService> makeUpdaterService() {
  return makeUpdaterService({std::string(manifest::kAppVersion), startInstaller,
                             updatesFolder(manifest::kIdentifier), VORNIK_INSTALL_HELPER});
}

}  // namespace vornik::services::updater
