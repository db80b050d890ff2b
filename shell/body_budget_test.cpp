/*
 * Checks BodyBudget's accounting: shares fill the limit exactly, a moved share is given back only
 * once, and takes racing from many threads never pass the limit.
 */
#include "shell/body_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vornik::shell {
namespace {

TEST(BodyBudget, TakesSharesUpToTheLimitAndGetsThemBack) {
  BodyBudget budget(100);
  auto first = budget.take(60);
  ASSERT_TRUE(first);
  // With 60 held, 41 more would make 101, which is past the limit of 100.
  EXPECT_FALSE(budget.take(41));
  auto second = budget.take(40);
  ASSERT_TRUE(second);
  EXPECT_EQ(budget.held(), 100u);
  EXPECT_FALSE(budget.take(1));
  first.reset();
  EXPECT_EQ(budget.held(), 40u);
  // A moved share is given back once, by its last owner.
  auto moved = std::move(*second);
  second.reset();
  EXPECT_EQ(budget.held(), 40u);
  { const auto gone = std::move(moved); }
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_FALSE(budget.take(101));
  // SIZE_MAX would overflow a plain held + bytes sum, so this shows take refuses it.
  EXPECT_FALSE(budget.take(SIZE_MAX));
  EXPECT_TRUE(budget.take(0));
}

TEST(BodyBudget, SharesTakenAtOnceFromManyThreadsNeverPassTheLimit) {
  BodyBudget budget(10 * 64);
  std::atomic<int> taken{0};
  std::vector<std::optional<BodyBudget::Share>> shares(40);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    threads.emplace_back([&, i] {
      shares[i] = budget.take(64);
      if (shares[i]) ++taken;
    });
  }
  for (auto& thread : threads) thread.join();
  // 640 / 64 lets exactly ten of the forty threads get a share.
  EXPECT_EQ(taken, 10);
  EXPECT_EQ(budget.held(), 640u);
  shares.clear();
  EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
}  // namespace vornik::shell
