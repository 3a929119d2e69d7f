/*
 * Drives a sleep guard with a fake power source and a fake inhibitor that writes to a journal, so
 * a case can check both whether the guard says it holds a block and how often it took or released
 * one. Each step sets the power answer before it calls update, since active() is read right after.
 * A separate test covers an inhibitor that refuses.
 */
#include "app/sleep_guard.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_desktop.hpp"

namespace pavisk::testing {
namespace {

struct GuardStep {
  bool enabled;
  std::optional<std::string> power;  // absent: no answer
  bool holding;
};

struct GuardCase {
  std::string name;
  std::vector<GuardStep> steps;
  int inhibits;
  int releases;
};

class SleepGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(SleepGuardTest, HoldsAtMostOneBlockOnMainsPower) {
  Journal journal;
  auto power = std::make_shared<FakePowerSource>();
  SleepGuard guard(power, std::make_shared<FakeIdleInhibitor>(journal));
  for (const GuardStep& step : GetParam().steps) {
    power->type = step.power;
    guard.update(step.enabled);
    EXPECT_EQ(guard.active(), step.holding);
  }
  // The counts catch what active() cannot: two updates on mains both report holding, yet only one
  // inhibit may be logged. They are read while the guard still lives, so its destruction adds
  // nothing to them.
  EXPECT_EQ(journal.count("inhibit: Quenbo is listening for messages"), GetParam().inhibits);
  EXPECT_EQ(journal.count("release"), GetParam().releases);
}

const std::string ac = "AC Power";
const std::string battery = "Battery Power";

INSTANTIATE_TEST_SUITE_P(
    Steps, SleepGuardTest,
    ::testing::Values(GuardCase{"twiceOnMains", {{true, ac, true}, {true, ac, true}}, 1, 0},
                      GuardCase{"unplugged", {{true, ac, true}, {true, battery, false}}, 1, 1},
                      GuardCase{"batteryNothingHeld", {{true, battery, false}}, 0, 0},
                      GuardCase{"disabledNothingHeld", {{false, ac, false}}, 0, 0},
                      GuardCase{"noPowerAnswer", {{true, std::nullopt, true}}, 1, 0},
                      GuardCase{"pluggedBackIn",
                                {{true, ac, true}, {true, battery, false}, {true, ac, true}},
                                2,
                                1}),
    [](const auto& info) { return info.param.name; });

TEST(SleepGuardRefusedTest, ARefusedBlockIsTriedAgainAtTheNextUpdate) {
  Journal journal;
  auto inhibitor = std::make_shared<FakeIdleInhibitor>(journal);
  inhibitor->refuse = true;
  // With no power source at all, an enabled guard is still expected to hold.
  SleepGuard guard(nullptr, inhibitor);
  guard.update(true);
  EXPECT_FALSE(guard.active());
  inhibitor->refuse = false;
  guard.update(true);
  EXPECT_TRUE(guard.active());
}

}  // namespace
}  // namespace pavisk::testing
