// The update helper, installed by the package as /usr/lib/vornik-demo/install-update (owned by
// root) and started by the program through pkexec:
//
//   install-update <package> <signature (Base64)> <announced version>
//
// It installs the package only if the signature holds for its own root-only copy of it, with
// the public key built into it at build time (the same key as the manifest's `pubkey`), and
// only a package of this program newer than the installed one. From its caller it reads its
// three arguments and pkexec's PKEXEC_UID (the package is opened with that user's rights);
// nothing else of the caller's process state carries over (helper_process.h). A failure ends
// with one line on the error output that says why; otherwise it ends as apt-get ended.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "manifest/base64.h"
#include "manifest/update_config.h"
#include "services/updater/helper_process.h"
#include "services/updater/installer_args.h"
#include "services/updater/package_install.h"
#include "services/updater/update_limits.h"

namespace {

int refuse(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vornik::services::updater;
  if (argc != 4) {
    std::fputs("usage: install-update <package> <signature> <announced version>\n", stderr);
    return 2;
  }
  if (::geteuid() != 0) return refuse("the update helper must run as root");
  if (const auto state = takeSystemProcessState(); !state) return refuse(state.error());
  const auto caller = callerFromPkexec(std::getenv("PKEXEC_UID"));
  if (!caller) return refuse(caller.error());
  const PackageInstall install{
      .package = argv[1],
      .caller = *caller,
      .signature = argv[2],
      .version = argv[3],
      .publicKey =
          vornik::manifest::base64Encode(vornik::manifest::build_settings::kUpdatePublicKeyFile),
      .workRoot = "/var/cache/vornik-demo",
      .installer = aptInstallCommand(),
      .maxBytes = kMaxPackageBytes,
      .maxEntries = kMaxArchiveEntries,
      // The helper is installed by the same package: its own version is the installed one.
      .packageName = VORNIK_PACKAGE_NAME,
      .installedVersion = VORNIK_PACKAGE_VERSION,
      .stopRequested = stopRequested,
  };
  const auto status = installVerifiedPackage(install);
  if (!status) {
    const int result = refuse(status.error());
    endByHeldSignal();  // a signal that stopped the work ends the helper now, its folder gone
    return result;
  }
  return *status;
}
