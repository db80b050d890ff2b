#pragma once

#include <string>

namespace vornik::services::opener {

// The link-click interception: qualifying link clicks call "open_url".
const std::string& linkClickScript();

}  // namespace vornik::services::opener
