#pragma once

#include <string>

#include "shell/result.h"

namespace vornik::services::opener {

// Opens a URL with the desktop's default handler for its scheme. No shell is involved.
Result<void> openWithDefaultHandler(const std::string& url);

// Shows a file or folder selected in the desktop's file manager, or opens the folder that
// holds it where no file manager can select items.
Result<void> revealInFolder(const std::string& absolutePath);

}  // namespace vornik::services::opener
