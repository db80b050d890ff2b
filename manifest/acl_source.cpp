#include "manifest/acl_source.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace vornik::manifest::acl {

namespace {

using Json = nlohmann::json;

// ---- reading ----

class Reader {
 public:
  explicit Reader(std::string where) : where_(std::move(where)) {}

  bool ok() const { return error_.empty(); }
  Failure failure() const { return fail(where_ + ": " + error_); }

  void onlyKeys(const Json& object, std::string_view what,
                std::initializer_list<std::string_view> keys) {
    if (!object.is_object()) return problem(std::string(what) + " is not an object");
    for (const auto& [key, value] : object.items()) {
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
        problem(std::string(what) + " has an unknown key \"" + key + "\"");
      }
    }
  }

  std::string text(const Json& object, std::string_view key, std::string_view what,
                   bool required = true) {
    const auto found = object.find(key);
    if (found == object.end()) {
      if (required) problem(std::string(what) + " has no \"" + std::string(key) + "\"");
      return {};
    }
    if (!found->is_string()) {
      problem(std::string(what) + ": \"" + std::string(key) + "\" is not a text");
      return {};
    }
    return found->get<std::string>();
  }

  std::vector<std::string> texts(const Json& object, std::string_view key, std::string_view what) {
    std::vector<std::string> out;
    const auto found = object.find(key);
    if (found == object.end()) return out;
    if (!found->is_array()) {
      problem(std::string(what) + ": \"" + std::string(key) + "\" is not a list");
      return out;
    }
    for (const auto& item : *found) {
      if (!item.is_string()) {
        problem(std::string(what) + ": \"" + std::string(key) + "\" holds a non-text");
        continue;
      }
      out.push_back(item.get<std::string>());
    }
    return out;
  }

  std::optional<std::vector<ScopeValue>> scope(const Json& object, std::string_view key,
                                               std::string_view what) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    std::vector<ScopeValue> out;
    if (!found->is_array()) {
      problem(std::string(what) + ": \"" + std::string(key) + "\" is not a list");
      return out;
    }
    for (const auto& item : *found) {
      if (!item.is_object() || item.size() != 1 || !item.begin().value().is_string() ||
          (item.begin().key() != "path" && item.begin().key() != "url")) {
        problem(std::string(what) +
                ": a scope value is not {\"path\"|\"url\": text}: " + item.dump());
        continue;
      }
      out.push_back({item.begin().key(), item.begin().value().get<std::string>()});
    }
    return out;
  }

  void problem(std::string text) {
    if (!error_.empty()) error_ += "; ";
    error_ += text;
  }

 private:
  std::string where_;
  std::string error_;
};

Result<Json> readJson(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(file.string() + ": cannot be read");
  auto parsed = Json::parse(in, nullptr, false);
  if (parsed.is_discarded()) return fail(file.string() + ": not valid JSON");
  return parsed;
}

Result<std::pair<std::string, PermissionManifest>> readManifest(const std::filesystem::path& file) {
  VORNIK_TRY(const Json root, readJson(file));
  Reader reader(file.string());
  reader.onlyKeys(root, "the manifest", {"manifest", "default", "permissions", "sets"});
  if (!reader.ok()) return reader.failure();

  std::string name = reader.text(root, "manifest", "the manifest");
  PermissionManifest manifest;
  manifest.defaultSet.identifier = "default";
  manifest.defaultSet.members = reader.texts(root, "default", "the manifest");

  const auto list = [&](std::string_view key) -> const Json& {
    static const Json kEmpty = Json::array();
    const auto found = root.find(key);
    if (found == root.end()) return kEmpty;
    if (!found->is_array()) reader.problem("\"" + std::string(key) + "\" is not a list");
    return found->is_array() ? *found : kEmpty;
  };

  for (const auto& item : list("permissions")) {
    Permission permission;
    permission.identifier = reader.text(item, "id", "a permission");
    const std::string what = "permission \"" + permission.identifier + "\"";
    reader.onlyKeys(
        item, what,
        {"id", "allow", "deny", "description", "scopeAllow", "scopeDeny", "targets", "version"});
    if (!reader.ok()) return reader.failure();
    permission.allow = reader.texts(item, "allow", what);
    permission.deny = reader.texts(item, "deny", what);
    if (item.contains("description"))
      permission.description = reader.text(item, "description", what);
    permission.scopeAllow = reader.scope(item, "scopeAllow", what);
    permission.scopeDeny = reader.scope(item, "scopeDeny", what);
    if (item.contains("targets")) permission.targets = reader.texts(item, "targets", what);
    if (item.contains("version")) {
      const auto& version = item["version"];
      if (!version.is_number_unsigned() || version.get<std::uint64_t>() == 0 ||
          version.get<std::uint64_t>() > UINT32_MAX) {
        reader.problem(what + ": \"version\" is not a positive whole number");
      } else {
        permission.version = version.get<std::uint32_t>();
      }
    }
    if (manifest.permissions.contains(permission.identifier)) {
      reader.problem(what + " is defined twice");
    }
    manifest.permissions.emplace(permission.identifier, std::move(permission));
  }

  for (const auto& item : list("sets")) {
    PermissionSet set;
    set.identifier = reader.text(item, "id", "a set");
    const std::string what = "set \"" + set.identifier + "\"";
    reader.onlyKeys(item, what, {"id", "description", "members"});
    if (!reader.ok()) return reader.failure();
    set.description = reader.text(item, "description", what, false);
    set.members = reader.texts(item, "members", what);
    if (manifest.sets.contains(set.identifier)) reader.problem(what + " is defined twice");
    manifest.sets.emplace(set.identifier, std::move(set));
  }

  if (!reader.ok()) return reader.failure();
  return std::pair{std::move(name), std::move(manifest)};
}

// ---- writing ----

std::string literal(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      static constexpr char kOctal[] = "01234567";
      out += '\\';
      out += kOctal[(c >> 6) & 7];
      out += kOctal[(c >> 3) & 7];
      out += kOctal[c & 7];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

class Emitter {
 public:
  // An array of names, shared between equal lists; "{}" for an empty list.
  std::string names(const std::vector<std::string>& list) {
    if (list.empty()) return "{}";
    auto [found, inserted] = nameArrays_.try_emplace(list, "");
    if (inserted) {
      found->second = "kNames" + std::to_string(nameArrays_.size() - 1);
      arrays_ << "constexpr std::string_view " << found->second << "[] = {";
      for (std::size_t i = 0; i < list.size(); ++i) arrays_ << (i ? ", " : "") << literal(list[i]);
      arrays_ << "};\n";
    }
    return found->second;
  }

  std::string values(const std::optional<std::vector<ScopeValue>>& list) {
    if (!list || list->empty()) return "{}";
    const std::string name = "kScope" + std::to_string(scopeCount_++);
    arrays_ << "constexpr ScopeValueView " << name << "[] = {";
    for (std::size_t i = 0; i < list->size(); ++i) {
      arrays_ << (i ? ", " : "") << "{" << literal((*list)[i].key) << ", "
              << literal((*list)[i].value) << "}";
    }
    arrays_ << "};\n";
    return name;
  }

  std::string set(const PermissionSet& set) {
    return "{" + literal(set.identifier) + ", " + literal(set.description) + ", " +
           names(set.members) + "}";
  }

  std::string commands(std::string_view table,
                       const std::map<std::string, std::vector<CommandGrant>>& commands) {
    if (commands.empty()) return "{}";
    std::ostringstream rows;
    std::size_t index = 0;
    for (const auto& [key, grants] : commands) {
      const std::string name = std::string(table) + "Grants" + std::to_string(index++);
      std::ostringstream records;
      for (const auto& grant : grants) {
        records << "    {.windows = " << names(grant.windows)
                << ", .webviews = " << names(grant.webviews);
        if (grant.context.remote) {
          records << ", .remote = true, .remoteUrl = " << literal(grant.context.remoteUrl);
        }
        if (grant.scopeId) records << ", .scopeId = " << *grant.scopeId;
        records << ", .listEntry = " << literal(grant.listEntry)
                << ", .permission = " << literal(grant.permission) << "},\n";
      }
      arrays_ << "constexpr CommandGrantView " << name << "[] = {\n" << records.str() << "};\n";
      rows << "    {" << literal(key) << ", " << name << "},\n";
    }
    arrays_ << "constexpr CommandView " << table << "[] = {\n" << rows.str() << "};\n";
    return std::string(table);
  }

  std::ostringstream arrays_;

 private:
  std::map<std::vector<std::string>, std::string> nameArrays_;
  std::size_t scopeCount_ = 0;
};

}  // namespace

Result<PermissionManifests> loadManifests(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  if (error) return fail(folder.string() + ": " + error.message());
  std::sort(files.begin(), files.end());

  PermissionManifests manifests;
  for (const auto& file : files) {
    VORNIK_TRY(auto read, readManifest(file));
    auto& [name, manifest] = read;
    if (name.empty()) return fail(file.string() + ": the manifest has no name");
    if (!manifests.emplace(name, std::move(manifest)).second) {
      return fail(file.string() + ": a second manifest named \"" + name + "\"");
    }
  }
  VORNIK_TRY_VOID(validate(manifests));
  return manifests;
}

Result<PermissionList> loadPermissionList(const std::filesystem::path& file) {
  VORNIK_TRY(const Json root, readJson(file));
  Reader reader(file.string());
  reader.onlyKeys(root, "the permission list", {"windows", "webviews", "context", "permissions"});
  if (!reader.ok()) return reader.failure();
  PermissionList list;
  list.windows = reader.texts(root, "windows", "the permission list");
  list.webviews = reader.texts(root, "webviews", "the permission list");
  list.permissions = reader.texts(root, "permissions", "the permission list");
  const auto context = root.find("context");
  if (context == root.end() || *context == "local") {
    list.context = {};
  } else if (context->is_object() && context->size() == 1 && context->contains("remote") &&
             (*context)["remote"].is_string()) {
    list.context = {true, (*context)["remote"].get<std::string>()};
  } else {
    reader.problem("\"context\" is neither \"local\" nor {\"remote\": pattern}");
  }
  if (list.windows.empty() && list.webviews.empty()) {
    reader.problem("the permission list names no window and no web view");
  }
  if (!reader.ok()) return reader.failure();
  return list;
}

std::string emitTables(const PermissionManifests& manifests, const ResolvedGrants& grants) {
  Emitter emit;
  std::ostringstream manifestRows;
  std::size_t index = 0;
  for (const auto& [name, manifest] : manifests) {
    const std::string tag = "kManifest" + std::to_string(index++);
    std::string permissions = "{}";
    if (!manifest.permissions.empty()) {
      std::ostringstream rows;
      for (const auto& [id, p] : manifest.permissions) {
        rows << "    {.identifier = " << literal(id);
        if (!p.allow.empty()) rows << ", .allow = " << emit.names(p.allow);
        if (!p.deny.empty()) rows << ", .deny = " << emit.names(p.deny);
        if (p.description) {
          rows << ", .hasDescription = true, .description = " << literal(*p.description);
        }
        if (p.scopeAllow) {
          rows << ", .hasScopeAllow = true, .scopeAllow = " << emit.values(p.scopeAllow);
        }
        if (p.scopeDeny) {
          rows << ", .hasScopeDeny = true, .scopeDeny = " << emit.values(p.scopeDeny);
        }
        if (p.targets) rows << ", .hasTargets = true, .targets = " << emit.names(*p.targets);
        if (p.version) rows << ", .version = " << *p.version;
        rows << "},\n";
      }
      permissions = tag + "Permissions";
      emit.arrays_ << "constexpr PermissionView " << permissions << "[] = {\n"
                   << rows.str() << "};\n";
    }
    std::string sets = "{}";
    if (!manifest.sets.empty()) {
      std::ostringstream rows;
      for (const auto& [id, set] : manifest.sets) rows << "    " << emit.set(set) << ",\n";
      sets = tag + "Sets";
      emit.arrays_ << "constexpr PermissionSetView " << sets << "[] = {\n" << rows.str() << "};\n";
    }
    manifestRows << "    {" << literal(name) << ", " << emit.set(manifest.defaultSet) << ", "
                 << permissions << ", " << sets << "},\n";
  }
  emit.arrays_ << "constexpr PermissionManifestView kManifests[] = {\n"
               << manifestRows.str() << "};\n";

  const std::string allowed = emit.commands("kAllowed", grants.allowed);
  const std::string denied = emit.commands("kDenied", grants.denied);

  const auto scopes = [&emit](std::string_view table, const auto& entries, auto&& head) {
    if (entries.empty()) return std::string("{}");
    std::ostringstream rows;
    for (const auto& [key, entry] : entries) {
      rows << "    {" << head(key) << ", .allow = " << emit.values(entry.allow)
           << ", .deny = " << emit.values(entry.deny) << "},\n";
    }
    emit.arrays_ << "constexpr ScopeView " << table << "[] = {\n" << rows.str() << "};\n";
    return std::string(table);
  };
  const std::string commandScopes =
      scopes("kCommandScopes", grants.commandScopes,
             [](std::uint32_t id) { return ".id = " + std::to_string(id); });
  const std::string globalScope =
      scopes("kGlobalScope", grants.globalScope,
             [](const std::string& service) { return ".service = " + literal(service); });

  std::ostringstream out;
  out << "// Generated by vornik-aclgen from manifest/permissions/*.json and\n"
         "// manifest/permission-list.json when the program is built. Do not edit.\n"
         "#include \"manifest/acl_tables.h\"\n\n"
         "namespace vornik::manifest::acl {\n\nnamespace {\n\n"
      << emit.arrays_.str() << "\nconstexpr AclTables kTables{kManifests, " << allowed << ", "
      << denied << ", " << commandScopes << ", " << globalScope
      << "};\n\n}  // namespace\n\n"
         "const AclTables& generatedAcl() { return kTables; }\n\n"
         "}  // namespace vornik::manifest::acl\n";
  return out.str();
}

}  // namespace vornik::manifest::acl
