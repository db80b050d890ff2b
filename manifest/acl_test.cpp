// Resolution of the permission manifests: the authored data, the generated
// tables and the algorithm itself.
#include "manifest/acl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "manifest/acl_source.h"
#include "manifest/acl_tables.h"
#include "manifest/grant_check.h"

namespace vornik::manifest::acl {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Folder holding permissions/ and permission-list.json, given to the test by a build macro.
const std::filesystem::path kSource = VORNIK_MANIFEST_SOURCE_DIR;

// Loads the authored manifests once per test process through a function-local static. A load
// failure is reported in whichever test first asks, and an empty map is returned instead, so later
// checks fail on counts rather than crash. The error text is read only when the result is not ok.
const PermissionManifests& authored() {
  static const PermissionManifests manifests = [] {
    auto loaded = loadManifests(kSource / "permissions");
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
    return loaded.ok() ? std::move(loaded).value() : PermissionManifests{};
  }();
  return manifests;
}

// Same single load for the permission list; a failure yields a default PermissionList.
const PermissionList& authoredList() {
  static const PermissionList list = [] {
    auto loaded = loadPermissionList(kSource / "permission-list.json");
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
    return loaded.ok() ? std::move(loaded).value() : PermissionList{};
  }();
  return list;
}

// The grants the program carries: the generated tables.
const ResolvedGrants& carried() {
  // Built from generatedAcl() rather than from a fresh resolve(), so these tests check the tables
  // compiled into the binary.
  static const ResolvedGrants grants = grantsFrom(generatedAcl());
  return grants;
}

// Union of every command in the allow and deny lists of all permissions. The set drops duplicates,
// since allow-x and deny-x both name x. For example, core:app's 36 permissions name 18 commands.
std::set<std::string> commandsNamed(const PermissionManifest& manifest) {
  std::set<std::string> commands;
  for (const auto& [id, permission] : manifest.permissions) {
    commands.insert(permission.allow.begin(), permission.allow.end());
    commands.insert(permission.deny.begin(), permission.deny.end());
  }
  return commands;
}

// ---- the authored manifests ------------------------------------------------------------

TEST(PermissionManifests, SixteenManifestsWithThePartsCounts) {
  // Expected per-manifest counts: permissions, sets, distinct commands and default-set members.
  struct Row {
    std::string name;
    std::size_t permissions, sets, commands, defaultMembers;
  };
  // fs is the only row with sets, and core has no permissions, only a default set.
  const Row table[] = {
      {"core", 0, 0, 0, 9},
      {"core:app", 36, 0, 18, 8},
      {"core:event", 8, 0, 4, 4},
      {"core:image", 10, 0, 5, 5},
      {"core:menu", 44, 0, 22, 22},
      {"core:path", 18, 0, 9, 9},
      {"core:resources", 2, 0, 1, 1},
      {"core:tray", 32, 0, 16, 16},
      {"core:webview", 36, 0, 18, 4},
      {"core:window", 158, 0, 79, 28},
      {"dialog", 10, 0, 3, 3},
      {"fs", 136, 155, 27, 3},
      {"opener", 7, 0, 3, 3},
      {"process", 4, 0, 2, 2},
      {"sql", 8, 0, 4, 3},
      {"updater", 8, 0, 4, 4},
  };
  const auto& manifests = authored();
  // Checking the size first means no manifest outside the table can go unnoticed.
  ASSERT_EQ(manifests.size(), 16u);
  std::size_t permissions = 0, sets = 0;
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(manifests.contains(row.name));
    const auto& manifest = manifests.at(row.name);
    EXPECT_EQ(manifest.permissions.size(), row.permissions);
    EXPECT_EQ(manifest.sets.size(), row.sets);
    EXPECT_EQ(commandsNamed(manifest).size(), row.commands);
    // Every manifest's default set carries the id "default" and an empty description. No
    // permission has a description or a version.
    EXPECT_EQ(manifest.defaultSet.identifier, "default");
    EXPECT_EQ(manifest.defaultSet.members.size(), row.defaultMembers);
    EXPECT_EQ(manifest.defaultSet.description, "");
    for (const auto& [id, permission] : manifest.permissions) {
      EXPECT_FALSE(permission.description.has_value()) << id;
      EXPECT_FALSE(permission.version.has_value()) << id;
    }
    for (const auto& [id, set] : manifest.sets) EXPECT_EQ(set.description, "") << id;
    permissions += manifest.permissions.size();
    sets += manifest.sets.size();
  }
  // The column sums of the table: 0+36+8+10+44+18+2+32+36+158+10+136+7+4+8+8 = 517 permissions,
  // and the sets come only from fs.
  EXPECT_EQ(permissions, 517u);
  EXPECT_EQ(sets, 155u);
}

TEST(PermissionManifests, CoreDefaultIsTheNineModuleDefaultsInOrder) {
  // ElementsAre compares order, so the nine qualified core module defaults must be listed in
  // exactly this order.
  EXPECT_THAT(authored().at("core").defaultSet.members,
              ElementsAre("core:path:default", "core:event:default", "core:window:default",
                          "core:webview:default", "core:app:default", "core:image:default",
                          "core:resources:default", "core:menu:default", "core:tray:default"));
}

TEST(PermissionManifests, ServiceDefaultSets) {
  const auto& m = authored();
  // Service defaults list local, unqualified ids. The fs default also includes its own set
  // "deny-default".
  EXPECT_THAT(m.at("dialog").defaultSet.members,
              ElementsAre("allow-message", "allow-save", "allow-open"));
  EXPECT_THAT(
      m.at("fs").defaultSet.members,
      ElementsAre("create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"));
  EXPECT_THAT(m.at("opener").defaultSet.members,
              ElementsAre("allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"));
  EXPECT_THAT(m.at("process").defaultSet.members, ElementsAre("allow-exit", "allow-restart"));
  EXPECT_THAT(m.at("sql").defaultSet.members,
              ElementsAre("allow-close", "allow-load", "allow-select"));
  EXPECT_THAT(
      m.at("updater").defaultSet.members,
      ElementsAre("allow-check", "allow-download", "allow-install", "allow-download-and-install"));
}

// Turns a command into the id spelling: "read_text_file_lines" becomes "read-text-file-lines".
std::string dashed(std::string command) {
  for (auto& c : command) {
    if (c == '_') c = '-';
  }
  return command;
}

// Naming rule: each command c has allow-<dashed c>, which allows only c and denies nothing, and
// deny-<dashed c>, which denies only c. Two fs allow permissions allow extra commands, as listed
// in the map.
TEST(PermissionManifests, NamingRuleAndItsIrregularCases) {
  const std::map<std::pair<std::string, std::string>, std::vector<std::string>> irregular = {
      {{"fs", "allow-write-file"}, {"write_file", "open", "write"}},
      {{"fs", "allow-read-text-file-lines"}, {"read_text_file_lines", "read_text_file_lines_next"}},
  };
  for (const auto& [name, manifest] : authored()) {
    for (const auto& command : commandsNamed(manifest)) {
      SCOPED_TRACE(name + " " + command);
      // "ask" and "confirm" are exempt from the rule. The checks below show their permissions name
      // "message" instead.
      if (name == "dialog" && (command == "ask" || command == "confirm")) continue;
      const std::string allowId = "allow-" + dashed(command);
      const std::string denyId = "deny-" + dashed(command);
      ASSERT_TRUE(manifest.permissions.contains(allowId));
      ASSERT_TRUE(manifest.permissions.contains(denyId));
      const auto& allow = manifest.permissions.at(allowId);
      const auto& deny = manifest.permissions.at(denyId);
      const auto special = irregular.find({name, allowId});
      EXPECT_EQ(allow.allow,
                special == irregular.end() ? std::vector<std::string>{command} : special->second);
      EXPECT_TRUE(allow.deny.empty());
      EXPECT_TRUE(deny.allow.empty());
      EXPECT_EQ(deny.deny, std::vector<std::string>{command});
    }
  }
  const auto& dialog = authored().at("dialog");
  // dialog's permissions name only these three commands, so ask and confirm exist only as
  // permission ids.
  EXPECT_EQ(commandsNamed(dialog), (std::set<std::string>{"message", "open", "save"}));
  for (const char* id : {"allow-ask", "allow-confirm"}) {
    EXPECT_EQ(dialog.permissions.at(id).allow, std::vector<std::string>{"message"}) << id;
  }
  for (const char* id : {"deny-ask", "deny-confirm"}) {
    EXPECT_EQ(dialog.permissions.at(id).deny, std::vector<std::string>{"message"}) << id;
  }
  // allow-default-urls names no command. It only carries four url scope values, in order, and no
  // deny scope.
  const auto& urls = authored().at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.allow.empty());
  EXPECT_TRUE(urls.deny.empty());
  ASSERT_TRUE(urls.scopeAllow.has_value());
  EXPECT_THAT(*urls.scopeAllow,
              ElementsAre(ScopeValue{"url", "mailto:*"}, ScopeValue{"url", "tel:*"},
                          ScopeValue{"url", "http://*"}, ScopeValue{"url", "https://*"}));
  EXPECT_FALSE(urls.scopeDeny.has_value());
}

// Of the fs permissions, exactly 75 have ids starting with "scope-". Each of them allows no
// command and carries only "path" scope values, and exactly two fs permissions carry targets.
TEST(PermissionManifests, FileSystemScopeDataAndSets) {
  const auto& fs = authored().at("fs");
  std::size_t scopes = 0, targeted = 0;
  for (const auto& [id, permission] : fs.permissions) {
    if (id.starts_with("scope-")) {
      ++scopes;
      EXPECT_TRUE(permission.allow.empty()) << id;
      ASSERT_TRUE(permission.scopeAllow.has_value()) << id;
      for (const auto& value : *permission.scopeAllow) EXPECT_EQ(value.key, "path") << id;
    }
    if (permission.targets) ++targeted;
  }
  EXPECT_EQ(scopes, 75u);
  EXPECT_EQ(targeted, 2u);
  EXPECT_THAT(*fs.permissions.at("deny-webview-data-windows").scopeDeny,
              ElementsAre(ScopeValue{"path", "$APPLOCALDATA/EBWebView/**"}));
  EXPECT_THAT(*fs.permissions.at("deny-webview-data-windows").targets, ElementsAre("windows"));
  EXPECT_THAT(*fs.permissions.at("deny-webview-data-linux").targets, ElementsAre("linux"));
  // Permission ids without an allow- or deny- prefix must also exist.
  for (const char* id : {"scope", "read-all", "read-dirs", "read-files", "read-meta"}) {
    EXPECT_TRUE(fs.permissions.contains(id)) << id;
  }
  // Counts sets named allow-<something> followed by one of the six suffixes. The break counts each
  // set at most once.
  std::size_t folderSets = 0;
  for (const auto& [id, set] : fs.sets) {
    for (const char* suffix :
         {"-meta", "-meta-recursive", "-read", "-read-recursive", "-write", "-write-recursive"}) {
      if (id.starts_with("allow-") && id.ends_with(suffix)) {
        ++folderSets;
        break;
      }
    }
  }
  EXPECT_EQ(folderSets, 150u);
  for (const char* id : {"create-app-specific-dirs", "deny-default",
                         "read-app-specific-dirs-recursive", "write-all", "write-files"}) {
    EXPECT_TRUE(fs.sets.contains(id)) << id;
  }
}

// The list grants to window "main" only, with no webviews, a local context, and these eleven
// entries in this order.
TEST(PermissionList, ElevenEntriesInOrderForWindowMainAndOwnPages) {
  const auto& list = authoredList();
  EXPECT_THAT(list.windows, ElementsAre("main"));
  EXPECT_TRUE(list.webviews.empty());
  EXPECT_FALSE(list.context.remote);
  EXPECT_THAT(
      list.permissions,
      ElementsAre("core:default", "dialog:allow-save", "fs:allow-write-file", "fs:allow-write",
                  "opener:default", "process:allow-restart", "sql:default", "sql:allow-load",
                  "sql:allow-select", "sql:allow-execute", "updater:default"));
}

// ---- the generated tables against the authored files -----------------------------------

using Json = nlohmann::json;

// Parsing with exceptions off turns malformed JSON into a discarded value rather than a throw. The
// later at() lookups on it then fail inside the test.
Json readJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  EXPECT_TRUE(in.good()) << file;
  return Json::parse(in, nullptr, false);
}

// The authored files as plain JSON, read here without the generator's loader: manifest name to
// its file's content.
std::map<std::string, Json> authoredFiles() {
  std::map<std::string, Json> files;
  for (const auto& entry : std::filesystem::directory_iterator(kSource / "permissions")) {
    auto json = readJson(entry.path());
    const auto name = json.at("manifest").get<std::string>();
    files[name] = std::move(json);
  }
  return files;
}

// Command keys ("plugin:<prefix>|<command>") that the list's entries allow and deny.
struct Named {
  std::set<std::string> allowed, denied;
};

// The commands an entry "<manifest>:<id>" of the permission list names, followed through the
// files by hand: an id is "default", a set or a permission; a set's members are ids of its own
// manifest or qualified entries. Permissions for another platform name nothing.
void follow(const std::map<std::string, Json>& files, const std::string& entry, Named& named) {
  // Splits at the last colon, so "core:b:default" gives manifest "core:b" and id "default".
  const auto colon = entry.rfind(':');
  ASSERT_NE(colon, std::string::npos) << entry;
  const auto manifest = entry.substr(0, colon);
  const auto id = entry.substr(colon + 1);
  ASSERT_TRUE(files.contains(manifest)) << entry;
  const auto& file = files.at(manifest);
  // An unqualified member is qualified with the current manifest. For example, sql's default
  // member "allow-load" is followed as "sql:allow-load".
  const auto member = [&](const std::string& name) {
    follow(files, name.find(':') == std::string::npos ? manifest + ":" + name : name, named);
  };
  // Lookup order is default, then sets, then permissions; the first match wins.
  if (id == "default") {
    for (const auto& name : file.at("default")) member(name.get<std::string>());
    return;
  }
  for (const auto& set : file.at("sets")) {
    if (set.at("id") == id) {
      for (const auto& name : set.at("members")) member(name.get<std::string>());
      return;
    }
  }
  for (const auto& permission : file.at("permissions")) {
    if (permission.at("id") != id) continue;
    // A permission without "targets" counts as ["linux"], so it always applies. This check fixes
    // the platform to linux.
    const auto targets = permission.value("targets", Json::array({"linux"}));
    if (std::find(targets.begin(), targets.end(), "linux") == targets.end()) return;
    for (const auto& command : permission.value("allow", Json::array())) {
      named.allowed.insert(commandKey(manifest, command.get<std::string>()));
    }
    for (const auto& command : permission.value("deny", Json::array())) {
      named.denied.insert(commandKey(manifest, command.get<std::string>()));
    }
    return;
  }
  // Reached only when the id is neither "default", a set nor a permission of its manifest.
  ADD_FAILURE() << entry << " names nothing in " << manifest;
}

// Keys of `keys` missing from `other`. Both inputs are std::set, hence sorted as set_difference
// requires.
std::vector<std::string> keysNotIn(const std::set<std::string>& keys,
                                   const std::set<std::string>& other) {
  std::vector<std::string> out;
  std::set_difference(keys.begin(), keys.end(), other.begin(), other.end(),
                      std::back_inserter(out));
  return out;
}

// A GrantCheck over the carried tables. On failure the expectation is recorded and nullptr is
// returned, so callers assert non-null before use.
std::shared_ptr<const GrantCheck> carriedCheck() {
  auto check = GrantCheck::create(carried());
  EXPECT_TRUE(check.ok());
  return check.ok() ? *check : nullptr;
}

bool allowedFor(const CommandCheck& check, const std::string& command, const std::string& window) {
  // Asks the check with the window name in both the second and third fields and the served origin.
  // The call counts as allowed only when the result is ok.
  return check.check({command, window, window, kServedOrigin, true}).ok();
}

// The tables the program carries grant what the authored files say: every command the list's
// entries name for window "main" and nothing else, no other window, and none of the manifests'
// other commands. Stale tables (a file changed, the tables not made again) differ here.
TEST(GeneratedTables, GrantWhatTheAuthoredListNamesAndNothingElse) {
  const auto files = authoredFiles();
  const auto list = readJson(kSource / "permission-list.json");
  // follow() and the check below assume the single window "main".
  ASSERT_EQ(list.at("windows"), Json::array({"main"}));
  Named named;
  for (const auto& entry : list.at("permissions")) follow(files, entry.get<std::string>(), named);
  ASSERT_FALSE(named.allowed.empty());

  std::set<std::string> carriedAllowed, carriedDenied;
  for (const auto& [key, records] : carried().allowed) carriedAllowed.insert(key);
  for (const auto& [key, records] : carried().denied) carriedDenied.insert(key);
  // Differences are reported in both directions, so the message shows whether the files or the
  // tables hold the extra keys. Denied keys must match exactly.
  EXPECT_THAT(keysNotIn(named.allowed, carriedAllowed), IsEmpty()) << "allowed by the files only";
  EXPECT_THAT(keysNotIn(carriedAllowed, named.allowed), IsEmpty()) << "allowed by the tables only";
  EXPECT_EQ(carriedDenied, named.denied);

  const auto check = carriedCheck();
  ASSERT_NE(check, nullptr);
  // Every command any manifest names is tried, not only the listed ones, so the tables must refuse
  // everything the list does not reach.
  for (const auto& [manifest, file] : files) {
    for (const auto& permission : file.at("permissions")) {
      for (const char* part : {"allow", "deny"}) {
        for (const auto& command : permission.value(part, Json::array())) {
          const auto key = commandKey(manifest, command.get<std::string>());
          // A deny named anywhere in the list outweighs an allow of the same key. For example, if
          // y were both allowed and denied, "main" must be refused.
          const bool granted = named.allowed.contains(key) && !named.denied.contains(key);
          EXPECT_EQ(allowedFor(*check, key, "main"), granted) << key;
          // No command is granted to a window other than "main".
          EXPECT_FALSE(allowedFor(*check, key, "other")) << key;
        }
      }
    }
  }
}

// Every command name the front end's own code writes ("plugin:sql|select") is granted to its
// window: a call the tables refuse fails for the user with "not allowed by ACL".
TEST(GeneratedTables, GrantEveryCommandTheFrontEndCalls) {
  const std::filesystem::path frontend = std::filesystem::path(VORNIK_SOURCE_DIR) / "frontend";
  // Captures quoted literals such as "plugin:sql|select". Only letters and underscores are
  // matched, so a name built at run time or in a template string is not found.
  const std::regex name(R"re("(plugin:[A-Za-z_]+\|[A-Za-z_]+)")re");
  std::set<std::string> called;
  for (auto it = std::filesystem::recursive_directory_iterator(frontend);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const auto file = it->path().filename().string();
    if (it->is_directory() && (file == "node_modules" || file == "dist" || file == "testing")) {
      // disable_recursion_pending keeps the iterator out of the skipped folder, and continue skips
      // the file checks for the folder entry itself.
      it.disable_recursion_pending();
      continue;
    }
    const bool source = file.ends_with(".ts") || file.ends_with(".tsx");
    // Only .ts and .tsx sources are read, and files with ".test." in their name are left out.
    if (!it->is_regular_file() || !source || file.find(".test.") != std::string::npos) continue;
    std::ifstream in(it->path());
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    for (std::sregex_iterator match(text.begin(), text.end(), name), end; match != end; ++match) {
      called.insert((*match)[1]);
    }
  }
  // Without this, an empty scan (wrong path, renamed folder) would let the test pass with nothing
  // checked.
  ASSERT_FALSE(called.empty()) << "no command names found under " << frontend;
  const auto check = carriedCheck();
  ASSERT_NE(check, nullptr);
  for (const auto& command : called) EXPECT_TRUE(allowedFor(*check, command, "main")) << command;
}

// Which keys exist is KeyListOfEveryPrefix; which carry two records is RecordsAreNeverMerged.
TEST(Resolution, EveryRecordIsForTheMainWindowOnly) {
  // Every allowed record is for window "main" alone: no webviews, local context, no command scope.
  // Nothing is denied and no command scope exists.
  const auto& grants = carried();
  for (const auto& [key, list] : grants.allowed) {
    for (const auto& record : list) {
      EXPECT_THAT(record.windows, ElementsAre("main")) << key;
      EXPECT_TRUE(record.webviews.empty()) << key;
      EXPECT_FALSE(record.context.remote) << key;
      EXPECT_FALSE(record.scopeId.has_value()) << key;
    }
  }
  EXPECT_TRUE(grants.denied.empty());
  EXPECT_TRUE(grants.commandScopes.empty());
}

// Command parts of the allowed keys under "plugin:<prefix>|", in map order. "plugin:sql|load" with
// prefix "sql" gives "load". The "|" in the head keeps "app" from matching "apple".
std::vector<std::string> keysWithPrefix(const std::string& prefix) {
  std::vector<std::string> commands;
  const std::string head = "plugin:" + prefix + "|";
  for (const auto& [key, list] : carried().allowed) {
    if (key.starts_with(head)) commands.push_back(key.substr(head.size()));
  }
  return commands;
}

TEST(Resolution, KeyListOfEveryPrefix) {
  // Each list is in sorted order, because keysWithPrefix returns keys in std::map order and
  // ElementsAreArray compares order.
  const std::map<std::string, std::vector<std::string>> table = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "shell_version", "supports_multiple_windows", "version"}},
      {"dialog", {"save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs", {"open", "write", "write_file"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory", "resolve_external_bin"}},
      {"process", {"restart"}},
      {"resources", {"close"}},
      {"sql", {"close", "execute", "load", "select"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_templated", "set_icon_with_as_template", "set_menu", "set_native_icon",
        "set_show_menu_on_left_click", "set_show_menu_on_right_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible", "show_menu"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"}},
  };
  std::size_t total = 0;
  for (const auto& [prefix, commands] : table) {
    EXPECT_THAT(keysWithPrefix(prefix), ElementsAreArray(commands)) << prefix;
    total += commands.size();
  }
  // Prefix heads cannot overlap, so equal totals mean no allowed key lies outside the table's
  // prefixes.
  EXPECT_EQ(total, carried().allowed.size());  // no key outside these prefixes
}

// Which list entry and which permission produced each record for the key, in stored order. at()
// throws if the key is absent.
std::vector<std::pair<std::string, std::string>> sources(const std::string& key) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& record : carried().allowed.at(key)) {
    out.emplace_back(record.listEntry, record.permission);
  }
  return out;
}

// A key reached by two list entries keeps two records. plugin:fs|write comes from
// fs:allow-write-file, which also allows write, and from fs:allow-write. plugin:sql|load comes
// from sql:default through allow-load and from sql:allow-load directly.
TEST(Resolution, RecordsAreNeverMerged) {
  using Source = std::pair<std::string, std::string>;
  EXPECT_THAT(sources("plugin:fs|write"),
              ElementsAre(Source{"fs:allow-write-file", "fs:allow-write-file"},
                          Source{"fs:allow-write", "fs:allow-write"}));
  EXPECT_THAT(sources("plugin:sql|load"), ElementsAre(Source{"sql:default", "sql:allow-load"},
                                                      Source{"sql:allow-load", "sql:allow-load"}));
  EXPECT_THAT(sources("plugin:sql|select"),
              ElementsAre(Source{"sql:default", "sql:allow-select"},
                          Source{"sql:allow-select", "sql:allow-select"}));
  std::vector<std::string> twice;
  for (const auto& [key, list] : carried().allowed) {
    if (list.size() > 1) twice.push_back(key);
  }
  // Only these three keys carry more than one record.
  EXPECT_THAT(twice, ElementsAre("plugin:fs|write", "plugin:sql|load", "plugin:sql|select"));
}

TEST(Resolution, OpenerGlobalScopeHasTheFourUrlPatternsAndNoDenyValues) {
  // One global scope, for service "opener", reached through opener:default, which includes
  // allow-default-urls.
  const auto& scope = carried().globalScope;
  ASSERT_EQ(scope.size(), 1u);
  ASSERT_TRUE(scope.contains("opener"));
  EXPECT_THAT(scope.at("opener").allow,
              ElementsAre(ScopeValue{"url", "mailto:*"}, ScopeValue{"url", "tel:*"},
                          ScopeValue{"url", "http://*"}, ScopeValue{"url", "https://*"}));
  EXPECT_TRUE(scope.at("opener").deny.empty());
}

TEST(Resolution, EveryCommandTheFrontEndCallsIsGranted) {
  // Spot checks that these keys are carried and that the keys in the second group are not.
  for (const char* key :
       {"plugin:sql|load", "plugin:sql|execute", "plugin:sql|select", "plugin:app|version",
        "plugin:updater|check", "plugin:updater|download_and_install", "plugin:process|restart",
        "plugin:dialog|save", "plugin:fs|write_file"}) {
    EXPECT_TRUE(carried().allowed.contains(key)) << key;
  }
  for (const char* key :
       {"plugin:dialog|message", "plugin:dialog|open", "plugin:process|exit", "plugin:fs|read_file",
        "plugin:opener|open_path", "plugin:window|close", "plugin:window|set_position",
        "plugin:window|set_title", "plugin:webview|create_webview", "plugin:app|exit"}) {
    EXPECT_FALSE(carried().allowed.contains(key)) << key;
  }
}

// ---- the algorithm on small manifests ---------------------------------------------------

PermissionManifests small() {
  // Small manifests for the algorithm. a's default includes allow-x and the set group, and group
  // reaches allow-y, scoped and the qualified b:default. loop contains itself. "b" is a copy of
  // "core:b", so both map to service prefix "b".
  PermissionManifests m;
  auto& a = m["a"];
  a.defaultSet = {"default", "", {"allow-x", "group"}};
  a.permissions["allow-x"] = {.identifier = "allow-x", .allow = {"x"}};
  a.permissions["allow-y"] = {.identifier = "allow-y", .allow = {"y"}};
  a.permissions["deny-y"] = {.identifier = "deny-y", .deny = {"y"}};
  a.permissions["scoped"] = {.identifier = "scoped",
                             .scopeAllow = std::vector<ScopeValue>{{"path", "$HOME/*"}}};
  a.permissions["y-scoped"] = {.identifier = "y-scoped",
                               .allow = {"y"},
                               .scopeDeny = std::vector<ScopeValue>{{"path", "/etc/**"}}};
  a.permissions["windows-only"] = {
      .identifier = "windows-only", .allow = {"w"}, .targets = std::vector<std::string>{"windows"}};
  a.sets["group"] = {"group", "", {"allow-y", "scoped", "b:default"}};
  a.sets["loop"] = {"loop", "", {"allow-x", "loop"}};
  auto& b = m["core:b"];
  b.defaultSet = {"default", "", {"allow-z"}};
  b.permissions["allow-z"] = {.identifier = "allow-z", .allow = {"z"}};
  // The copy is made after core:b is filled, so b holds the same default and allow-z.
  m["b"] = m["core:b"];
  return m;
}

PermissionList listOf(std::vector<std::string> permissions) {
  // Fields in order: windows {"main"}, no webviews, the default context, and the given entries.
  return {{"main"}, {}, {}, std::move(permissions)};
}

TEST(ResolutionAlgorithm, ExpandsSetsRecursivelyInOrderWithLocalAndQualifiedMembers) {
  // a:default gives x; group gives y, the global scope value of scoped, and then z through
  // b:default; core:b:allow-z adds a second record for z. The first record's permission is
  // therefore "b:allow-z" and the second "core:b:allow-z".
  auto grants = resolve(small(), {listOf({"a:default", "core:b:allow-z"})});
  ASSERT_TRUE(grants.ok()) << grants.error();
  std::vector<std::string> keys;
  for (const auto& [key, list] : grants->allowed) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("plugin:a|x", "plugin:a|y", "plugin:b|z"));
  ASSERT_EQ(grants->allowed.at("plugin:b|z").size(), 2u);
  EXPECT_EQ(grants->allowed.at("plugin:b|z")[0].permission, "b:allow-z");
  EXPECT_EQ(grants->allowed.at("plugin:b|z")[1].permission, "core:b:allow-z");
  EXPECT_THAT(grants->globalScope.at("a").allow, ElementsAre(ScopeValue{"path", "$HOME/*"}));
}

TEST(ResolutionAlgorithm, QualifiedIdentifierSplitsAtTheLastColon) {
  // The last-colon split finds manifest "core:b". servicePrefix drops the "core:" part, and
  // commandKey builds "plugin:<prefix>|<command>".
  auto grants = resolve(small(), {listOf({"core:b:default"})});
  ASSERT_TRUE(grants.ok()) << grants.error();
  EXPECT_TRUE(grants->allowed.contains("plugin:b|z"));
  EXPECT_EQ(servicePrefix("core:window"), "window");
  EXPECT_EQ(servicePrefix("sql"), "sql");
  EXPECT_EQ(commandKey("core:window", "title"), "plugin:window|title");
}

TEST(ResolutionAlgorithm, DeniedCommandsAndCommandScopes) {
  // deny-y lands in denied. y-scoped allows y with a scope deny value, which becomes a command
  // scope that the record refers to by id. scoped is not listed, so there is no global scope.
  auto grants = resolve(small(), {listOf({"a:deny-y", "a:y-scoped"})});
  ASSERT_TRUE(grants.ok()) << grants.error();
  ASSERT_EQ(grants->denied.size(), 1u);
  EXPECT_TRUE(grants->denied.contains("plugin:a|y"));
  const auto& record = grants->allowed.at("plugin:a|y").at(0);
  ASSERT_TRUE(record.scopeId.has_value());
  EXPECT_THAT(grants->commandScopes.at(*record.scopeId).deny,
              ElementsAre(ScopeValue{"path", "/etc/**"}));
  EXPECT_TRUE(grants->globalScope.empty());
}

TEST(ResolutionAlgorithm, SkipsPermissionsForOtherTargets) {
  // The third argument is the target platform. windows-only is skipped on linux, giving an empty
  // result rather than an error.
  auto linux = resolve(small(), {listOf({"a:windows-only"})}, "linux");
  ASSERT_TRUE(linux.ok());
  EXPECT_TRUE(linux->allowed.empty());
  auto windows = resolve(small(), {listOf({"a:windows-only"})}, "windows");
  ASSERT_TRUE(windows.ok());
  EXPECT_TRUE(windows->allowed.contains("plugin:a|w"));
}

TEST(ResolutionAlgorithm, RefusesUnknownNamesUnqualifiedEntriesAndCycles) {
  // An unknown manifest, an unknown id and an entry without a manifest part are refused.
  EXPECT_FALSE(resolve(small(), {listOf({"nope:default"})}).ok());
  EXPECT_FALSE(resolve(small(), {listOf({"a:allow-nope"})}).ok());
  EXPECT_FALSE(resolve(small(), {listOf({"allow-x"})}).ok());
  // loop lists itself as a member; the error names the cycle with "contains itself".
  auto cycle = resolve(small(), {listOf({"a:loop"})});
  ASSERT_FALSE(cycle.ok());
  EXPECT_THAT(cycle.error(), ::testing::HasSubstr("contains itself"));
}

TEST(ResolutionAlgorithm, ValidateFindsBrokenData) {
  auto m = small();
  EXPECT_TRUE(validate(m).ok()) << validate(m).error();
  // Three faults are added to valid data: a set id that is also a permission id, an unknown
  // member, and a scope value keyed "file". The single error must report all three.
  m["a"].sets["allow-x"] = {"allow-x", "", {"allow-y"}};
  m["a"].sets["group"].members.push_back("missing");
  m["a"].permissions["bad"] = {.identifier = "bad",
                               .scopeAllow = std::vector<ScopeValue>{{"file", "x"}}};
  auto problems = validate(m);
  ASSERT_FALSE(problems.ok());
  EXPECT_THAT(problems.error(), ::testing::HasSubstr("names both a permission and a set"));
  EXPECT_THAT(problems.error(), ::testing::HasSubstr("unknown \"missing\""));
  EXPECT_THAT(problems.error(), ::testing::HasSubstr("keyed \"file\""));
}

}  // namespace
}  // namespace vornik::manifest::acl
