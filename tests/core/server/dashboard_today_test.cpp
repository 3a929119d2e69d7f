#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dashboard_fixture.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

class DashboardTodayTest : public testing::DashboardTest {
 protected:
  void due(const std::string& id, Date when, bool hasTime) {
    putItem(id, ItemKind::reminder, id);
    items.at(id).due = when;
    items.at(id).dueHasTime = hasTime;
  }
  void event(const std::string& id, Date start, Date end, bool allDay = false) {
    putItem(id, ItemKind::event, id);
    items.at(id).start = start;
    items.at(id).end = end;
    items.at(id).allDay = allDay;
  }
  Json today() {
    const auto response = get("/api/today");
    EXPECT_EQ(response.status, 200) << response.body;
    return body(response);
  }
  static std::vector<std::string> ids(const Json& list) {
    std::vector<std::string> out;
    for (const Json& item : list)
      out.push_back(item["id"].get<std::string>());
    return out;
  }
};

TEST_F(DashboardTodayTest, SortsTheDayIntoItsLists) {
  clock.set(nyTime(2026, 3, 10, 10, 30));
  due("yesterday", nyTime(2026, 3, 9), false);
  due("today-anytime", nyTime(2026, 3, 10), false);
  due("tomorrow", nyTime(2026, 3, 11), false);
  due("now", nyTime(2026, 3, 10, 10, 30), true);
  due("at-two", nyTime(2026, 3, 10, 14), true);
  event("ended", nyTime(2026, 3, 10, 9), nyTime(2026, 3, 10, 10));
  event("event-two", nyTime(2026, 3, 10, 14), nyTime(2026, 3, 10, 15));
  event("all-day", nyTime(2026, 3, 10), nyTime(2026, 3, 11), true);
  event("friday", nyTime(2026, 3, 13, 9), nyTime(2026, 3, 13, 10));

  const Json page = today();
  EXPECT_EQ(page["date"], "2026-03-10T14:30:00Z");
  EXPECT_EQ(page["greeting"], "Good morning");
  EXPECT_EQ(ids(page["overdue"]), std::vector<std::string>{"yesterday"});
  EXPECT_EQ(ids(page["timeline"]),
            (std::vector<std::string>{"all-day", "ended", "now", "event-two", "at-two"}));
  EXPECT_EQ(ids(page["anytime"]), std::vector<std::string>{"today-anytime"});
  EXPECT_EQ(page["nextEvent"]["id"], "event-two");
  EXPECT_EQ(page["glance"], Json::parse(R"({"open":5,"due":3,"overdue":1,"events":2,)"
                                        R"("bookmarksThisWeek":0,"doneToday":0})"));
  EXPECT_FALSE(page.contains("health"));
}

TEST_F(DashboardTodayTest, TheNextEventMayLieLaterInTheWeekButNeverAllDay) {
  clock.set(nyTime(2026, 3, 10, 18));
  event("all-day", nyTime(2026, 3, 11), nyTime(2026, 3, 12), true);
  event("friday", nyTime(2026, 3, 13, 9), nyTime(2026, 3, 13, 10));
  EXPECT_EQ(today()["nextEvent"]["id"], "friday");
}

TEST_F(DashboardTodayTest, WithoutAccessTheCountersAreZeroAndTheListsEmpty) {
  items.reminderAccess = false;
  items.eventAccess = false;
  store->saveBookmark(testing::url("https://example.com"), "x", std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, {}, std::nullopt, nyTime(2026, 3, 5));
  store->saveBookmark(testing::url("https://old.example.com"), "x", std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, {}, std::nullopt, nyTime(2026, 3, 2));
  completed.assign(3, PavItem{});
  const Json page = today();
  EXPECT_EQ(page["overdue"], Json::array());
  EXPECT_EQ(page["timeline"], Json::array());
  EXPECT_FALSE(page.contains("nextEvent"));
  EXPECT_EQ(page["glance"], Json::parse(R"({"open":0,"due":0,"overdue":0,"events":0,)"
                                        R"("bookmarksThisWeek":1,"doneToday":3})"));
  ASSERT_EQ(completedSince.size(), 1u);
  EXPECT_EQ(completedSince[0], nyTime(2026, 3, 10));
}

TEST_F(DashboardTodayTest, GreetingsByTheHour) {
  const std::pair<int, const char*> cases[] = {{0, "Good morning"},    {11, "Good morning"},
                                               {12, "Good afternoon"}, {16, "Good afternoon"},
                                               {17, "Good evening"},   {23, "Good evening"}};
  for (const auto& [hour, greeting] : cases) {
    clock.set(nyTime(2026, 3, 10, hour));
    EXPECT_EQ(today()["greeting"], greeting) << hour;
  }
}

}  // namespace
}  // namespace pavisk
