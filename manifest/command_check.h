#pragma once

#include "shell/command_check.h"

namespace vornik::manifest {

// The grants implement the shell's command check.
using shell::CheckInput;
using shell::CommandCheck;
using shell::kChannelFetchCommand;

}  // namespace vornik::manifest
