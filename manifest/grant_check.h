#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "manifest/acl.h"
#include "manifest/command_check.h"
#include "manifest/glob.h"

namespace vornik::manifest {

// The origin from which the host serves the embedded front end: the
// application's own pages. Compared whole and exactly: scheme, host and port.
inline constexpr std::string_view kServedOrigin = shell::kServedOrigin;

// The command check over resolved grants, with every window, web-view and
// remote-origin pattern compiled once when it is created.
class GrantCheck final : public CommandCheck {
 public:
  // Fails with the glob error of the first pattern that does not compile.
  static Result<std::shared_ptr<const GrantCheck>> create(
      const acl::ResolvedGrants& grants, std::string servedOrigin = std::string(kServedOrigin));

  // A page is the application's own only when the caller says so (`localOrigin`) and its
  // origin is exactly the served origin.
  Result<void> check(const CheckInput& input) const override;

  // How many glob patterns were compiled (one per window pattern of every record, plus
  // web-view and remote-origin patterns).
  std::size_t compiledPatterns() const { return compiledPatterns_; }

 private:
  struct Record {
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> webviews;
    bool remote = false;
    std::optional<GlobPattern> remoteOrigin;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
      return std::hash<std::string_view>{}(key);
    }
  };
  using Table = std::unordered_map<std::string, std::vector<Record>, KeyHash, std::equal_to<>>;

  GrantCheck() = default;
  static bool anyMatches(const Table& table, const CheckInput& input, bool local);

  Table allowed_;
  Table denied_;
  std::string servedOrigin_;
  std::size_t compiledPatterns_ = 0;
  mutable std::mutex mutex_;  // held only for the record lookup
};

}  // namespace vornik::manifest
