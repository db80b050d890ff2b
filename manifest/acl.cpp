/*
 * Turns permission-list entries into per-command grant records and scopes, and checks the
 * manifests' own consistency. resolve makes a fresh Resolver for each list entry; it expands the
 * qualified identifier through the manifests' sets down to single permissions, with open_ holding
 * the sets on the current path. Each reached permission becomes one record under every command key
 * it allows or denies, or, if it names no commands, widens its service's global scope.
 */
#include "manifest/acl.h"

#include <algorithm>
#include <set>

#include "shell/wire_contract.h"

namespace vornik::manifest::acl {

namespace {

constexpr std::string_view kCorePrefix = "core:";

// A permission found by expansion, with the manifest name it was found under; the pointer refers
// into the manifests map and is valid only while that map is.
struct Reached {
  std::string manifest;
  const Permission* permission;
};

class Resolver {
 public:
  Resolver(const PermissionManifests& manifests, std::string_view target)
      : manifests_(manifests), target_(target) {}

  // Appends every permission that `identifier` reaches, in order. `manifestName` is the
  // manifest of the containing set, used for unqualified members.
  Result<void> expand(std::string_view manifestName, std::string_view identifier,
                      std::vector<Reached>& out) {
    // Splits at the last colon, so "core:window:allow-close" gives owner "core:window" and local
    // "allow-close"; an identifier without a colon keeps the containing manifest.
    std::string owner(manifestName);
    std::string local(identifier);
    if (const auto colon = identifier.rfind(':'); colon != std::string_view::npos) {
      owner = identifier.substr(0, colon);
      local = identifier.substr(colon + 1);
    }
    const auto manifest = manifests_.find(owner);
    if (manifest == manifests_.end()) {
      return fail("unknown permission manifest \"" + owner + "\" in \"" + std::string(identifier) +
                  "\"");
    }
    const PermissionSet* set = nullptr;
    // "default" is taken as the default set before permissions and sets are searched, so a
    // permission or set of that name is never reached here.
    if (local == "default") {
      set = &manifest->second.defaultSet;
    } else if (const auto found = manifest->second.permissions.find(local);
               found != manifest->second.permissions.end()) {
      const auto& targets = found->second.targets;
      // Absent targets mean every platform; a permission whose targets omit target_ is skipped
      // without an error.
      if (!targets || std::find(targets->begin(), targets->end(), target_) != targets->end()) {
        out.push_back({owner, &found->second});
      }
      return {};
    } else if (const auto named = manifest->second.sets.find(local);
               named != manifest->second.sets.end()) {
      set = &named->second;
    } else {
      return fail("unknown permission \"" + local + "\" in manifest \"" + owner + "\"");
    }

    const std::string qualified = owner + ":" + local;
    // open_ holds only the sets on the current path, and the name is erased after its members. A
    // set reached through two branches is therefore expanded twice, putting its permissions in out
    // twice, and only a real cycle fails.
    if (!open_.insert(qualified).second) {
      return fail("permission set \"" + qualified + "\" contains itself");
    }
    for (const auto& member : set->members) {
      VORNIK_TRY_VOID(expand(owner, member, out));
    }
    open_.erase(qualified);
    return {};
  }

 private:
  const PermissionManifests& manifests_;
  std::string target_;
  std::set<std::string> open_;  // sets being expanded, to refuse cycles
};

void appendValues(std::vector<ScopeValue>& to, const std::optional<std::vector<ScopeValue>>& from) {
  if (from) to.insert(to.end(), from->begin(), from->end());
}

// Present but empty scope lists count as no scope, so such a permission gets no scope id.
bool hasScope(const Permission& permission) {
  return (permission.scopeAllow && !permission.scopeAllow->empty()) ||
         (permission.scopeDeny && !permission.scopeDeny->empty());
}

}  // namespace

std::string_view servicePrefix(std::string_view manifestName) {
  // Strips the prefix once and only together with its colon: "core" alone stays "core".
  if (manifestName.starts_with(kCorePrefix)) manifestName.remove_prefix(kCorePrefix.size());
  return manifestName;
}

std::string commandKey(std::string_view manifestName, std::string_view command) {
  std::string key(shell::kServiceCommandPrefix);
  key += servicePrefix(manifestName);
  key += shell::kServiceCommandSeparator;
  key += command;
  return key;
}

Result<ResolvedGrants> resolve(const PermissionManifests& manifests,
                               const std::vector<PermissionList>& lists, std::string_view target) {
  ResolvedGrants grants;
  // One counter for the whole call, starting at 1. A scoped permission reached twice, even by the
  // same entry, gets two ids with equal contents.
  std::uint32_t nextScopeId = 1;
  for (const auto& list : lists) {
    for (const auto& entry : list.permissions) {
      // Entries must be qualified because expand starts with an empty containing manifest name.
      if (entry.find(':') == std::string::npos) {
        return fail("permission list entry \"" + entry + "\" names no manifest");
      }
      Resolver resolver(manifests, target);
      std::vector<Reached> reached;
      VORNIK_TRY_VOID(resolver.expand("", entry, reached));

      for (const auto& [manifestName, permission] : reached) {
        // A permission with a scope but no commands merges into its service's global scope, e.g.
        // one from "core:fs" into globalScope["fs"]; one with neither adds nothing.
        const bool commands = !permission->allow.empty() || !permission->deny.empty();
        if (!commands) {
          if (hasScope(*permission)) {
            auto& scope = grants.globalScope[std::string(servicePrefix(manifestName))];
            appendValues(scope.allow, permission->scopeAllow);
            appendValues(scope.deny, permission->scopeDeny);
          }
          continue;
        }
        std::optional<std::uint32_t> scopeId;
        if (hasScope(*permission)) {
          scopeId = nextScopeId++;
          auto& scope = grants.commandScopes[*scopeId];
          appendValues(scope.allow, permission->scopeAllow);
          appendValues(scope.deny, permission->scopeDeny);
        }
        // Each record carries the list's windows, web views and context, so a command reached
        // through two lists or two permissions gets one record per path.
        const CommandGrant record{list.windows, list.webviews,
                                  list.context, scopeId,
                                  entry,        manifestName + ":" + permission->identifier};
        for (const auto& command : permission->allow) {
          grants.allowed[commandKey(manifestName, command)].push_back(record);
        }
        for (const auto& command : permission->deny) {
          grants.denied[commandKey(manifestName, command)].push_back(record);
        }
      }
    }
  }
  return grants;
}

Result<void> validate(const PermissionManifests& manifests) {
  std::string problems;
  const auto problem = [&problems](const std::string& name, const std::string& text) {
    problems += "manifest \"" + name + "\": " + text + "\n";
  };
  // Uses the same last-colon split as Resolver::expand, so validate and resolve agree on which
  // manifest a member names; targets and cycles are left to resolve.
  const auto memberExists = [&manifests](const std::string& owner, const std::string& member) {
    std::string manifestName = owner;
    std::string local = member;
    if (const auto colon = member.rfind(':'); colon != std::string::npos) {
      manifestName = member.substr(0, colon);
      local = member.substr(colon + 1);
    }
    const auto manifest = manifests.find(manifestName);
    if (manifest == manifests.end()) return false;
    return local == "default" || manifest->second.permissions.contains(local) ||
           manifest->second.sets.contains(local);
  };
  const auto checkScope = [&](const std::string& name, const std::string& id,
                              const std::optional<std::vector<ScopeValue>>& values) {
    if (!values) return;
    for (const auto& value : *values) {
      if (value.key != "path" && value.key != "url") {
        problem(name, "permission \"" + id + "\" has a scope value keyed \"" + value.key + "\"");
      }
    }
  };

  for (const auto& [name, manifest] : manifests) {
    if (manifest.defaultSet.identifier != "default") {
      problem(name, "the default set is named \"" + manifest.defaultSet.identifier + "\"");
    }
    for (const auto& [id, permission] : manifest.permissions) {
      if (id != permission.identifier) problem(name, "permission \"" + id + "\" is misfiled");
      // A permission called "default" or sharing a set's name would be hidden, since expand tries
      // "default" first and permissions before sets.
      if (id == "default" || manifest.sets.contains(id)) {
        problem(name, "\"" + id + "\" names both a permission and a set");
      }
      checkScope(name, id, permission.scopeAllow);
      checkScope(name, id, permission.scopeDeny);
      if (permission.version && *permission.version == 0) {
        problem(name, "permission \"" + id + "\" has version 0");
      }
    }
    std::vector<const PermissionSet*> sets{&manifest.defaultSet};
    for (const auto& [id, set] : manifest.sets) {
      if (id != set.identifier) problem(name, "set \"" + id + "\" is misfiled");
      if (id == "default") problem(name, "a set other than the default set is named \"default\"");
      sets.push_back(&set);
    }
    for (const auto* set : sets) {
      for (const auto& member : set->members) {
        if (!memberExists(name, member)) {
          problem(name, "set \"" + set->identifier + "\" names unknown \"" + member + "\"");
        }
      }
    }
  }
  if (!problems.empty()) {
    problems.pop_back();
    return fail(problems);
  }
  return {};
}

}  // namespace vornik::manifest::acl
