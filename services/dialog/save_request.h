#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shell/command_fwd.h"
#include "shell/result.h"

namespace vornik::services::dialog {

// One file type of the dialog: a label and the extensions it shows ("pdf", or "*" for all).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// What the page asked of a save dialog.
struct SaveRequest {
  std::string title;
  std::string folder;    // where the dialog starts; empty lets the system choose
  std::string fileName;  // the name offered for editing
  std::vector<FileFilter> filters;
};

// A real dialog shows a handful of file types with a few extensions each; the bounds keep a
// page from handing the dialog work it would take minutes to lay out.
inline constexpr std::size_t kMaxSaveFilters = 64;
inline constexpr std::size_t kMaxFilterExtensions = 64;

// Reads "save" arguments: `{options: {defaultPath, filters, title}}`, every field optional.
Result<SaveRequest> parseSaveRequest(const shell::Json& args);

// The dialog patterns of a filter, matching its extensions in any letter case.
std::vector<std::string> filterPatterns(const FileFilter& filter);

// The chosen path with the filter's first extension added when the name has none.
std::string withDefaultExtension(const std::string& path, const FileFilter* filter);

}  // namespace vornik::services::dialog
