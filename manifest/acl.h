#pragma once

// The permission half of the manifest: permission manifests, the program's
// permission list, and their resolution into command grants and global scopes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace vornik::manifest::acl {

// One scope value: an object with exactly one key, "path" (a file-system path pattern) or
// "url" (a URL pattern).
struct ScopeValue {
  std::string key{};
  std::string value{};
  bool operator==(const ScopeValue&) const = default;
};

struct Permission {
  std::string identifier{};
  std::vector<std::string> allow{};  // allowed commands
  std::vector<std::string> deny{};   // denied commands
  std::optional<std::string> description{};
  std::optional<std::vector<ScopeValue>> scopeAllow{};
  std::optional<std::vector<ScopeValue>> scopeDeny{};
  std::optional<std::vector<std::string>> targets{};  // platforms it applies to; absent: all
  std::optional<std::uint32_t> version{};
  bool operator==(const Permission&) const = default;
};

struct PermissionSet {
  std::string identifier{};
  std::string description{};
  std::vector<std::string> members{};  // local ("allow-save") or qualified ("core:app:default")
  bool operator==(const PermissionSet&) const = default;
};

struct PermissionManifest {
  PermissionSet defaultSet{};  // identifier "default"
  std::map<std::string, Permission> permissions{};
  std::map<std::string, PermissionSet> sets{};
  bool operator==(const PermissionManifest&) const = default;
};

// Manifest name ("core", "core:window", "sql") to manifest.
using PermissionManifests = std::map<std::string, PermissionManifest>;

// Where a page must come from: the application's own pages, or remote pages whose origin
// matches a pattern.
struct ExecutionContext {
  bool remote = false;
  std::string remoteUrl{};  // glob pattern over the origin; only for remote contexts
  bool operator==(const ExecutionContext&) const = default;
};

struct PermissionList {
  std::vector<std::string> windows{};
  std::vector<std::string> webviews{};
  ExecutionContext context{};
  std::vector<std::string> permissions{};  // qualified identifiers, in order
  bool operator==(const PermissionList&) const = default;
};

struct CommandGrant {
  std::vector<std::string> windows{};   // glob patterns
  std::vector<std::string> webviews{};  // glob patterns
  ExecutionContext context{};
  std::optional<std::uint32_t> scopeId{};
  // Where the record came from, for tests and diagnostics only: the list entry that reached
  // it ("sql:default") and the permission that allows the command ("sql:allow-load").
  std::string listEntry{};
  std::string permission{};
  bool operator==(const CommandGrant&) const = default;
};

struct ScopeEntry {
  std::vector<ScopeValue> allow{};
  std::vector<ScopeValue> deny{};
  bool operator==(const ScopeEntry&) const = default;
};

struct ResolvedGrants {
  // "plugin:" + service or module + "|" + command → one record per reaching permission.
  std::map<std::string, std::vector<CommandGrant>> allowed{};
  std::map<std::string, std::vector<CommandGrant>> denied{};
  std::map<std::uint32_t, ScopeEntry> commandScopes{};  // by scope id
  std::map<std::string, ScopeEntry> globalScope{};      // by service name
  bool operator==(const ResolvedGrants&) const = default;
};

// "core:window" → "window"; "sql" → "sql". The service part of a command key.
std::string_view servicePrefix(std::string_view manifestName);

// The key of a command of a manifest: "plugin:" + servicePrefix + "|" + command.
std::string commandKey(std::string_view manifestName, std::string_view command);

// Resolves the lists against the manifests. Permissions whose
// targets do not name `target` are skipped. Fails on an unknown manifest or identifier, an
// unqualified list entry, or a set that contains itself.
Result<ResolvedGrants> resolve(const PermissionManifests& manifests,
                               const std::vector<PermissionList>& lists,
                               std::string_view target = "linux");

// Checks the manifests' own consistency: identifiers unique across permissions and sets,
// default sets named "default", scope values of the form {"path"|"url": text}, members
// that exist. Returns every problem found, one per line.
Result<void> validate(const PermissionManifests& manifests);

}  // namespace vornik::manifest::acl
