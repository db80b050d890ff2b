#include "shell/command_router.h"

#include <cstdio>

namespace vornik::shell {

namespace {

// The headers the bridge itself sets; everything else is the call's own option headers.
bool isTransportHeader(const std::string& name) {
  return name == kKeyHeader || name == "content-type" || name == "content-length" ||
         name == "origin" || name == "accept" || name == "referer" || name == "user-agent" ||
         name == "accept-encoding" || name == "accept-language";
}

Result<CommandRequest> parse(IpcRequest&& ipc) {
  CommandRequest request;
  request.name = ipc.name;
  request.windowLabel = std::move(ipc.windowLabel);
  request.webviewLabel = std::move(ipc.webviewLabel);
  request.origin = std::move(ipc.origin);

  constexpr std::string_view kPlugin = "plugin:";
  if (ipc.name.starts_with(kPlugin)) {
    const auto bar = ipc.name.find('|', kPlugin.size());
    if (bar != std::string::npos) {
      request.service = ipc.name.substr(kPlugin.size(), bar - kPlugin.size());
      request.command = ipc.name.substr(bar + 1);
    }
  }

  const auto type = ipc.headers.find("content-type");
  const bool raw =
      type != ipc.headers.end() && type->second.starts_with("application/octet-stream");
  if (raw) {
    request.body = std::move(ipc.body);
  } else if (!ipc.body.empty()) {
    auto parsed = Json::parse(ipc.body.begin(), ipc.body.end(), nullptr, false);
    if (parsed.is_discarded()) return fail("invalid JSON in the arguments of " + ipc.name);
    request.args = std::move(parsed);
  }
  for (auto& [name, value] : ipc.headers) {
    if (!isTransportHeader(name)) request.headers.emplace(name, std::move(value));
  }
  return request;
}

}  // namespace

bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

CommandRouter::CommandRouter(const ServiceRegistry& services,
                             std::shared_ptr<const manifest::CommandCheck> check,
                             std::shared_ptr<ChannelHub> channels, TaskPool& pool, Options options,
                             GlobalScopes globalScopes)
    : services_(services),
      check_(std::move(check)),
      channels_(std::move(channels)),
      pool_(pool),
      options_(std::move(options)),
      globalScopes_(std::move(globalScopes)) {}

void CommandRouter::route(IpcRequest ipc, Reply reply) const {
  const auto key = ipc.headers.find(std::string(kKeyHeader));
  if (key == ipc.headers.end() || !sameKey(key->second, options_.bridgeKey)) {
    std::fprintf(stderr, "refused a command request without the bridge key: %s\n",
                 ipc.name.c_str());
    reply(fail("invalid invoke key"));
    return;
  }

  const bool local = ipc.origin == options_.ownOrigin;
  if (check_) {
    auto allowed = check_->check({ipc.name, ipc.windowLabel, ipc.webviewLabel, ipc.origin, local});
    if (!allowed) {
      reply(allowed.failure());
      return;
    }
  }

  auto request = parse(std::move(ipc));
  if (!request) {
    reply(request.failure());
    return;
  }
  // The web view hands requests over on the main thread and reports a new document before
  // any request of it, so the page load current now is the caller's.
  if (channels_) request->page = channels_->currentPage();
  dispatch(std::move(request).value(), std::move(reply));
}

void CommandRouter::dispatch(CommandRequest request, Reply reply) const {
  if (request.service.empty()) {
    reply(fail("Command " + request.name + " not found"));
    return;
  }
  if (request.name == manifest::kChannelFetchCommand) {
    const auto id = request.args.is_object() && request.args.contains("id") &&
                            request.args["id"].is_number_unsigned()
                        ? request.args["id"].get<std::uint32_t>()
                        : 0u;
    reply(CommandAnswer(
        Json(channels_ ? channels_->take(request.page, id) : std::vector<ChannelMessage>{})));
    return;
  }
  if (request.name == "plugin:app|version") {
    reply(CommandAnswer(Json(options_.appVersion)));
    return;
  }
  const auto* service = services_.find(request.service);
  const auto* handler = service ? service->findCommand(request.command) : nullptr;
  if (!handler) {
    reply(fail("Command " + request.command + " not found"));
    return;
  }
  if (const auto scope = globalScopes_.find(request.service); scope != globalScopes_.end()) {
    request.globalScope = scope->second;
  }
  pool_.post([handler, request = std::move(request), reply = std::move(reply)]() mutable {
    (*handler)(std::move(request), std::move(reply));
  });
}

}  // namespace vornik::shell
