/*
 * Checks the page's save-dialog arguments, turns them into a SaveRequest and derives what the GTK
 * dialog needs. parseSaveRequest accepts missing or null options, reads title and defaultPath as
 * optional text, splits the path into folder and name, and passes each filter through parseFilter,
 * which strips a leading dot and admits only short, plain extensions. filterPatterns makes
 * case-insensitive glob patterns of them, and withDefaultExtension appends a filter's first real
 * extension to a name that has none.
 */
#include "services/dialog/save_request.h"

#include <cctype>
#include <filesystem>

#include "shell/command.h"

namespace vornik::services::dialog {

namespace {

using shell::Json;

// An extension is added to the chosen name, so it may never carry a folder step or a
// character that could change which file the name means.
bool isSafeExtension(const std::string& extension) {
  // "*" stands for any file: it becomes a bare pattern and is never appended as an extension.
  if (extension == "*") return true;
  if (extension.empty() || extension.size() > 32 || extension == "." || extension == "..") {
    return false;
  }
  for (const unsigned char c : extension) {
    // Only letters, digits and . _ - + pass, which keeps out slashes, so "x/y" is refused.
    if (!std::isalnum(c) && c != '.' && c != '_' && c != '-' && c != '+') return false;
  }
  return true;
}

Result<std::string> optionalText(const Json& options, const char* key) {
  // A missing key and an explicit null both read as empty text; any other value that is not text
  // fails.
  if (!options.contains(key) || options[key].is_null()) return std::string();
  if (!options[key].is_string()) {
    return fail(std::string("invalid save dialog option ") + key + ": expected a text");
  }
  return options[key].get<std::string>();
}

Result<FileFilter> parseFilter(const Json& json) {
  if (!json.is_object()) return fail("invalid save dialog filter: expected a record");
  FileFilter filter;
  // A name that is missing or not text leaves the filter's name empty instead of failing.
  if (json.contains("name") && json["name"].is_string()) filter.name = json["name"];
  if (!json.contains("extensions") || !json["extensions"].is_array()) {
    return fail("invalid save dialog filter: expected a list of extensions");
  }
  if (json["extensions"].size() > kMaxFilterExtensions) {
    return fail("invalid save dialog filter: more than " + std::to_string(kMaxFilterExtensions) +
                " extensions");
  }
  for (const auto& item : json["extensions"]) {
    if (!item.is_string()) return fail("invalid save dialog filter: extensions must be texts");
    auto extension = item.get<std::string>();
    // One leading dot is dropped, so ".pdf" and "pdf" are stored alike; the error below quotes the
    // value as given.
    if (extension.starts_with('.')) extension.erase(0, 1);
    if (!isSafeExtension(extension)) {
      return fail("invalid save dialog filter extension: " + item.get<std::string>());
    }
    filter.extensions.push_back(std::move(extension));
  }
  return filter;
}

}  // namespace

Result<SaveRequest> parseSaveRequest(const Json& args) {
  SaveRequest request;
  if (!args.is_object()) return fail("invalid save dialog arguments: expected a record");
  if (!args.contains("options") || args["options"].is_null()) return request;
  const auto& options = args["options"];
  if (!options.is_object()) return fail("invalid save dialog options: expected a record");

  VORNIK_TRY(request.title, optionalText(options, "title"));

  VORNIK_TRY(const auto defaultPath, optionalText(options, "defaultPath"));
  if (defaultPath.find('\0') != std::string::npos) {
    return fail("invalid save dialog option defaultPath: holds a NUL character");
  }
  // A default path with a folder part starts the dialog there; the rest is the name.
  const auto slash = defaultPath.rfind('/');
  if (slash == std::string::npos) {
    request.fileName = defaultPath;
  } else {
    // For example "/tmp/a.pdf" gives folder "/tmp" and name "a.pdf"; "/a.pdf" keeps "/" as the
    // folder; "docs/" gives folder "docs" and an empty name.
    request.folder = defaultPath.substr(0, slash == 0 ? 1 : slash);
    request.fileName = defaultPath.substr(slash + 1);
  }

  if (options.contains("filters") && !options["filters"].is_null()) {
    if (!options["filters"].is_array()) {
      return fail("invalid save dialog option filters: expected a list");
    }
    if (options["filters"].size() > kMaxSaveFilters) {
      return fail("invalid save dialog option filters: more than " +
                  std::to_string(kMaxSaveFilters) + " filters");
    }
    for (const auto& json : options["filters"]) {
      VORNIK_TRY(auto filter, parseFilter(json));
      request.filters.push_back(std::move(filter));
    }
  }
  return request;
}

std::vector<std::string> filterPatterns(const FileFilter& filter) {
  std::vector<std::string> patterns;
  for (const auto& extension : filter.extensions) {
    if (extension == "*") {
      patterns.emplace_back("*");
      continue;
    }
    std::string pattern = "*.";
    // Letters become bracket pairs so matching ignores case: "mp4" gives "*.[mM][pP]4", other
    // characters staying as they are.
    for (const unsigned char c : extension) {
      if (std::isalpha(c)) {
        pattern += '[';
        pattern += static_cast<char>(std::tolower(c));
        pattern += static_cast<char>(std::toupper(c));
        pattern += ']';
      } else {
        pattern += static_cast<char>(c);
      }
    }
    patterns.push_back(std::move(pattern));
  }
  return patterns;
}

std::string withDefaultExtension(const std::string& path, const FileFilter* filter) {
  if (!filter) return path;
  const std::string* extension = nullptr;
  // Only the first extension that is not "*" is used; a filter of only "*" adds nothing.
  for (const auto& candidate : filter->extensions) {
    if (candidate != "*") {
      extension = &candidate;
      break;
    }
  }
  if (!extension) return path;
  // Only the last component's extension counts: "report" with a pdf filter becomes "report.pdf",
  // while "report.txt" is kept as typed.
  const auto existing = std::filesystem::path(path).extension().string();
  if (existing.empty()) return path + "." + *extension;
  if (existing == ".") return path + *extension;  // "sheet." means "sheet" + the type
  return path;
}

}  // namespace vornik::services::dialog
