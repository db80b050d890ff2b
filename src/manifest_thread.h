#pragma once

#include "manifest/app_manifest.h"
#include "shell/result.h"

namespace vornik {

// Builds the manifest on a thread of its own with an 8 MiB stack and waits for it. A thread
// that cannot be created is a failure value; a manifest that cannot be built ends the process.
Result<manifest::AppManifest> buildManifestOnThread(shell::EmbeddedFiles files);

}  // namespace vornik
