#pragma once

// libarchive's reader, owned: what the ZIP unpacking and the Debian control reading share.

#include <archive.h>

#include <cstddef>
#include <memory>

namespace vornik::services::updater {

struct ArchiveReaderClose {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReaderClose>;

// Archives are read from their file in blocks of this size.
inline constexpr std::size_t kArchiveReadBlock = 64 * 1024;

}  // namespace vornik::services::updater
