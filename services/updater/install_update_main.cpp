// The update helper, installed by the package as /usr/lib/vornik-demo/install-update (owned by
// root) and started by the program through pkexec:
//
//   install-update <package> <signature (Base64)> <announced version>
//
// It installs the package only if the signature holds for its own root-only copy of it, with
// the public key built into it at build time (the same key as the manifest's `pubkey`). It
// reads nothing else from its caller: no environment, no configuration. A failure ends with
// one line on the error output that says why; otherwise it ends as apt-get ended.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "manifest/base64.h"
#include "manifest/update_config.h"
#include "services/updater/installer_args.h"
#include "services/updater/package_install.h"
#include "services/updater/update_limits.h"

int main(int argc, char** argv) {
  using namespace vornik::services::updater;
  if (argc != 4) {
    std::fputs("usage: install-update <package> <signature> <announced version>\n", stderr);
    return 2;
  }
  if (::geteuid() != 0) {
    std::fputs("the update helper must run as root\n", stderr);
    return 1;
  }
  const PackageInstall install{
      argv[1],
      argv[2],
      argv[3],
      vornik::manifest::base64Encode(vornik::manifest::build_settings::kUpdatePublicKeyFile),
      "/var/cache/vornik-demo",
      aptInstallCommand(),
      kMaxPackageBytes,
  };
  const auto status = installVerifiedPackage(install);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().c_str());
    return 1;
  }
  return *status;
}
