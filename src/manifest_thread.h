#pragma once

#include "manifest/app_manifest.h"
#include "shell/result.h"

namespace vornik {

// The work the manifest thread does with the front end's files.
using ManifestBody = manifest::AppManifest (*)(shell::EmbeddedFiles files);

// Builds the manifest on a thread of its own with an 8 MiB stack and waits for it. A thread
// that cannot be created or joined is a failure value; a body that fails in any way (any
// exception) ends the process with code 101 after one line on the error output.
Result<manifest::AppManifest> buildManifestOnThread(
    shell::EmbeddedFiles files, ManifestBody body = manifest::manifestThreadBody);

}  // namespace vornik
