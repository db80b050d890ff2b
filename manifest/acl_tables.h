#pragma once

// Read-only views of the permission data as the build generated it (manifest/tools/aclgen):
// the sixteen permission manifests, the resolved grants and the global scope, all static
// constant tables. Nothing here is parsed at start.

#include <cstdint>
#include <span>
#include <string_view>

#include "manifest/acl.h"

namespace vornik::manifest::acl {

using Names = std::span<const std::string_view>;

struct ScopeValueView {
  std::string_view key{};
  std::string_view value{};
};
using ScopeValues = std::span<const ScopeValueView>;

struct PermissionView {
  std::string_view identifier{};
  Names allow{};
  Names deny{};
  bool hasDescription = false;
  std::string_view description{};
  bool hasScopeAllow = false;
  ScopeValues scopeAllow{};
  bool hasScopeDeny = false;
  ScopeValues scopeDeny{};
  bool hasTargets = false;
  Names targets{};
  std::uint32_t version = 0;  // 0: absent
};

struct PermissionSetView {
  std::string_view identifier{};
  std::string_view description{};
  Names members{};
};

struct PermissionManifestView {
  std::string_view name{};
  PermissionSetView defaultSet{};
  std::span<const PermissionView> permissions{};  // sorted by identifier
  std::span<const PermissionSetView> sets{};      // sorted by identifier
};

struct CommandGrantView {
  Names windows{};
  Names webviews{};
  bool remote = false;
  std::string_view remoteUrl{};
  std::uint32_t scopeId = 0;  // 0: none
  std::string_view listEntry{};
  std::string_view permission{};
};

struct CommandView {
  std::string_view key{};
  std::span<const CommandGrantView> grants{};
};

struct ScopeView {
  std::uint32_t id = 0;        // command scopes
  std::string_view service{};  // global scopes
  ScopeValues allow{};
  ScopeValues deny{};
};

struct AclTables {
  std::span<const PermissionManifestView> manifests{};  // sorted by name
  std::span<const CommandView> allowed{};               // sorted by key
  std::span<const CommandView> denied{};
  std::span<const ScopeView> commandScopes{};
  std::span<const ScopeView> globalScope{};
};

// The tables the build generated from manifest/permissions/ and manifest/permission-list.json.
const AclTables& generatedAcl();

// Owning copies, for the command check and for tests.
PermissionManifests manifestsFrom(const AclTables& tables);
ResolvedGrants grantsFrom(const AclTables& tables);

}  // namespace vornik::manifest::acl
