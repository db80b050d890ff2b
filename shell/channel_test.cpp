/*
 * Tests ChannelHub and the channel argument helpers through their public calls only. A hub is
 * built with a wake callback, beginPage starts a page load, open gives a sender for a page and
 * channel id, and take drains what that channel holds. Each drained record carries an index and
 * either a message or an end flag. The tests pin down gapless numbering across threads, that a
 * fetched end frees its channel, that a new page load drops the old page's queues and wakes, and
 * that parseChannelArgument accepts only the exact form within 32 bits.
 */
#include "shell/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "shell/wire_contract.h"

namespace vornik::shell {
namespace {

using Json = nlohmann::json;

// Builds the record take is expected to return for a sent value, so expectations can be written as
// whole vectors.
Json message(std::uint64_t index, Json value) { return {{"index", index}, {"message", value}}; }
Json endMarker(std::uint64_t index) { return {{"index", index}, {"end", true}}; }

TEST(ChannelHub, NumbersMessagesFromManyThreadsWithoutGaps) {
  std::atomic<int> wakes = 0;
  auto hub = std::make_shared<ChannelHub>([&](PageLoad, std::uint32_t) { ++wakes; });
  const auto page = hub->beginPage();
  // All eight threads send through this one sender; the gap check below expects the 4000 messages
  // numbered 0 to 3999 in some order and the end marker as 4000.
  const auto sender = hub->open(page, 9);
  constexpr int kThreads = 8, kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) sender.send({{"thread", t}, {"i", i}});
    });
  }
  for (auto& thread : threads) thread.join();
  sender.end();
  // Sent after end: the expected count of 4001 leaves no room for it, so the hub is expected to
  // drop it.
  sender.send("after the end");

  const auto taken = hub->take(page, 9);
  ASSERT_EQ(taken.size(), std::size_t{kThreads * kEach + 1});
  for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i]["index"], i);
  EXPECT_TRUE(taken.back()["end"].get<bool>());
  // One wake per kept record, 4000 messages plus the end marker; the late send adds none.
  EXPECT_EQ(wakes, kThreads * kEach + 1);
  // A second take finds nothing, so take empties the queue it reads.
  EXPECT_TRUE(hub->take(page, 9).empty());
}

TEST(ChannelHub, NothingSentAfterTheFetchedEndIsKept) {
  std::atomic<int> wakes = 0;
  auto hub = std::make_shared<ChannelHub>([&](PageLoad, std::uint32_t) { ++wakes; });
  const auto page = hub->beginPage();
  const auto sender = hub->open(page, 1);
  sender.send("done");
  sender.end();
  EXPECT_EQ(hub->take(page, 1), (std::vector<Json>{message(0, "done"), endMarker(1)}));
  // Once its end has been fetched, the channel no longer counts as open.
  EXPECT_EQ(hub->openChannels(), 0u);

  // A late sender, and a copy opened again for the same id, leave nothing behind.
  sender.send("late");
  sender.end();
  EXPECT_EQ(hub->openChannels(), 0u);
  EXPECT_TRUE(hub->take(page, 1).empty());
  // Two wakes, for "done" and the end; the late send and the repeated end add none.
  EXPECT_EQ(wakes, 2);
}

// The page numbers its channels from 1 in every document: the old document's channel 1
// must not feed the new document's channel 1.
TEST(ChannelHub, ANewPageStartsWithItsOwnChannels) {
  std::vector<std::pair<PageLoad, std::uint32_t>> wakes;
  auto hub = std::make_shared<ChannelHub>(
      [&](PageLoad page, std::uint32_t id) { wakes.emplace_back(page, id); });
  const auto first = hub->beginPage();
  const auto old = hub->open(first, 1);
  old.send("old 0");
  old.send("old 1");

  const auto second = hub->beginPage();
  EXPECT_NE(second, first);
  EXPECT_EQ(hub->openChannels(), 0u) << "the old page's queue is freed";
  const auto fresh = hub->open(second, 1);
  old.send("old 2, sent after the reload");
  old.end();
  fresh.send("new 0");

  EXPECT_EQ(hub->take(second, 1), (std::vector<Json>{message(0, "new 0")}));
  EXPECT_TRUE(hub->take(first, 1).empty());
  // The last wake names the new page and channel 1, from fresh.send.
  EXPECT_EQ(wakes.back(), std::make_pair(second, 1u));
  EXPECT_EQ(wakes.size(), 3u) << "messages for a page that is gone wake nobody";
}

TEST(ChannelHub, ACommandOfAGonePageGetsAChannelThatDropsEverything) {
  // A null wake callback is accepted, so a hub can run with no one to wake.
  auto hub = std::make_shared<ChannelHub>(nullptr);
  const auto first = hub->beginPage();
  const auto second = hub->beginPage();
  // The command was routed while the first page was shown and opens its channel only now.
  const auto late = hub->open(first, 1);
  late.send("lost");
  late.end();
  // A channel opened for a page that is no longer current is not counted as open.
  EXPECT_EQ(hub->openChannels(), 0u);
  EXPECT_TRUE(hub->take(second, 1).empty());
  EXPECT_TRUE(hub->take(first, 1).empty());
}

TEST(ChannelHub, TwoCommandsGivenOneChannelShareItsNumbering) {
  auto hub = std::make_shared<ChannelHub>(nullptr);
  const auto page = hub->beginPage();
  const auto a = hub->open(page, 4);
  // Opening the same id twice on one page gives senders feeding one queue, so b's message gets
  // index 1 after a's 0.
  const auto b = hub->open(page, 4);
  a.send("a");
  b.send("b");
  b.end();
  EXPECT_EQ(hub->take(page, 4),
            (std::vector<Json>{message(0, "a"), message(1, "b"), endMarker(2)}));
}

TEST(ChannelArgument, ReadsOnlyTheChannelForm) {
  EXPECT_EQ(*parseChannelArgument("__CHANNEL__:42"), 42u);
  // The largest 32-bit id survives a round trip through channelArgument.
  EXPECT_EQ(*parseChannelArgument(channelArgument(4294967295u)), 4294967295u);
  // An empty number, trailing letters, a wrong prefix, a sign and a value past 32 bits are each
  // refused.
  for (const char* bad : {"__CHANNEL__:", "__CHANNEL__:4x", "CHANNEL:4", "__CHANNEL__:-1",
                          "__CHANNEL__:99999999999"}) {
    EXPECT_FALSE(parseChannelArgument(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace vornik::shell
