#include "app/completion_days.hpp"

#include <gtest/gtest.h>

#include "support/app_fixture.hpp"
#include "support/dates.hpp"

namespace pavisk::testing {
namespace {

// A store of completion dates that records the windows it was asked for.
struct Completions {
  std::vector<Date> dates;
  std::vector<std::pair<Date, Date>> asked;
  CompletionDatesIn reader() {
    return [this](Date since, Date until) {
      asked.emplace_back(since, until);
      std::vector<Date> found;
      for (Date date : dates) {
        if (date >= since && date < until)
          found.push_back(date);
      }
      return found;
    };
  }
};

const Date kNow = nyTime(2026, 3, 10, 15);

Date dayStart(int back) {
  return *newYork().addingDays(newYork().startOfDay(kNow), -back);
}

TEST(CompletionDays, RunsBackToTheFirstGapHoweverLong) {
  struct Case {
    std::vector<int> daysBack;  // one completion at noon on each
    std::vector<int> expected;  // days back of the result, newest first
    std::size_t reads;
  };
  std::vector<int> long_run, long_expected;
  for (int d = 0; d <= 40; ++d)
    long_run.push_back(d);
  long_expected = long_run;
  long_run.push_back(42);  // after the gap on day 41
  const Case cases[] = {
      {{}, {}, 1},
      {{0}, {0}, 1},
      {{1, 2}, {1, 2}, 1},
      // Nothing yesterday: earlier days are no run, today stands alone.
      {{0, 2, 3}, {0}, 1},
      {{3, 4}, {}, 1},
      // The first window ends on its last day: one more read finds the gap.
      {{1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}, 2},
      {long_run, long_expected, 3},
  };
  for (const Case& c : cases) {
    Completions store;
    for (int back : c.daysBack)
      store.dates.push_back(dayStart(back).adding(12 * 3600));
    std::vector<Date> expected;
    for (int back : c.expected)
      expected.push_back(dayStart(back));
    SCOPED_TRACE(::testing::PrintToString(c.daysBack));
    EXPECT_EQ(completionDaysBackToGap(store.reader(), kNow, newYork()), expected);
    EXPECT_EQ(store.asked.size(), c.reads);
  }
}

TEST(CompletionDays, WindowsFollowOneAnotherWithoutOverlapOrHole) {
  Completions store;
  for (int d = 1; d <= 100; ++d)
    store.dates.push_back(dayStart(d).adding(60));
  const auto days = completionDaysBackToGap(store.reader(), kNow, newYork());
  ASSERT_EQ(days.size(), 100u);
  EXPECT_EQ(days.back(), dayStart(100));
  ASSERT_GE(store.asked.size(), 2u);
  EXPECT_EQ(store.asked[0].second, dayStart(-1));
  for (std::size_t i = 1; i < store.asked.size(); ++i)
    EXPECT_EQ(store.asked[i].second, store.asked[i - 1].first);
}

// 60 completions over the nine days up to today (more than the completed list
// keeps, and reaching further back than its week), a day without any, then
// older ones: the streak's days are the nine.
TEST_F(AppFixture, CompletionDaysSeeEveryDayBackToTheGap) {
  AppModel& model = make();
  model.start();
  model.quickAdd("remind me to water the plants tomorrow");
  const auto open = calendarStore->incompleteReminders(std::nullopt, std::nullopt);
  ASSERT_EQ(open.size(), 1u);
  const std::string list = open.front().calendarIdentifier;

  const auto complete = [&](Date at, int n) {
    ReminderRecord done;
    done.title = "Done " + std::to_string(n);
    done.calendarIdentifier = list;
    done.completed = true;
    done.completionDate = at;
    calendarStore->saveReminder(done);
  };
  int n = 0;
  for (int back = 0; back <= 8; ++back) {
    const int count = back < 6 ? 7 : 6;  // 6 × 7 + 3 × 6 = 60
    for (int i = 0; i < count; ++i)
      complete(dayStart(back).adding((8 + i) * 3600.0), ++n);
  }
  ASSERT_EQ(n, 60);
  complete(dayStart(10).adding(9 * 3600), ++n);
  complete(dayStart(11).adding(9 * 3600), ++n);

  model.refresh();
  std::vector<Date> expected;
  for (int back = 0; back <= 8; ++back)
    expected.push_back(dayStart(back));
  EXPECT_EQ(model.completionDays.get(), expected);
  EXPECT_EQ(model.completedToday.get(), 7);
  // The completed list alone is cut short of the run.
  std::set<Date> listed;
  for (const PavItem& item : model.completed.get())
    listed.insert(newYork().startOfDay(*item.completedAt));
  EXPECT_LT(listed.size(), 9u);
}

TEST_F(AppFixture, TheOverdueSectionsChoiceOutlivesTheModel) {
  make();
  EXPECT_TRUE(model->showOverdue());
  model->setShowOverdue(false);
  EXPECT_FALSE(model->showOverdue());
  model->shutdown();
  make();
  EXPECT_FALSE(model->showOverdue());
  model->setShowOverdue(true);
  EXPECT_TRUE(model->showOverdue());
}

}  // namespace
}  // namespace pavisk::testing
