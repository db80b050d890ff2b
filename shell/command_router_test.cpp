/*
 * Exercises CommandRouter end to end with a real ServiceRegistry, a two-thread TaskPool and a
 * ChannelHub without a wake callback. ListCheck admits bare host commands from the served origin,
 * always the channel fetch, and listed service commands only from the served origin. EchoService
 * records its calls and echoes its arguments or raw body; StreamService opens channels for the
 * page its call came from. The call helpers block on a promise until a worker answers, so each
 * test reads answers in order.
 */
#include "shell/command_router.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "shell/command.h"

namespace vornik::shell {
namespace {

// The run's key every fixture request carries; the key tests change its last character and its
// length.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// Lets through the names it lists, refusing the rest with the text the page would see.
class ListCheck final : public CommandCheck {
 public:
  explicit ListCheck(std::set<std::string> allowed) : allowed_(std::move(allowed)) {}
  Result<void> check(const CheckInput& input) const override {
    // Bare host commands pass from the local origin only; the channel fetch passes from any
    // origin.
    if (!input.command.starts_with("plugin:") && input.localOrigin) return {};
    if (input.command == kChannelFetchCommand) return {};
    if (allowed_.count(std::string(input.command)) && input.localOrigin) return {};
    // The same text the router's tests expect the page to receive.
    return fail("Command " + std::string(input.command) + " not allowed by ACL");
  }

 private:
  std::set<std::string> allowed_;
};

class EchoService final : public HostService {
 public:
  EchoService() : HostService("echo") {
    // Throws without answering, so only the router's catch can reply.
    addCommand("throw", [](CommandRequest request, Reply) {
      throw std::runtime_error("broken handler for " + request.command);
    });
    // Throws a non-exception value after answering: the router's catch (...) runs, and ReplyOnce
    // drops its failure.
    addCommand("answer_then_throw", [](CommandRequest, Reply reply) {
      reply(CommandAnswer(Json("first")));
      throw 7;
    });
    // calls and last are read by the tests after the reply has arrived.
    addCommand("echo", [this](CommandRequest request, Reply reply) {
      ++calls;
      last = request;
      if (request.body) {
        // A raw body is answered back as bytes, a JSON body as its parsed args.
        reply(CommandAnswer(std::move(*request.body)));
      } else {
        reply(CommandAnswer(request.args));
      }
    });
  }
  std::atomic<int> calls = 0;
  CommandRequest last;
};

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() {
    auto service = std::make_unique<EchoService>();
    // Kept before ownership moves into the registry, so tests can read the service's counters.
    echo_ = service.get();
    registry_.add(std::move(service));
  }

  // route answers on a worker; get blocks until set_value, so the promise outlives the callback's
  // use of it.
  CommandOutcome call(IpcRequest request) {
    std::promise<CommandOutcome> answered;
    router_.route(std::move(request),
                  [&](CommandOutcome outcome) { answered.set_value(std::move(outcome)); });
    return answered.get_future().get();
  }

  // Carries the key, "main" labels and the served origin, so it passes admit unless a test changes
  // one of them.
  static IpcRequest request(std::string name, std::string body = "{}") {
    IpcRequest r;
    r.name = std::move(name);
    r.key = kKey;
    r.body.assign(body.begin(), body.end());
    r.windowLabel = r.webviewLabel = "main";
    r.origin = kServedOrigin;
    return r;
  }

  ServiceRegistry registry_;
  EchoService* echo_ = nullptr;
  // Declared before router_, which takes registry_, channels_ and pool_, so members initialise in
  // the order the router needs.
  std::shared_ptr<ChannelHub> channels_ = std::make_shared<ChannelHub>(nullptr);
  TaskPool pool_{2};
  // plugin:echo|missing is listed so that name gets past the check and fails in dispatch as not
  // found.
  CommandRouter router_{registry_,
                        std::make_shared<ListCheck>(std::set<std::string>{
                            "plugin:echo|echo", "plugin:echo|missing", std::string(kVersionCommand),
                            "plugin:echo|throw", "plugin:echo|answer_then_throw"}),
                        channels_,
                        pool_,
                        {kKey, std::string(kServedOrigin), "0.2.0"}};
};

TEST_F(RouterTest, GrantedCommandReachesItsServiceWithItsArguments) {
  auto outcome = call(request("plugin:echo|echo", R"({"db":"sqlite:typingtest.db"})"));
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(std::get<Json>(outcome.value()), Json({{"db", "sqlite:typingtest.db"}}));
  EXPECT_EQ(echo_->calls, 1);
}

TEST_F(RouterTest, RefusesAndAnswersByName) {
  // The three texts come from three places: the check, dispatch's empty service, and the missing
  // handler.
  const std::pair<std::string, std::string> cases[] = {
      {"plugin:fs|read_file", "Command plugin:fs|read_file not allowed by ACL"},
      {"foo", "Command foo not found"},
      {"plugin:echo|missing", "Command missing not found"},
  };
  for (const auto& [name, text] : cases) {
    const auto outcome = call(request(name));
    ASSERT_FALSE(outcome.ok()) << name;
    EXPECT_EQ(outcome.error(), text);
  }
  EXPECT_EQ(echo_->calls, 0);
}

TEST_F(RouterTest, RefusesRequestsWithoutTheRunsKey) {
  auto missing = request("plugin:echo|echo");
  // Empty, same length with one differing byte, and shorter: sameKey refuses each.
  missing.key.clear();
  auto wrong = request("plugin:echo|echo");
  wrong.key = "0123456789abcdef0123456789abcdeX";
  auto shorter = request("plugin:echo|echo");
  shorter.key = "0123";
  for (auto& r : {missing, wrong, shorter}) EXPECT_FALSE(call(r).ok());
  EXPECT_EQ(echo_->calls, 0);
}

TEST_F(RouterTest, RefusesAnotherOrigin) {
  for (const char* origin :
       {"vornik://localhost.evil", "vornik://localhost:1", "https://localhost", ""}) {
    auto r = request("plugin:echo|echo");
    r.origin = origin;
    const auto outcome = call(r);
    ASSERT_FALSE(outcome.ok()) << origin;
    EXPECT_EQ(outcome.error(), "Command plugin:echo|echo not allowed by ACL");
  }
}

TEST_F(RouterTest, RawBodyArrivesByteExactWithTheOptionHeaders) {
  auto r = request("plugin:echo|echo");
  r.bodyType = BodyType::kBytes;
  r.headers["path"] = "%2Ftmp%2Fsheet.pdf";
  // Five MiB of varying bytes shows a raw body is neither parsed as JSON nor cut short.
  r.body.resize(5 * 1024 * 1024);
  for (std::size_t i = 0; i < r.body.size(); ++i) r.body[i] = static_cast<std::uint8_t>(i * 31);
  const auto sent = r.body;
  const auto outcome = call(r);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(std::get<Bytes>(outcome.value()), sent);
  EXPECT_EQ(echo_->last.headers, Headers({{"path", "%2Ftmp%2Fsheet.pdf"}}));
}

TEST_F(RouterTest, RejectsArgumentsThatAreNotJson) {
  const auto outcome = call(request("plugin:echo|echo", "{not json"));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(echo_->calls, 0);
}

TEST_F(RouterTest, AnswersTheVersionAndChannelData) {
  EXPECT_EQ(std::get<Json>(call(request(std::string(kVersionCommand))).value()), "0.2.0");

  // beginPage makes this page current, so the fetch, stamped in run, reads channel 4 of it.
  const auto sender = channels_->open(channels_->beginPage(), 4);
  sender.send({{"event", "Started"}});
  sender.end();
  const auto outcome = call(request(std::string(kChannelFetchCommand), R"({"id":4})"));
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(std::get<Json>(outcome.value()),
            Json::parse(R"([{"index":0,"message":{"event":"Started"}},{"index":1,"end":true}])"));
}

TEST_F(RouterTest, AChannelFetchWithoutAChannelIdIsRefused) {
  const auto sender = channels_->open(channels_->beginPage(), 1);
  sender.send("kept");
  // 4294967297 would read as channel 1 if it were cut to 32 bits.
  for (const char* body : {R"({})", R"({"id":-1})", R"({"id":"1"})", R"({"id":1.5})",
                           R"({"id":4294967297})", R"([1])", R"("__CHANNEL__:1")"}) {
    const auto outcome = call(request(std::string(kChannelFetchCommand), body));
    ASSERT_FALSE(outcome.ok()) << body;
    EXPECT_EQ(outcome.error(), R"(invalid channel id: the fetch takes {"id": <channel id>})");
  }
  // The refused fetches left the queue as it was: "kept" is still there at index 0.
  const auto kept = call(request(std::string(kChannelFetchCommand), R"({"id":1})"));
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(std::get<Json>(kept.value()), Json::parse(R"([{"index":0,"message":"kept"}])"));
}

TEST_F(RouterTest, HandsEachServiceItsGlobalScopeFromTheGrants) {
  const auto scope = Json::parse(R"({"allow":[{"url":"https://*"}],"deny":[]})");
  // A second router with no check, sharing registry and pool, and a scope for the echo service.
  const CommandRouter router(registry_, nullptr, channels_, pool_,
                             {kKey, std::string(kServedOrigin), "0.2.0"}, {{"echo", scope}});
  std::promise<void> answered;
  // Waited on so echo_->last has been written before it is read.
  router.route(request("plugin:echo|echo"), [&](CommandOutcome) { answered.set_value(); });
  answered.get_future().wait();
  EXPECT_EQ(echo_->last.globalScope, scope);

  ASSERT_TRUE(call(request("plugin:echo|echo")).ok());  // the router without scopes
  EXPECT_TRUE(echo_->last.globalScope.is_null());
}

// A command that streams its "text" argument on the channel it was given, as the updater
// streams its progress, and keeps the sender for later.
class StreamService final : public HostService {
 public:
  explicit StreamService(std::shared_ptr<ChannelHub> hub) : HostService("stream") {
    addCommand("start", [this, hub](CommandRequest request, Reply reply) {
      // value gives "" when onEvent is absent, and the parser then has to refuse it.
      const auto id = parseChannelArgument(request.args.value("onEvent", ""));
      if (!id) return reply(id.failure());
      // request.page is the load that was current when the call was routed.
      auto sender = hub->open(request.page, *id);
      sender.send(request.args["text"]);
      // Copies are kept so the test can send on them after the call has answered.
      senders.push_back(sender);
      reply(CommandAnswer(Json(nullptr)));
    });
  }
  std::vector<ChannelSender> senders;
};

TEST_F(RouterTest, AReloadedPageReadsOnlyItsOwnChannelsFromIndexZero) {
  auto owned = std::make_unique<StreamService>(channels_);
  auto& stream = *owned;
  registry_.add(std::move(owned));
  const CommandRouter router(registry_, nullptr, channels_, pool_,
                             {kKey, std::string(kServedOrigin), "0.2.0"});
  const auto call = [&router](IpcRequest r) {
    std::promise<CommandOutcome> answered;
    router.route(std::move(r),
                 [&](CommandOutcome outcome) { answered.set_value(std::move(outcome)); });
    return answered.get_future().get();
  };
  const auto fetch = request(std::string(kChannelFetchCommand), R"({"id":1})");

  // The first start below is stamped with this page and opens its channel 1.
  channels_->beginPage();
  ASSERT_TRUE(
      call(request("plugin:stream|start", R"({"onEvent":"__CHANNEL__:1","text":"a"})")).ok());
  stream.senders[0].send("b");
  channels_->beginPage();  // the page reloads before it fetched anything
  // Goes to the first page's channel, which the reload freed, so the fetch never sees it.
  stream.senders[0].send("c, from the old download");
  ASSERT_TRUE(
      call(request("plugin:stream|start", R"({"onEvent":"__CHANNEL__:1","text":"x"})")).ok());
  // Ends the old sender, not the new one, so the second page's channel stays open.
  stream.senders[0].end();

  const auto outcome = call(fetch);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(std::get<Json>(outcome.value()), Json::parse(R"([{"index":0,"message":"x"}])"));
  // Only the second page's channel 1 remains, opened by the second start and never ended.
  EXPECT_EQ(channels_->openChannels(), 1u);
}

TEST_F(RouterTest, AThrowingHandlerAnswersAnErrorAndTheRouterGoesOn) {
  auto thrown = call(request("plugin:echo|throw"));
  ASSERT_FALSE(thrown.ok());
  // Built in run's std::exception catch from the command name and what().
  EXPECT_EQ(thrown.error(), "command plugin:echo|throw failed: broken handler for throw");

  // A handler that answered before it threw keeps its answer; the failure is not sent twice.
  auto answered = call(request("plugin:echo|answer_then_throw"));
  ASSERT_TRUE(answered.ok());
  EXPECT_EQ(std::get<Json>(answered.value()), "first");

  // The pool still serves requests after both throws.
  EXPECT_TRUE(call(request("plugin:echo|echo")).ok());
}

TEST_F(RouterTest, ParsesTheBodyOnAWorkerNotOnTheCallersThread) {
  std::promise<std::thread::id> answeredOn;
  // The bad body fails in parse; an answer from another thread shows parse ran on a worker.
  router_.route(request("plugin:echo|echo", "{not json"),
                [&](CommandOutcome) { answeredOn.set_value(std::this_thread::get_id()); });
  EXPECT_NE(answeredOn.get_future().get(), std::this_thread::get_id());
}

TEST_F(RouterTest, DeepArgumentsAreRefusedBeforeTheyReachTheService) {
  // 50000 nested arrays; the expected error comes from body parsing, before dispatch, so the
  // service is never called.
  const std::string deep =
      R"({"values":)" + std::string(50000, '[') + std::string(50000, ']') + "}";
  const auto outcome = call(request("plugin:echo|echo", deep));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(),
            "JSON nested more than 64 levels deep in the arguments of plugin:echo|echo");
  EXPECT_EQ(echo_->calls, 0);
}

TEST_F(RouterTest, TheRefusedKeyLineShowsNoControlCharacterOfTheName) {
  // A newline and an escape sequence in the name could forge a log line; the expected log shows
  // them as \x escapes.
  auto r = request("plugin:echo|echo\n\x1b[31mforged line");
  r.key.clear();
  ::testing::internal::CaptureStderr();
  // admit alone writes the refusal line, on the caller's thread, so it is captured here.
  EXPECT_FALSE(router_.admit(r).ok());
  const auto log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "refused a command request without the bridge key: "
            "plugin:echo|echo\\x0a\\x1b[31mforged line\n");
}

TEST_F(RouterTest, AdmitDecidesOnKeyAndOriginAlone) {
  // A copy of a request's head: admit needs no body.
  IpcHead head = request("plugin:echo|echo");
  EXPECT_TRUE(router_.admit(head).ok());
  // Keyed but not local: ListCheck refuses plugin names from other origins.
  head.origin = "http://127.0.0.1:8000";
  const auto remote = router_.admit(head);
  ASSERT_FALSE(remote.ok());
  EXPECT_EQ(remote.error(), "Command plugin:echo|echo not allowed by ACL");
  EXPECT_EQ(echo_->calls, 0);
}

}  // namespace
}  // namespace vornik::shell
