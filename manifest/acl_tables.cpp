/*
 * Turns the generator's static view tables back into owning maps. manifestsFrom rebuilds each
 * manifest's default set, permissions and sets, and grantsFrom rebuilds the allowed and denied
 * command records and the command and global scopes. Every string_view and span is copied into
 * std::string or std::vector, so the results stay valid on their own. Optional fields are filled
 * only where the view's has-flag is set or its number is nonzero.
 */
#include "manifest/acl_tables.h"

namespace vornik::manifest::acl {

namespace {

// Copies each view into its own string, keeping the span's order.
std::vector<std::string> names(Names from) { return {from.begin(), from.end()}; }

std::vector<ScopeValue> values(ScopeValues from) {
  std::vector<ScopeValue> out;
  out.reserve(from.size());
  // Both key and value are copied, so the ScopeValue no longer points into the static tables.
  for (const auto& value : from) out.push_back({std::string(value.key), std::string(value.value)});
  return out;
}

PermissionSet setFrom(const PermissionSetView& view) {
  return {std::string(view.identifier), std::string(view.description), names(view.members)};
}

// Groups the grant records under their command key. out[key] creates the entry before the grants
// are read, so a command view with no grants still yields the key with an empty list. Views that
// share a key append their grants to one list, in view order.
std::map<std::string, std::vector<CommandGrant>> commandsFrom(std::span<const CommandView> views) {
  std::map<std::string, std::vector<CommandGrant>> out;
  for (const auto& command : views) {
    auto& records = out[std::string(command.key)];
    for (const auto& grant : command.grants) {
      CommandGrant record;
      record.windows = names(grant.windows);
      record.webviews = names(grant.webviews);
      record.context = {grant.remote, std::string(grant.remoteUrl)};
      // In the view, 0 means no scope, so the optional stays empty; a view cannot express scope id
      // 0 itself.
      if (grant.scopeId != 0) record.scopeId = grant.scopeId;
      record.listEntry = grant.listEntry;
      record.permission = grant.permission;
      records.push_back(std::move(record));
    }
  }
  return out;
}

}  // namespace

PermissionManifests manifestsFrom(const AclTables& tables) {
  PermissionManifests out;
  for (const auto& view : tables.manifests) {
    // A repeated manifest name reuses the same entry. Its default set is replaced, and emplace
    // below keeps the first permission or set stored under each identifier.
    auto& manifest = out[std::string(view.name)];
    manifest.defaultSet = setFrom(view.defaultSet);
    for (const auto& p : view.permissions) {
      Permission permission;
      permission.identifier = p.identifier;
      permission.allow = names(p.allow);
      permission.deny = names(p.deny);
      if (p.hasDescription) permission.description = std::string(p.description);
      if (p.hasScopeAllow) permission.scopeAllow = values(p.scopeAllow);
      if (p.hasScopeDeny) permission.scopeDeny = values(p.scopeDeny);
      if (p.hasTargets) permission.targets = names(p.targets);
      // Version 0 reads as absent, matching the view's convention.
      if (p.version != 0) permission.version = p.version;
      manifest.permissions.emplace(permission.identifier, std::move(permission));
    }
    for (const auto& s : view.sets) manifest.sets.emplace(std::string(s.identifier), setFrom(s));
  }
  return out;
}

ResolvedGrants grantsFrom(const AclTables& tables) {
  ResolvedGrants out;
  out.allowed = commandsFrom(tables.allowed);
  out.denied = commandsFrom(tables.denied);
  for (const auto& scope : tables.commandScopes) {
    // Command scopes are keyed by their numeric id and global scopes by service name. A repeated
    // id or service is overwritten by the later view.
    out.commandScopes[scope.id] = {values(scope.allow), values(scope.deny)};
  }
  for (const auto& scope : tables.globalScope) {
    out.globalScope[std::string(scope.service)] = {values(scope.allow), values(scope.deny)};
  }
  return out;
}

}  // namespace vornik::manifest::acl
