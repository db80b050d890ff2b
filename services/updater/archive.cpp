/*
 * Unpacks or inspects a ZIP update archive with libarchive and refuses any entry that could write
 * outside the target folder. openZip opens a reader, and nextSafeEntry advances it, counts entries
 * against a cap and runs unsafeEntry on each header, so unpackZip and firstEntryWithExtension
 * refuse the same archives. unpackZip rewrites each entry's path under the folder, writes it
 * through a disk writer and counts the data bytes actually read rather than the sizes the headers
 * claim. firstWithExtension only searches the list that unpackZip returns.
 */
#include "services/updater/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "services/updater/archive_reader.h"
#include "services/updater/update_limits.h"

namespace vornik::services::updater {

namespace {

namespace stdfs = std::filesystem;

struct WriterClose {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Lowers ASCII letters only, whatever the locale, so an extension such as ".DEB" matches ".deb".
std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// Why an entry may not be unpacked, or empty when it may.
std::string unsafeEntry(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  if (!name || !*name) return "an entry without a name";
  const std::string path(name);
  // A leading slash or backslash counts as absolute, and so does a drive form such as "C:x", whose
  // second character is a colon.
  if (path.front() == '/' || path.front() == '\\' || (path.size() > 1 && path[1] == ':')) {
    return "an absolute path: " + path;
  }
  // Walks the path's components, so "ok/../../x" is caught at its first ".." while a name like
  // "a..b" passes.
  for (const auto& part : stdfs::path(path)) {
    if (part == "..") return "a path that leaves the folder: " + path;
  }
  if (path.find('\\') != std::string::npos) return "a path with a backslash: " + path;
  // Links are refused whatever file type their entry reports.
  if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) return "a link: " + path;
  const auto type = archive_entry_filetype(entry);
  if (type != AE_IFREG && type != AE_IFDIR) return "an entry that is not a file: " + path;
  return {};
}

bool hasExtension(const stdfs::path& file, std::span<const std::string> extensions) {
  const auto extension = lower(file.extension().string());
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

Result<ArchiveReader> openZip(const stdfs::path& zip) {
  ArchiveReader reader(archive_read_new());
  if (!reader) return fail("cannot unpack the update archive: out of memory");
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_filename(reader.get(), zip.c_str(), kArchiveReadBlock) != ARCHIVE_OK) {
    return fail(std::string("cannot read the update archive: ") +
                archive_error_string(reader.get()));
  }
  return reader;
}

// The next entry, null at the end; an entry unpackZip would not take is a failure, and so is
// one more than `maxEntries` (`read` counts them).
Result<archive_entry*> nextSafeEntry(archive* reader, std::size_t& read, std::size_t maxEntries) {
  archive_entry* entry = nullptr;
  const int status = archive_read_next_header(reader, &entry);
  if (status == ARCHIVE_EOF) return static_cast<archive_entry*>(nullptr);
  if (status != ARCHIVE_OK) {
    return fail(std::string("cannot read the update archive: ") + archive_error_string(reader));
  }
  // Entries are counted before the safety check. With maxEntries 4, the fifth header fails on the
  // count even when it is a valid file.
  if (++read > maxEntries) {
    return fail("the update archive holds more than " + std::to_string(maxEntries) + " entries");
  }
  if (auto why = unsafeEntry(entry); !why.empty()) {
    return fail("the update archive holds " + why);
  }
  return entry;
}

Failure stopped() { return fail("the update was stopped"); }

}  // namespace

Result<std::vector<stdfs::path>> unpackZip(const stdfs::path& zip, const stdfs::path& folder,
                                           const UnpackLimits& limits) {
  VORNIK_TRY(const auto reader, openZip(zip));
  std::unique_ptr<archive, WriterClose> writer(archive_write_disk_new());
  if (!writer) return fail("cannot unpack the update archive: out of memory");
  // libarchive's own guards as well as ours (entries are written under the folder's absolute
  // path, so its guard against absolute names cannot be used; ours checks the entry's own name).
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_NO_OVERWRITE);
  std::vector<stdfs::path> files;
  std::size_t entries = 0;
  std::uint64_t written = 0;  // what the blocks held, whatever the entries' headers said
  while (true) {
    if (limits.stopRequested()) return stopped();
    VORNIK_TRY(auto* entry, nextSafeEntry(reader.get(), entries, limits.maxEntries));
    if (!entry) break;
    // The entry's own name is joined under folder before the entry's path is replaced. Since
    // unsafeEntry has already refused absolute and ".." names, the target stays inside folder.
    const stdfs::path target = folder / archive_entry_pathname(entry);
    const bool isFile = archive_entry_filetype(entry) == AE_IFREG;
    archive_entry_set_pathname(entry, target.c_str());
    // The archive's permissions are ignored: files get 0600 and folders 0700, so only the owner
    // may use them.
    archive_entry_set_perm(entry, isFile ? 0600 : 0700);
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return fail(std::string("cannot unpack the update archive: ") +
                  archive_error_string(writer.get()));
    }
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    int read = ARCHIVE_OK;
    while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (limits.stopRequested()) return stopped();
      // The running total spans all entries, so two 600 KiB files exceed a 1 MiB limit during the
      // second file's blocks.
      written += size;
      // Checked before the block is written, so no more than maxBytes of data reaches the disk.
      if (written > limits.maxBytes) {
        return fail("the update archive unpacks to more than " +
                    std::to_string(limits.maxBytes >> 20) + " MiB");
      }
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
        return fail(std::string("cannot unpack the update archive: ") +
                    archive_error_string(writer.get()));
      }
    }
    // Any status other than the end of the data, such as a warning or a damaged block, ends the
    // unpacking.
    if (read != ARCHIVE_EOF) {
      return fail(std::string("cannot read the update archive: ") +
                  archive_error_string(reader.get()));
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return fail(std::string("cannot unpack the update archive: ") +
                  archive_error_string(writer.get()));
    }
    // Only regular files are reported, in archive order. Folders are created but left out of the
    // result.
    if (isFile) files.push_back(target);
  }
  return files;
}

Result<std::string> firstEntryWithExtension(const stdfs::path& zip,
                                            std::span<const std::string> extensions) {
  VORNIK_TRY(const auto reader, openZip(zip));
  std::optional<std::string> found;
  std::size_t entries = 0;
  while (true) {
    // Looking uses the fixed kMaxArchiveEntries cap and has no byte or stop limit, since it writes
    // nothing.
    VORNIK_TRY(auto* entry, nextSafeEntry(reader.get(), entries, kMaxArchiveEntries));
    if (!entry) break;
    // Only the first match is kept, but the loop runs to the end so that every later entry is
    // still checked and counted.
    if (!found && archive_entry_filetype(entry) == AE_IFREG &&
        hasExtension(archive_entry_pathname(entry), extensions)) {
      found = archive_entry_pathname(entry);
    }
    // Skipping the data still reads it through, so a damaged entry is found here too.
    if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) {
      return fail(std::string("cannot read the update archive: ") +
                  archive_error_string(reader.get()));
    }
  }
  if (!found) return fail("binary for the current target not found in the archive");
  return *found;
}

// Matches only the last extension, in any letter case, and answers the first match in list order.
Result<stdfs::path> firstWithExtension(const std::vector<stdfs::path>& files,
                                       std::span<const std::string> extensions) {
  for (const auto& file : files) {
    if (hasExtension(file, extensions)) return file;
  }
  return fail("binary for the current target not found in the archive");
}

}  // namespace vornik::services::updater
