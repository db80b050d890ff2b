/*
 * Compiles every window, web-view and remote-origin pattern of the resolved grants once, into
 * tables keyed by command name, then answers each command call against them. create fills the
 * allowed table and then the denied one, and the first pattern that fails to compile aborts
 * creation. check lets the channel fetch command through and decides whether the page is local.
 * Commands without the service prefix pass only from local pages. Service commands need no match
 * in the denied table and a match in the allowed table. A refusal always carries the same message,
 * whatever its cause.
 */
#include "manifest/grant_check.h"

namespace vornik::manifest {

namespace {

// Builds the single refusal text, e.g. "Command plugin:process|exit not allowed by ACL".
Failure notAllowed(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed by ACL";
  return fail(std::move(text));
}

}  // namespace

Result<std::shared_ptr<const GrantCheck>> GrantCheck::create(const acl::ResolvedGrants& grants,
                                                             std::string servedOrigin) {
  // The constructor is private, so std::make_shared cannot reach it, and the object is built with
  // new here.
  std::shared_ptr<GrantCheck> check(new GrantCheck());
  check->servedOrigin_ = std::move(servedOrigin);

  // Counts each pattern as soon as it compiles and stops at the first failure. That error becomes
  // the result of create, and the half-built check is dropped.
  const auto compileAll = [&check](const std::vector<std::string>& patterns,
                                   std::vector<GlobPattern>& into) -> Result<void> {
    into.reserve(patterns.size());
    for (const auto& pattern : patterns) {
      VORNIK_TRY(auto compiled, GlobPattern::compile(pattern));
      into.push_back(std::move(compiled));
      ++check->compiledPatterns_;
    }
    return {};
  };
  const auto fill = [&](const std::map<std::string, std::vector<acl::CommandGrant>>& from,
                        Table& into) -> Result<void> {
    into.reserve(from.size());
    for (const auto& [key, sourceRecords] : from) {
      auto& records = into[key];
      records.reserve(sourceRecords.size());
      for (const auto& grant : sourceRecords) {
        Record record;
        VORNIK_TRY_VOID(compileAll(grant.windows, record.windows));
        VORNIK_TRY_VOID(compileAll(grant.webviews, record.webviews));
        record.remote = grant.context.remote;
        if (record.remote) {
          // Only remote records get an origin pattern. Local records leave remoteOrigin empty, and
          // anyMatches reads it only when record.remote is true.
          VORNIK_TRY(record.remoteOrigin, GlobPattern::compile(grant.context.remoteUrl));
          ++check->compiledPatterns_;
        }
        records.push_back(std::move(record));
      }
    }
    return {};
  };
  VORNIK_TRY_VOID(fill(grants.allowed, check->allowed_));
  VORNIK_TRY_VOID(fill(grants.denied, check->denied_));
  return std::shared_ptr<const GrantCheck>(std::move(check));
}

// A record applies only in its own context. A local page sees only non-remote records, and a
// remote page sees only remote records whose origin pattern matches. The record then grants if any
// web-view pattern or any window pattern matches, so a record with no patterns grants nothing.
bool GrantCheck::anyMatches(const Table& table, const CheckInput& input, bool local) {
  const auto found = table.find(input.command);
  if (found == table.end()) return false;
  for (const auto& record : found->second) {
    const bool context =
        local ? !record.remote : record.remote && record.remoteOrigin->matches(input.origin);
    if (!context) continue;
    for (const auto& pattern : record.webviews) {
      if (pattern.matches(input.webview)) return true;
    }
    for (const auto& pattern : record.windows) {
      if (pattern.matches(input.window)) return true;
    }
  }
  return false;
}

Result<void> GrantCheck::check(const CheckInput& input) const {
  // Checked before the origin is even looked at, so this command passes from any page.
  if (input.command == kChannelFetchCommand) return {};
  const bool local = input.localOrigin && input.origin == servedOrigin_;

  // Not a service command: the host's own handler answers it ("not found"), for own pages.
  if (!input.command.starts_with(shell::kServiceCommandPrefix)) {
    if (local) return {};
    return notAllowed(input.command);
  }

  bool denied = false;
  bool allowed = false;
  {
    const std::lock_guard lock(mutex_);
    // The denied table is consulted first, and a deny match skips the allowed lookup. The lock
    // covers only these two table lookups.
    denied = anyMatches(denied_, input, local);
    if (!denied) allowed = anyMatches(allowed_, input, local);
  }
  // Being denied and having no grant give the same message, so the caller cannot tell them apart.
  if (denied || !allowed) return notAllowed(input.command);
  return {};
}

}  // namespace vornik::manifest
