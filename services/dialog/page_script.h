#pragma once

#include <string>

namespace vornik::services::dialog {

// Replaces the page's alert and confirm with the dialog service's "message" command.
const std::string& dialogPageScript();

}  // namespace vornik::services::dialog
