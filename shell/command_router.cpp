/*
 * Turns the page's IPC requests into command calls. route first admits a request by comparing its
 * key with the run's key and then asking the optional CommandCheck; run then moves it to a
 * TaskPool worker. There, parse splits the name into service and command and reads the body, and
 * dispatch answers the channel fetch and version commands itself or hands the request to its
 * service's handler with its global scope. Every answer passes through one shared ReplyOnce, and
 * the page load read on the routing thread travels with the request to ChannelHub.take.
 */
#include "shell/command_router.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <limits>

#include "shell/command.h"
#include "shell/request_body.h"
#include "shell/text.h"

namespace vornik::shell {

namespace {

// Leaves service and command empty when the name lacks the prefix or has no separator after it.
// For "plugin:sql|execute" service becomes "sql" and command "execute".
Result<CommandRequest> parse(IpcRequest&& ipc) {
  CommandRequest request;
  // Copied, not moved: the name is still read below for the split and the body's error text.
  request.name = ipc.name;
  request.windowLabel = std::move(ipc.windowLabel);
  request.webviewLabel = std::move(ipc.webviewLabel);
  request.origin = std::move(ipc.origin);

  if (ipc.name.starts_with(kServiceCommandPrefix)) {
    // The search starts after the prefix, so the first separator there splits the name and any
    // later one stays in command.
    const auto bar = ipc.name.find(kServiceCommandSeparator, kServiceCommandPrefix.size());
    if (bar != std::string::npos) {
      request.service =
          ipc.name.substr(kServiceCommandPrefix.size(), bar - kServiceCommandPrefix.size());
      request.command = ipc.name.substr(bar + 1);
    }
  }

  // A body that fails to parse fails the whole request.
  VORNIK_TRY(auto body, parseRequestBody(ipc.bodyType, std::move(ipc.body), ipc.name));
  request.args = std::move(body.args);
  request.body = std::move(body.raw);
  request.headers = std::move(ipc.headers);
  return request;
}

// The channel a fetch asks for: {"id": <channel id>}, an id as a channel argument may carry.
Result<std::uint32_t> channelIdOf(const Json& args) {
  const auto id = args.find("id");
  // is_number_unsigned rejects negatives, floats and strings. The bound check stops 4294967297
  // from wrapping to channel 1. A non-object body such as [1] has no "id" and is refused too.
  if (id == args.end() || !id->is_number_unsigned() ||
      id->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return fail("invalid channel id: the fetch takes {\"id\": <channel id>}");
  }
  return id->get<std::uint32_t>();
}

// Hands the first answer on and drops any later one: a handler may answer and then throw.
class ReplyOnce {
 public:
  explicit ReplyOnce(Reply reply) : reply_(std::move(reply)) {}
  void operator()(CommandOutcome outcome) {
    // exchange lets exactly one caller through even when two threads answer at once; later
    // outcomes are dropped.
    if (!sent_.exchange(true)) reply_(std::move(outcome));
  }

 private:
  Reply reply_;
  std::atomic<bool> sent_ = false;
};

}  // namespace

// A length mismatch returns at once; otherwise every byte is visited and differences are ORed
// instead of stopping at the first one, so the time does not depend on where the texts differ.
bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

Failure refuseWithoutKey(std::string_view name) {
  // The name comes from the page: no control character of it reaches the log.
  std::fprintf(stderr, "refused a command request without the bridge key: %s\n",
               printableForLog(name).c_str());
  return fail("invalid invoke key");
}

CommandRouter::CommandRouter(const ServiceRegistry& services,
                             std::shared_ptr<const CommandCheck> check,
                             std::shared_ptr<ChannelHub> channels, TaskPool& pool, Options options,
                             GlobalScopes globalScopes)
    : services_(services),
      check_(std::move(check)),
      channels_(std::move(channels)),
      pool_(pool),
      options_(std::move(options)),
      globalScopes_(std::move(globalScopes)) {}

CommandRouter::~CommandRouter() = default;

bool CommandRouter::acceptsKey(std::string_view key) const {
  return sameKey(key, options_.bridgeKey);
}

Result<void> CommandRouter::admit(const IpcHead& head) const {
  // The key is checked first, so a request without it never reaches the grants.
  if (!acceptsKey(head.key)) return refuseWithoutKey(head.name);
  if (check_) {
    // Exact comparison: an origin that merely starts with the served one is not local.
    const bool local = head.origin == options_.ownOrigin;
    return check_->check({head.name, head.windowLabel, head.webviewLabel, head.origin, local});
  }
  // Without a CommandCheck every request carrying the right key is admitted.
  return {};
}

void CommandRouter::run(IpcRequest ipc, Reply reply) const {
  // The web view hands requests over on the main thread and reports a new document before
  // any request of it, so the page load current now is the caller's.
  const PageLoad page = channels_ ? channels_->currentPage() : 0;
  // this is captured by pointer and dispatch reads the router's members, so the router has to
  // outlive every task it posts.
  pool_.post([this, ipc = std::move(ipc), page, reply = std::move(reply)]() mutable {
    // Copied before ipc is moved into parse, for the exception texts below.
    const auto name = ipc.name;
    // Shared so the reply given to a handler keeps it alive after this task returns, and so both
    // the handler's answer and a later catch go through one flag.
    auto once = std::make_shared<ReplyOnce>(std::move(reply));
    try {
      auto request = parse(std::move(ipc));
      if (!request) {
        (*once)(request.failure());
        return;
      }
      // Stamps the page read on the routing thread.
      request->page = page;
      dispatch(std::move(request).value(),
               [once](CommandOutcome outcome) { (*once)(std::move(outcome)); });
    } catch (const std::exception& error) {
      (*once)(fail("command " + name + " failed: " + error.what()));
    } catch (...) {
      (*once)(fail("command " + name + " failed"));
    }
  });
}

void CommandRouter::route(IpcRequest request, Reply reply) const {
  // admit reads only the request's head fields; the body is not touched on this thread.
  auto admitted = admit(request);
  if (!admitted) {
    // A refusal is answered on the caller's thread, without posting to the pool.
    reply(admitted.failure());
    return;
  }
  run(std::move(request), std::move(reply));
}

void CommandRouter::dispatch(CommandRequest request, Reply reply) const {
  if (request.service.empty()) {
    reply(fail("Command " + request.name + " not found"));
    return;
  }
  // Matched on the full name before the registry lookup, so the fetch and version commands need no
  // registered service.
  if (request.name == kChannelFetchCommand) {
    const auto id = channelIdOf(request.args);
    if (!id) {
      reply(id.failure());
      return;
    }
    reply(CommandAnswer(
        Json(channels_ ? channels_->take(request.page, *id) : std::vector<ChannelMessage>{})));
    return;
  }
  if (request.name == kVersionCommand) {
    reply(CommandAnswer(Json(options_.appVersion)));
    return;
  }
  const auto* service = services_.find(request.service);
  const auto* handler = service ? service->findCommand(request.command) : nullptr;
  if (!handler) {
    // Names only the command part, e.g. "Command missing not found".
    reply(fail("Command " + request.command + " not found"));
    return;
  }
  // A service absent from the scopes leaves globalScope null.
  if (const auto scope = globalScopes_.find(request.service); scope != globalScopes_.end()) {
    request.globalScope = scope->second;
  }
  // Already on a worker: the handler runs here.
  (*handler)(std::move(request), std::move(reply));
}

}  // namespace vornik::shell
