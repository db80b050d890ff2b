#include "services/fs/fs_scope.h"

#include <system_error>

namespace vornik::services::fs {

namespace stdfs = std::filesystem;

std::optional<stdfs::path> lexicalForm(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::error_code error;
  auto absolute = stdfs::absolute(stdfs::path(path), error);
  if (error) return std::nullopt;
  for (const auto& part : absolute.relative_path()) {
    if (part == "..") return std::nullopt;
  }
  auto normal = absolute.lexically_normal();
  const auto name = normal.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return normal;
}

namespace {

// The real folder of a lexical path joined with its name, or nothing when the folder
// cannot be resolved (it does not exist, or is unreadable).
std::optional<stdfs::path> pinned(const stdfs::path& lexical) {
  std::error_code error;
  auto folder = stdfs::canonical(lexical.parent_path(), error);
  if (error) return std::nullopt;
  return folder / lexical.filename();
}

}  // namespace

void FsScope::admit(std::string_view path) {
  const auto lexical = lexicalForm(path);
  if (!lexical) return;
  const auto real = pinned(*lexical);
  std::lock_guard lock(mutex_);
  chosen_.insert(*lexical);
  if (real) admitted_.insert(*real);
}

Result<ScopedPath> FsScope::check(std::string_view path) const {
  const auto refusal = fail("forbidden path: " + std::string(path));
  const auto lexical = lexicalForm(path);
  if (!lexical) return refusal;
  const auto real = pinned(*lexical);

  std::lock_guard lock(mutex_);
  if (real) {
    if (!admitted_.contains(*real)) return refusal;
    return ScopedPath{std::string(path), real->parent_path(), real->filename()};
  }
  // The chosen folder is gone or unreadable: let the write report why it cannot open.
  if (!chosen_.contains(*lexical)) return refusal;
  return ScopedPath{std::string(path), lexical->parent_path(), lexical->filename()};
}

}  // namespace vornik::services::fs
