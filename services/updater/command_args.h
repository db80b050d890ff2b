#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "shell/command_fwd.h"
#include "shell/result.h"

namespace vornik::services::updater {

// `timeout` in milliseconds: absent, null or 0 for none; a fraction of a millisecond is 1.
Result<long> timeoutArgument(const shell::Json& args);
// `headers`: a record of texts, or [[name, value], ...] as a page's Map is sent.
Result<std::map<std::string, std::string>> headersArgument(const shell::Json& args);
// `rid`: the number of an update a check answered.
Result<std::uint32_t> ridArgument(const shell::Json& args);
// `restartAfterInstall`: true unless given as false.
Result<bool> restartArgument(const shell::Json& args);

}  // namespace vornik::services::updater
