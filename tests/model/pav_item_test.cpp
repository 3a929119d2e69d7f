#include "model/pav_item.hpp"

#include <gtest/gtest.h>

#include "model/item_store_error.hpp"
#include "support/dates.hpp"
#include "support/items.hpp"

namespace pavisk {
namespace {

using testing::referenceTime;

PavItem requiredOnly() {
  PavItem item = testing::listedItem("x-1", ItemKind::todo, "Buy milk", "Todos");
  item.priority = Priority::medium;
  return item;
}

PavItem everyField() {
  PavItem item = requiredOnly();
  item.externalID = "UID-9";
  item.kind = ItemKind::event;
  item.listID = "cal-1";
  item.due = referenceTime(700000000.25);
  item.dueHasTime = true;
  item.completed = true;
  item.completedAt = referenceTime(700000100);
  item.priority = Priority::high;
  item.start = referenceTime(700003600.5);
  item.end = referenceTime(700007200);
  item.allDay = true;
  item.url = Url::parse("https://example.com/a/b?c=d");
  item.notes = "Detail\n\n#home";
  item.hasAlarms = true;
  item.alarmDates = std::vector<Date>{referenceTime(700000000), referenceTime(699999000)};
  item.recurring = false;
  item.location = " Cafe ";
  item.lastModified = referenceTime(1);
  item.createdAt = referenceTime(-2.5);
  return item;
}

TEST(PavItemJson, RequiredFieldsOnlyWriteExactlyNineKeysAndReadBackEqual) {
  const Json j = requiredOnly();
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "title", "listName", "dueHasTime",
                                            "completed", "priority", "allDay", "hasAlarms"}));
  EXPECT_EQ(j["kind"], "todo");
  EXPECT_EQ(j["priority"], 5);
  EXPECT_EQ(j.get<PavItem>(), requiredOnly());
}

TEST(PavItemJson, EveryFieldRoundTripsWithInstantsSinceReferenceDate) {
  const PavItem item = everyField();
  const Json j = item;
  EXPECT_EQ(j.size(), 22u);
  EXPECT_DOUBLE_EQ(j["due"].get<double>(), 700000000.25);
  EXPECT_DOUBLE_EQ(j["createdAt"].get<double>(), -2.5);
  EXPECT_EQ(j["url"], "https://example.com/a/b?c=d");
  EXPECT_EQ(j["priority"], 1);
  EXPECT_EQ(j["alarmDates"].size(), 2u);
  // Through the text form too, as undo entries store it.
  EXPECT_EQ(parseJson(jsonText(j)).get<PavItem>(), item);
}

TEST(PavItemJson, OptionalKeysReadAbsentWhenNull) {
  Json j = requiredOnly();
  for (const char* key :
       {"externalID", "listID", "due", "completedAt", "start", "end", "url", "notes", "alarmDates",
        "recurring", "location", "lastModified", "createdAt"}) {
    j[key] = nullptr;
  }
  EXPECT_EQ(j.get<PavItem>(), requiredOnly());
}

TEST(PavItemJson, DecodeFailures) {
  struct Case {
    const char* name;
    void (*change)(Json&);
  };
  const Case cases[] = {
      {"missing hasAlarms", [](Json& j) { j.erase("hasAlarms"); }},
      {"missing id", [](Json& j) { j.erase("id"); }},
      {"null title", [](Json& j) { j["title"] = nullptr; }},
      {"priority 3", [](Json& j) { j["priority"] = 3; }},
      {"priority as text", [](Json& j) { j["priority"] = "high"; }},
      {"unknown kind", [](Json& j) { j["kind"] = "Reminder"; }},
      {"due as text", [](Json& j) { j["due"] = "yesterday"; }},
      {"alarm date as text", [](Json& j) { j["alarmDates"] = Json::array({"x"}); }},
      {"url with a space", [](Json& j) { j["url"] = "http://a b"; }},
      {"not an object", [](Json& j) { j = Json::array(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json j = requiredOnly();
    c.change(j);
    EXPECT_THROW(j.get<PavItem>(), JsonDecodeError);
  }
}

TEST(PavItem, EqualityComparesAlarmDatesInOrder) {
  PavItem a = everyField();
  PavItem b = a;
  std::swap((*b.alarmDates)[0], (*b.alarmDates)[1]);
  EXPECT_NE(a, b);
}

TEST(PavItem, TagsAndDetailFromNotes) {
  struct Case {
    std::optional<std::string> notes;
    std::vector<std::string> tags;
    std::optional<std::string> detail;
  };
  const Case cases[] = {
      {"Buy oat milk\n\n#Home #home #x-1", {"home", "home", "x-1"}, "Buy oat milk"},
      {"call #bob today", {"bob"}, "call  today"},
      {"#a #b", {"a", "b"}, std::nullopt},
      {"", {}, std::nullopt},
      {std::nullopt, {}, std::nullopt},
      {"learn C#", {}, "learn C#"},
      {"Tom&#39;s notes", {}, "Tom&#39;s notes"},
      {"#\u00DCber #\u65E5\u672C", {"\u00FCber", "\u65E5\u672C"}, std::nullopt},
      {"see #follow-up.", {"follow-up"}, "see ."},
      {"  keep  inner\n\nspace  #t_1 ", {"t_1"}, "keep  inner\n\nspace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notes.value_or("<absent>"));
    PavItem item = requiredOnly();
    item.notes = c.notes;
    EXPECT_EQ(item.noteTags(), c.tags);
    EXPECT_EQ(item.detail(), c.detail);
  }
}

TEST(PavItem, WhenIsStartForEventsAndDueOtherwise) {
  PavItem item = requiredOnly();
  item.due = referenceTime(10);
  item.start = referenceTime(20);
  EXPECT_EQ(item.when(), referenceTime(10));
  item.kind = ItemKind::event;
  EXPECT_TRUE(item.isEvent());
  EXPECT_EQ(item.when(), referenceTime(20));
}

TEST(PavItem, IsOverdue) {
  const Calendar& ny = testing::newYork();
  const Date today = *ny.date(2025, 3, 14);  // 00:00 local
  const Date lastMinute = *ny.date(2025, 3, 14, 23, 59);
  const Date nextMidnight = *ny.date(2025, 3, 15);
  const Date yesterdayNoon = *ny.date(2025, 3, 13, 12);
  struct Case {
    const char* name;
    ItemKind kind;
    std::optional<Date> due;
    bool hasTime;
    bool completed;
    Date now;
    bool overdue;
  };
  const Case cases[] = {
      {"timed, yesterday", ItemKind::reminder, yesterdayNoon, true, false, today, true},
      {"timed, yesterday, completed", ItemKind::reminder, yesterdayNoon, true, true, today, false},
      {"timed, exactly now", ItemKind::reminder, today, true, false, today, false},
      {"day today at 23:59", ItemKind::todo, today, false, false, lastMinute, false},
      {"day today, next 00:00", ItemKind::todo, today, false, false, nextMidnight, true},
      {"no due date", ItemKind::todo, std::nullopt, false, false, nextMidnight, false},
      {"event", ItemKind::event, yesterdayNoon, true, false, today, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PavItem item = requiredOnly();
    item.kind = c.kind;
    item.due = c.due;
    item.dueHasTime = c.hasTime;
    item.completed = c.completed;
    if (c.kind == ItemKind::event) {
      item.start = *c.due;
      item.end = c.due->adding(3600);
    }
    EXPECT_EQ(item.isOverdue(c.now, ny), c.overdue);
  }
}

TEST(PavItem, DayItemIsOverdueByTheDayOfTheCalendarPassedIn) {
  // 03:00 in Kathmandu on the 15th is still the 14th in New York.
  const Calendar& ny = testing::newYork();
  const Calendar ktm = *Calendar::inZone("Asia/Kathmandu");
  PavItem item = requiredOnly();
  item.due = ny.date(2025, 3, 14);
  const Date now = *ktm.date(2025, 3, 15, 3);
  EXPECT_FALSE(item.isOverdue(now, ny));
  EXPECT_TRUE(item.isOverdue(now, ktm));
}

TEST(ItemStoreError, UserFacingTexts) {
  EXPECT_STREQ(ItemStoreError::accessDenied("Calendars").what(),
               "No access to Calendars. Let yourself read and write the calendar folder (chmod "
               "-R u+rwX on it), then try again.");
  EXPECT_STREQ(ItemStoreError::accessDenied("Reminders").what(),
               "No access to Reminders. Let yourself read and write the calendar folder (chmod "
               "-R u+rwX on it), then try again.");
  EXPECT_STREQ(ItemStoreError::unsupported("An event needs a date.").what(),
               "An event needs a date.");
  EXPECT_STREQ(ItemStoreError::notFound().what(), "That item no longer exists.");
  EXPECT_STREQ(ItemStoreError::noReminderAccount().what(),
               "There's no Reminders account to save into. Add a list folder to the calendar "
               "folder, then try again.");
}

}  // namespace
}  // namespace pavisk
