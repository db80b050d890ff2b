#pragma once

// The update helper runs as root in the process state its caller gave it: pkexec passes on the
// umask, the working folder, open descriptors, resource limits and ignored or blocked signals.
// Before it does anything else the helper puts each of them into a system tool's state, for
// itself and for apt-get, dpkg and the package's scripts after it.

#include "shell/result.h"

namespace vornik::services::updater {

// Closes every descriptor above 2 (and opens /dev/null on any of 0-2 that is closed, so that no
// file the helper opens becomes an output), sets the umask to 022 and the working folder to "/",
// raises the resource limits a caller may have lowered (below), and resets the signals (below).
// Root only; called first, before anything is opened.
//
// Limits: no limit on file size, CPU time, address space and data, at least 1,024 descriptors
// and an 8 MiB stack. A lowered limit ends or fails dpkg halfway through an installation. The
// core-file limit stays as given: it decides only whether a crash leaves a dump, which root's
// working folder or the system's dump handler keeps from the caller.
//
// Signals: every disposition back to its default, SIGPIPE and SIGXFSZ ignored (a write fails
// instead), and every other signal whose default ends the process held back (blocked): the
// helper looks for them where it can stop after removing its folder (stopRequested). Signals of
// faults (SIGSEGV and the like) cannot be held; SIGKILL cannot be caught: what such an end
// leaves, the next run sweeps (work_folder.h).
Result<void> takeSystemProcessState();

// Whether a signal that ends the process has arrived and is held back.
bool stopRequested();

// Lets the held signals through: one that has arrived ends the process as it would have ended
// it at once. Returns when none had arrived.
void endByHeldSignal();

}  // namespace vornik::services::updater
