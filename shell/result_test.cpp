#include "shell/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vornik {
namespace {

// A step that counts its calls, so a test can see that VORNIK_TRY evaluates it once.
struct Step {
  int calls = 0;
  Result<int> number(bool succeed) {
    ++calls;
    if (!succeed) return fail("step " + std::to_string(calls) + " failed");
    return 40 + calls;
  }
  Result<void> done(bool succeed) {
    ++calls;
    if (!succeed) return fail("not done");
    return {};
  }
};

// Adds two to the step's number, or passes its failure on as a Result of another type.
Result<std::string> twoMore(Step& step, bool succeed) {
  VORNIK_TRY(const auto number, step.number(succeed));
  return std::to_string(number + 2);
}

Result<int> afterDone(Step& step, bool succeed) {
  VORNIK_TRY_VOID(step.done(succeed));
  return 7;
}

TEST(Try, ASuccessYieldsTheValueAndTheStepRunsOnce) {
  Step step;
  const auto answer = twoMore(step, true);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "43");
  EXPECT_EQ(step.calls, 1);
}

TEST(Try, AFailurePassesThroughWithItsMessageUnchanged) {
  Step step;
  const auto answer = twoMore(step, false);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "step 1 failed");
  EXPECT_EQ(step.calls, 1);
}

TEST(Try, VoidStepsPassOnTheirFailureAndGoOnAfterSuccess) {
  Step step;
  EXPECT_EQ(afterDone(step, true).value(), 7);
  const auto failed = afterDone(step, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "not done");
  EXPECT_EQ(step.calls, 2);
}

Result<std::unique_ptr<int>> box(int value) { return std::make_unique<int>(value); }

// A move-only value is moved out of the result; several steps may share one function.
Result<int> sumOfBoxes() {
  VORNIK_TRY(auto first, box(1));
  VORNIK_TRY(auto second, box(2));
  return *first + *second;
}

TEST(Try, MovesTheValueOutAndAllowsSeveralStepsInOneFunction) {
  EXPECT_EQ(sumOfBoxes().value(), 3);
}

// An existing variable can take the value, as a loop over steps needs.
Result<int> lastOfThree(Step& step, int failing) {
  int last = 0;
  for (int i = 0; i < 3; ++i) {
    VORNIK_TRY(last, step.number(i != failing));
  }
  return last;
}

TEST(Try, AssignsToAnExistingVariableAndStopsAtTheFirstFailure) {
  Step allSucceed;
  EXPECT_EQ(lastOfThree(allSucceed, -1).value(), 43);
  EXPECT_EQ(allSucceed.calls, 3);
  Step secondFails;
  const auto answer = lastOfThree(secondFails, 1);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "step 2 failed");
  EXPECT_EQ(secondFails.calls, 2);
}

}  // namespace
}  // namespace vornik
