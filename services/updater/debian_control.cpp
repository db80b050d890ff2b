/*
 * Reads the Package and Version fields of a Debian package without unpacking it to disk.
 * controlArchive opens the .deb as an ar archive and copies its control.tar member into memory.
 * readPackageControl then reads that copy through gzip, xz or zstd and tar, finds the control file
 * and hands its text to parseControlFields. One byte bound covers the copied member, the control
 * text and the total the decompression has produced, and every other tar entry is read through
 * under it.
 */
#include "services/updater/debian_control.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <vector>

#include "services/updater/archive_reader.h"

namespace vornik::services::updater {

namespace {

namespace stdfs = std::filesystem;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Field names are compared in any letter case.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Trims spaces, tabs and carriage returns, so CRLF lines parse like LF lines.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

Failure readFailure(archive* reader) {
  const char* why = archive_error_string(reader);
  return fail(std::string("cannot read the update's package: ") + (why ? why : "damaged"));
}

Failure overLimit(std::uint64_t maxBytes) {
  return fail("the update's control data is over the limit of " + std::to_string(maxBytes >> 20) +
              " MiB");
}

// The next entry; the archive's end means the package holds no control data.
Result<archive_entry*> nextEntry(archive* reader) {
  archive_entry* entry = nullptr;
  const int status = archive_read_next_header(reader, &entry);
  if (status == ARCHIVE_EOF) return fail("the update's package has no control data");
  if (status != ARCHIVE_OK) return readFailure(reader);
  return entry;
}

// The data of the current entry, at most `maxBytes` of it.
Result<std::vector<char>> entryData(archive* reader, std::uint64_t maxBytes) {
  std::vector<char> data;
  std::vector<char> block(kArchiveReadBlock);
  while (true) {
    // archive_read_data answers a byte count, 0 at the end of the entry, and a negative status on
    // failure.
    const auto got = archive_read_data(reader, block.data(), block.size());
    if (got < 0) return readFailure(reader);
    if (got == 0) return data;
    // Checked before appending, so data never holds more than maxBytes.
    if (data.size() + static_cast<std::size_t>(got) > maxBytes) return overLimit(maxBytes);
    data.insert(data.end(), block.begin(), block.begin() + got);
  }
}

// The control archive (control.tar, compressed or not) as it lies in the package.
Result<std::vector<char>> controlArchive(const stdfs::path& deb, std::uint64_t maxBytes) {
  ArchiveReader reader(archive_read_new());
  if (!reader) return fail("cannot read the update's package: out of memory");
  archive_read_support_format_ar(reader.get());
  if (archive_read_open_filename(reader.get(), deb.c_str(), kArchiveReadBlock) != ARCHIVE_OK) {
    return readFailure(reader.get());
  }
  // Members are passed over until one is named control.tar-something. Reaching the end of the ar
  // archive first fails as "no control data".
  while (true) {
    VORNIK_TRY(auto* entry, nextEntry(reader.get()));
    const char* name = archive_entry_pathname(entry);
    if (name && std::string_view(name).starts_with("control.tar")) {
      return entryData(reader.get(), maxBytes);
    }
  }
}

// What the decompression has given so far is bounded too: a small compressed archive can stand
// for much more.
Result<void> checkUnpacked(archive* reader, std::uint64_t maxBytes) {
  // Filter 0 is the one nearest to tar, so its count is the decompressed bytes produced so far,
  // across all entries.
  if (static_cast<std::uint64_t>(archive_filter_bytes(reader, 0)) > maxBytes) {
    return overLimit(maxBytes);
  }
  return {};
}

// Reads the entry's data through, block by block, within the bound.
Result<void> readThrough(archive* reader, std::uint64_t maxBytes) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (status != ARCHIVE_OK) return readFailure(reader);
    // The bound checked here is the decompressed total, not this entry's own size.
    VORNIK_TRY_VOID(checkUnpacked(reader, maxBytes));
  }
}

}  // namespace

Result<PackageControl> parseControlFields(std::string_view text) {
  std::optional<std::string> name, version;
  // Takes one line at a time. The last line may lack a newline, and then the rest of the text is
  // used.
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (trimmed(line).empty()) {
      // Blank lines before any wanted field are skipped. Once Package or Version is seen, a blank
      // line ends the parsing, so later paragraphs are ignored.
      if (name || version) break;  // the end of the first paragraph
      continue;
    }
    // Continuation lines are skipped without being parsed.
    if (line.front() == ' ' || line.front() == '\t') continue;  // a continued field
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
      return fail("the update's control data has a line that is not a field");
    }
    const auto field = trimmed(line.substr(0, colon));
    // Other fields are ignored, but every field line must still contain a colon.
    std::optional<std::string>* target = sameName(field, "Package")   ? &name
                                         : sameName(field, "Version") ? &version
                                                                      : nullptr;
    if (!target) continue;
    // A repeated Package or Version in the paragraph fails, naming the field as it was written,
    // for example "package".
    if (*target) return fail("the update's control data names " + std::string(field) + " twice");
    *target = std::string(trimmed(line.substr(colon + 1)));
  }
  // A field present with an empty value, as in "Version:", counts as missing.
  if (!name || name->empty()) return fail("the update's control data names no Package");
  if (!version || version->empty()) return fail("the update's control data names no Version");
  return PackageControl{*name, *version};
}

Result<PackageControl> readPackageControl(const stdfs::path& deb, std::uint64_t maxBytes) {
  VORNIK_TRY(const auto compressed, controlArchive(deb, maxBytes));
  ArchiveReader reader(archive_read_new());
  if (!reader) return fail("cannot read the update's package: out of memory");
  // Only the forms dpkg writes, each decompressed in the process.
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_filter_xz(reader.get());
  archive_read_support_filter_zstd(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), compressed.data(), compressed.size()) != ARCHIVE_OK) {
    return readFailure(reader.get());
  }
  while (true) {
    VORNIK_TRY(auto* entry, nextEntry(reader.get()));
    // Checked at each header too, so many small entries cannot outgrow the bound between reads.
    VORNIK_TRY_VOID(checkUnpacked(reader.get(), maxBytes));
    std::string_view name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    // Names may start with "./", so both "./control" and "control" match.
    if (name.starts_with("./")) name.remove_prefix(2);
    if (name == "control" && archive_entry_filetype(entry) == AE_IFREG) {
      // The control text itself is bounded too, since it is read into memory to be parsed.
      VORNIK_TRY(const auto text, entryData(reader.get(), maxBytes));
      return parseControlFields(std::string_view(text.data(), text.size()));
    }
    // Entries other than control are passed over but still decompressed, so the bound also covers
    // a large entry placed before control.
    VORNIK_TRY_VOID(readThrough(reader.get(), maxBytes));
  }
}

}  // namespace vornik::services::updater
