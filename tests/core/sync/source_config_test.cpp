/*
 * Checks how the choice of calendars is written to and read from JSON, how isWatched weighs the
 * stored sets against a calendar's default, and how migrate replaces the watched set with a hidden
 * and a shown one. Throughout, a set that is absent differs from one that is empty: the empty one
 * is a stored choice and takes part in the decision.
 */
#include "core/sync/source_config.hpp"

#include <gtest/gtest.h>

namespace pavisk {
namespace {

using Ids = std::set<std::string>;

TEST(SourceConfigJson, DefaultWritesExactlyTheTwoTitles) {
  // Compares the text itself, so the key order counts and unset fields must be left out, not
  // written as null.
  EXPECT_EQ(jsonText(Json(SourceConfig{})), R"({"todoList":"Todos","taskList":"Tasks"})");
}

TEST(SourceConfigJson, RoundTripsEveryField) {
  SourceConfig config;
  config.todoList = "To do";
  config.taskList = "Work";
  config.reminderListID = "r/1";
  config.eventCalendarID = "e-1";
  // Empty but set: it has to be written as an empty array and come back as a set, not as absent.
  config.watchedIDs = Ids{};
  config.hiddenIDs = Ids{"a", "b"};
  config.shownIDs = Ids{"c"};
  const Json j = config;
  EXPECT_TRUE(j["watchedIDs"].is_array());
  EXPECT_TRUE(j["watchedIDs"].empty());
  EXPECT_EQ(parseJson(jsonText(j)).get<SourceConfig>(), config);
}

TEST(SourceConfigJson, ReadingRequiresBothTitlesAndIgnoresNullsAndUnknownKeys) {
  EXPECT_THROW(parseJson(R"({"taskList":"Tasks"})").get<SourceConfig>(), JsonDecodeError);
  EXPECT_THROW(parseJson(R"({"todoList":null,"taskList":"Tasks"})").get<SourceConfig>(),
               JsonDecodeError);
  // Null is accepted for an optional field, as shown below, but a value of the wrong type is an
  // error.
  EXPECT_THROW(parseJson(R"({"todoList":"A","taskList":"B","hiddenIDs":"x"})").get<SourceConfig>(),
               JsonDecodeError);

  const auto config = parseJson(R"({"todoList":"A","taskList":"B","hiddenIDs":null,"extra":1})")
                          .get<SourceConfig>();
  SourceConfig expected;
  expected.todoList = "A";
  expected.taskList = "B";
  EXPECT_EQ(config, expected);
}

// The cases pin the order of the rules: a reminder list with an own title is watched, then
// shownIDs says yes, then a stored hiddenIDs decides, then watchedIDs, and last the default.
TEST(SourceConfig, IsWatched) {
  struct Case {
    const char* name;
    std::optional<Ids> watched, hidden, shown;
    std::string id, title;
    bool isReminders, byDefault, expected;
  };
  // Here {} is an absent set and Ids{} an empty one. With the default on, an empty hidden set
  // gives true, but an empty watched set gives false.
  const Case cases[] = {
      {"own list in any case beats hiddenIDs", {}, Ids{"t"}, {}, "t", "todos", true, true, true},
      {"own list beats watchedIDs", Ids{}, {}, {}, "t", "TASKS", true, true, true},
      {"calendar titled like the todo list", Ids{}, {}, {}, "t", "Todos", false, true, false},
      {"in shown and hidden", {}, Ids{"x"}, Ids{"x"}, "x", "Work", false, false, true},
      {"hidden, empty, default on", {}, Ids{}, {}, "x", "Work", false, true, true},
      {"hidden, empty, default off", {}, Ids{}, {}, "x", "Birthdays", false, false, false},
      {"hidden holds it", {}, Ids{"x"}, {}, "x", "Work", true, true, false},
      {"hidden wins over watched", Ids{"x"}, Ids{}, {}, "x", "Subs", false, false, false},
      {"watched, empty", Ids{}, {}, {}, "x", "Work", true, true, false},
      {"watched holds it, default off", Ids{"x"}, {}, {}, "x", "Subs", false, false, true},
      {"nothing stored, default on", {}, {}, {}, "x", "Work", false, true, true},
      {"nothing stored, default off", {}, {}, {}, "x", "Subs", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SourceConfig config;
    config.watchedIDs = c.watched;
    config.hiddenIDs = c.hidden;
    config.shownIDs = c.shown;
    EXPECT_EQ(config.isWatched(c.id, c.title, c.isReminders, c.byDefault), c.expected);
  }
}

TEST(SourceConfig, IsOwnListIgnoresCaseAndListType) {
  SourceConfig config;
  EXPECT_TRUE(config.isOwnList("TODOS"));
  EXPECT_TRUE(config.isOwnList("tasks"));
  EXPECT_FALSE(config.isOwnList("Todo"));
}

TEST(SourceConfig, MigrateTurnsWatchedIntoHiddenAndShown) {
  SourceConfig config;
  config.watchedIDs = Ids{"work", "holidays"};
  // Must not survive: migrate replaces the shown set, it does not add to it.
  config.shownIDs = Ids{"stale"};
  // "home" is on by default but unwatched, so it becomes hidden; "holidays" is off but watched, so
  // it becomes shown. "work" and "birthdays" agree with their defaults and are stored nowhere.
  const std::vector<SourceConfig::DefaultWatch> events = {
      {"work", true}, {"home", true}, {"holidays", false}, {"birthdays", false}};
  EXPECT_TRUE(config.migrate(events));
  EXPECT_EQ(config.hiddenIDs, Ids{"home"});
  EXPECT_EQ(config.shownIDs, Ids{"holidays"});
  EXPECT_FALSE(config.watchedIDs);
  // Once only.
  const SourceConfig after = config;
  EXPECT_FALSE(config.migrate(events));
  EXPECT_EQ(config, after);
}

TEST(SourceConfig, MigrateWithEmptyWatchedHidesEveryDefaultCalendar) {
  SourceConfig config;
  config.watchedIDs = Ids{};
  EXPECT_TRUE(config.migrate({{"a", true}, {"b", false}}));
  EXPECT_EQ(config.hiddenIDs, Ids{"a"});
  // Set and empty, not absent, even though nothing had to be shown.
  EXPECT_EQ(config.shownIDs, Ids{});
}

TEST(SourceConfig, MigrateChangesNothingWithHiddenOrWithoutWatched) {
  SourceConfig withHidden;
  withHidden.watchedIDs = Ids{"a"};
  // An empty hidden set is enough to stop the migration, even with a watched set present.
  withHidden.hiddenIDs = Ids{};
  SourceConfig withoutWatched;
  for (SourceConfig config : {withHidden, withoutWatched}) {
    const SourceConfig before = config;
    EXPECT_FALSE(config.migrate({{"a", true}, {"b", true}}));
    EXPECT_EQ(config, before);
  }
}

}  // namespace
}  // namespace pavisk
