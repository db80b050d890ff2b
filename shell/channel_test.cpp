#include "shell/channel.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace vornik::shell {
namespace {

TEST(ChannelHub, NumbersMessagesFromManyThreadsWithoutGaps) {
  std::atomic<int> wakes = 0;
  auto hub = std::make_shared<ChannelHub>([&](std::uint32_t) { ++wakes; });
  const ChannelSender sender(hub, 9);
  constexpr int kThreads = 8, kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) sender.send({{"thread", t}, {"i", i}});
    });
  }
  for (auto& thread : threads) thread.join();
  sender.end();
  sender.send("after the end");

  const auto taken = hub->take(9);
  ASSERT_EQ(taken.size(), std::size_t{kThreads * kEach + 1});
  for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i]["index"], i);
  EXPECT_TRUE(taken.back()["end"].get<bool>());
  EXPECT_EQ(wakes, kThreads * kEach + 1);
  EXPECT_TRUE(hub->take(9).empty());
}

TEST(ChannelArgument, ReadsOnlyTheChannelForm) {
  EXPECT_EQ(*parseChannelArgument("__CHANNEL__:42"), 42u);
  for (const char* bad : {"__CHANNEL__:", "__CHANNEL__:4x", "CHANNEL:4", "__CHANNEL__:-1",
                          "__CHANNEL__:99999999999"}) {
    EXPECT_FALSE(parseChannelArgument(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace vornik::shell
