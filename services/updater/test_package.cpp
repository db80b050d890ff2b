/*
 * Builds ar, gzip-compressed ustar and ZIP archives in memory with libarchive for tests. Each
 * archive is written into a buffer sized up front and then trimmed to the bytes written. A Debian
 * package nests two tar.gz archives as member contents of an ar archive, through text().
 */
#include "services/updater/test_package.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace vornik::services::updater::testing {

namespace {

enum class Form { Ar, TarGz, Zip };

// Writes the files as an archive of the given form into memory.
Bytes archiveOf(Form form, const std::vector<ArchiveFile>& files) {
  // The buffer never grows: 4096 bytes plus each file's size and 1024 bytes of header room. A
  // larger archive makes a write fail, which throws.
  std::size_t total = 4096;
  for (const auto& file : files) total += file.content.size() + 1024;
  Bytes buffer(total);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  if (form == Form::Ar) archive_write_set_format_ar_svr4(writer);
  if (form == Form::TarGz) {
    archive_write_set_format_ustar(writer);
    archive_write_add_filter_gzip(writer);
  }
  if (form == Form::Zip) archive_write_set_format_zip(writer);
  // The last block is not padded to the format's block size, so `used` ends as the archive's exact
  // length.
  archive_write_set_bytes_in_last_block(writer, 1);
  if (archive_write_open_memory(writer, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer));
  }
  for (const auto& file : files) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, file.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(file.content.size()));
    if (archive_write_header(writer, entry) != ARCHIVE_OK ||
        archive_write_data(writer, file.content.data(), file.content.size()) < 0) {
      // The entry allocated above is not freed on this path; the test that called in fails with
      // the library's text.
      throw std::runtime_error(archive_error_string(writer));
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  // The buffer drops the unused room left over from the size estimate.
  buffer.resize(used);
  return buffer;
}

}  // namespace

Bytes arArchive(const std::vector<ArchiveFile>& files) { return archiveOf(Form::Ar, files); }
Bytes tarGz(const std::vector<ArchiveFile>& files) { return archiveOf(Form::TarGz, files); }
Bytes zipArchive(const std::vector<ArchiveFile>& files) { return archiveOf(Form::Zip, files); }

// Copies the bytes one for one, so an archive can be the content of another archive's member.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The members go in dpkg's order: debian-binary, then control.tar.gz, then data.tar.gz, whose one
// file is "./payload".
Bytes debianPackageOf(const std::vector<ArchiveFile>& controlFiles, const std::string& data) {
  return arArchive({{"debian-binary", "2.0\n"},
                    {"control.tar.gz", text(tarGz(controlFiles))},
                    {"data.tar.gz", text(tarGz({{"./payload", data}}))}});
}

Bytes debianPackage(const std::string& control, const std::string& data) {
  return debianPackageOf({{"./control", control}}, data);
}

// For example, ("demo", "1.0") gives "Package: demo\nVersion: 1.0\n" followed by fixed
// architecture, maintainer and description lines.
std::string controlFile(const std::string& name, const std::string& version) {
  return "Package: " + name + "\nVersion: " + version +
         "\nArchitecture: amd64\nMaintainer: Test <test@example.invalid>\n"
         "Description: a test package\n";
}

}  // namespace vornik::services::updater::testing
