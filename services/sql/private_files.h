#pragma once

#include <filesystem>

#include "shell/result.h"

namespace vornik::services::sql {

// Keeps a database to its owner: the question papers in it must not be readable by the other
// accounts of a shared computer.
//
// The folder is created for its owner alone (0700), with any missing folder above it, and the
// database file likewise (0600), whatever the umask; from an existing folder, database file or
// journal file (-wal, -shm, -journal) the rights of group and others are taken away, so an older
// installation is tightened at start. The engine creates its journal files with the mode of the
// database file, so they come out 0600 too.
//
// Nothing is followed: a symbolic link in place of the folder or of one of the files is refused
// and left as it is. The databases are kept only where their privacy can be made sure of, and
// taking rights away from whatever a link points at (a home folder, a shared folder) could harm
// something that is not the application's.
Result<void> makeDatabasePrivate(const std::filesystem::path& file);

}  // namespace vornik::services::sql
