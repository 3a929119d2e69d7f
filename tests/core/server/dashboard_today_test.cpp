/*
 * Drives GET /api/today on a dashboard whose clock, items, bookmarks and completed entries are set
 * by hand, and checks the JSON that comes back. A test fixes New York time, fills the fixture
 * through small helpers, then asks for the page, so the expected lists and counters follow from a
 * handful of dates. The first fixture looks at parsed values, such as the order of ids. The second
 * builds on it with one rich set of data and compares the raw body at two moments, which makes its
 * SetUp and its expected texts a pair that must change together.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/dashboard_fixture.hpp"
#include "support/files.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

class DashboardTodayTest : public testing::DashboardTest {
 protected:
  // Adds a reminder whose title is its own id, which is why the recorded texts show the same word
  // twice. With hasTime false only the day of `when` counts, so pass midnight of that day.
  void due(const std::string& id, Date when, bool hasTime) {
    putItem(id, ItemKind::reminder, id);
    // The entry must exist before at() can reach it, hence putItem first.
    items.at(id).due = when;
    items.at(id).dueHasTime = hasTime;
  }
  // The end is exclusive. An all-day event on 10 March therefore runs from midnight on the 10th to
  // midnight on the 11th.
  void event(const std::string& id, Date start, Date end, bool allDay = false) {
    putItem(id, ItemKind::event, id);
    items.at(id).start = start;
    items.at(id).end = end;
    items.at(id).allDay = allDay;
  }
  Json today() {
    const auto response = get("/api/today");
    // EXPECT and not ASSERT, because ASSERT can only return from a void function. After a bad
    // status the body is still parsed, and the message shows it.
    EXPECT_EQ(response.status, 200) << response.body;
    return body(response);
  }
  // Reduces a list of items to its ids in the order the answer gave them, so that one comparison
  // checks both membership and sorting.
  static std::vector<std::string> ids(const Json& list) {
    std::vector<std::string> out;
    for (const Json& item : list)
      out.push_back(item["id"].get<std::string>());
    return out;
  }
};

// One item for each side of every boundary at 10:30 on Tuesday 10 March: earlier day, today
// without a time, due this very minute, later today, tomorrow, and events ended, to come, all day
// and later in the week.
TEST_F(DashboardTodayTest, SortsTheDayIntoItsLists) {
  clock.set(nyTime(2026, 3, 10, 10, 30));
  due("yesterday", nyTime(2026, 3, 9), false);
  // Its due date is midnight, already past at 10:30, yet without a time it stays open for the
  // whole day and belongs to "anytime", not to "overdue".
  due("today-anytime", nyTime(2026, 3, 10), false);
  due("tomorrow", nyTime(2026, 3, 11), false);
  // Due exactly at the clock's time. It lands in the timeline and not in "overdue", so a timed
  // item is overdue only once its time has passed.
  due("now", nyTime(2026, 3, 10, 10, 30), true);
  due("at-two", nyTime(2026, 3, 10, 14), true);
  event("ended", nyTime(2026, 3, 10, 9), nyTime(2026, 3, 10, 10));
  event("event-two", nyTime(2026, 3, 10, 14), nyTime(2026, 3, 10, 15));
  event("all-day", nyTime(2026, 3, 10), nyTime(2026, 3, 11), true);
  event("friday", nyTime(2026, 3, 13, 9), nyTime(2026, 3, 13, 10));

  const Json page = today();
  // The date is written in UTC. New York is on summer time from 8 March 2026, four hours behind,
  // so 10:30 becomes 14:30.
  EXPECT_EQ(page["date"], "2026-03-10T14:30:00Z");
  EXPECT_EQ(page["greeting"], "Good morning");
  EXPECT_EQ(ids(page["overdue"]), std::vector<std::string>{"yesterday"});
  // All-day events lead, then the rest by time; the ended event stays in the list. At 14:00 the
  // event precedes the reminder, though "at-two" was added first and sorts first by id. The extra
  // parentheses keep the macro from splitting the list at its commas.
  EXPECT_EQ(ids(page["timeline"]),
            (std::vector<std::string>{"all-day", "ended", "now", "event-two", "at-two"}));
  EXPECT_EQ(ids(page["anytime"]), std::vector<std::string>{"today-anytime"});
  // The all-day event and the one that ended at 10:00 are passed over.
  EXPECT_EQ(page["nextEvent"]["id"], "event-two");
  // Open counts the five reminders, tomorrow's included. Due is three: "today-anytime", "now" and
  // "at-two". Events is two, since "ended" no longer counts although the timeline shows it.
  EXPECT_EQ(page["glance"], Json::parse(R"({"open":5,"due":3,"overdue":1,"events":2,)"
                                        R"("bookmarksThisWeek":0,"doneToday":0})"));
  EXPECT_FALSE(page.contains("health"));
}

TEST_F(DashboardTodayTest, TheNextEventMayLieLaterInTheWeekButNeverAllDay) {
  clock.set(nyTime(2026, 3, 10, 18));
  // It starts sooner than the Friday event and would win if all-day events could be the next one.
  event("all-day", nyTime(2026, 3, 11), nyTime(2026, 3, 12), true);
  event("friday", nyTime(2026, 3, 13, 9), nyTime(2026, 3, 13, 10));
  EXPECT_EQ(today()["nextEvent"]["id"], "friday");
}

// The counters that come from reminders and events are zero, while bookmarks and completed items
// are still counted.
TEST_F(DashboardTodayTest, WithoutAccessTheCountersAreZeroAndTheListsEmpty) {
  items.reminderAccess = false;
  items.eventAccess = false;
  // Of the two bookmarks only this one counts. 5 March lies in the calendar week before Tuesday
  // the 10th, so the count looks back over a span of days and does not restart with the week; 2
  // March is already too old.
  store->saveBookmark(testing::url("https://example.com"), "x", std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, {}, std::nullopt, nyTime(2026, 3, 5));
  store->saveBookmark(testing::url("https://old.example.com"), "x", std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, {}, std::nullopt, nyTime(2026, 3, 2));
  // Blank items will do, because only their number reaches the answer, as doneToday.
  completed.assign(3, PavItem{});
  const Json page = today();
  // An empty list is still written as an array, whereas a missing next event leaves its key out
  // altogether.
  EXPECT_EQ(page["overdue"], Json::array());
  EXPECT_EQ(page["timeline"], Json::array());
  EXPECT_FALSE(page.contains("nextEvent"));
  EXPECT_EQ(page["glance"], Json::parse(R"({"open":0,"due":0,"overdue":0,"events":0,)"
                                        R"("bookmarksThisWeek":1,"doneToday":3})"));
  // One request asks for completed items once, from midnight in New York on. The size is asserted
  // first because the next line reads element 0.
  ASSERT_EQ(completedSince.size(), 1u);
  EXPECT_EQ(completedSince[0], nyTime(2026, 3, 10));
}

TEST_F(DashboardTodayTest, GreetingsByTheHour) {
  // The first and last hour of each greeting: morning is 0 to 11, afternoon 12 to 16, evening 17
  // to 23.
  const std::pair<int, const char*> cases[] = {{0, "Good morning"},    {11, "Good morning"},
                                               {12, "Good afternoon"}, {16, "Good afternoon"},
                                               {17, "Good evening"},   {23, "Good evening"}};
  for (const auto& [hour, greeting] : cases) {
    clock.set(nyTime(2026, 3, 10, hour));
    EXPECT_EQ(today()["greeting"], greeting) << hour;
  }
}

// The whole answer, byte for byte: key order, left-out optional keys,
// escapes, invalid UTF-8, dates, whole and fractional numbers, the tags of
// the index and of the notes, and picture keys matched exactly and by their
// "/" line suffix. Recorded once; any change to the text is a change to what
// every page reads.
class DashboardTodayTextTest : public DashboardTodayTest {
 protected:
  void SetUp() override {
    due("over", nyTime(2026, 3, 9), false);
    PavItem& over = items.at("over");
    over.title =
        "Pay \"rent\" \xE2\x80\x94 caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x98\x80 a/b \\ tab\t nl\n"
        " ctl\x01 del\x7F";
    // The first line becomes "detail" with its markup untouched, and the tag line is left out of
    // it. The tags are lower-cased and merged with the stored ones: "home" is in both and appears
    // once, giving bills, home, money.
    over.notes = "Bring the cheque <b>&amp;</b>\n#Money #home";
    over.listID = "list-1";
    over.url = testing::url("https://example.com/pay?a=1&b=%20two");
    over.priority = Priority::high;
    over.recurring = true;
    // The fraction of a second is dropped on output. 1 March is still winter time, five hours
    // behind UTC, so 8:15 is written as 13:15:00Z.
    over.createdAt = nyTime(2026, 3, 1, 8, 15).adding(0.75);
    store->setTags({"bills", "home"}, "over");
    // The key "g1" equals a recorded picture key, and the answer carries that key, not the picture
    // paths.
    store->recordAppItem("over", "ext-over", ItemKind::reminder, "x", std::string("g1"));
    store->recordSourceImages("g1", {"/pictures/one.jpg", "/pictures/two.jpg"});

    due("over-timed", nyTime(2026, 3, 10, 9, 59), true);
    // Each byte that is not valid UTF-8 becomes one replacement character: two for FF FE, one for
    // the lone C3 while its "(" survives, and three for the encoded surrogate ED A0 80.
    items.at("over-timed").title = "bad \xFF\xFE bytes \xC3( and \xED\xA0\x80 end";
    items.at("over-timed").recurring = false;
    // The key "g2/3" has no pictures of its own; without its "/3" it matches "g2", which the
    // answer then names.
    store->recordAppItem("over-timed", std::nullopt, ItemKind::reminder, "x", std::string("g2/3"));
    store->recordSourceImages("g2", {"/pictures/list.jpg"});

    due("timed", nyTime(2026, 3, 10, 14), true);
    due("anytime", nyTime(2026, 3, 10), false);
    items.at("anytime").kind = ItemKind::todo;
    // Notes holding nothing but a tag give the tag "solo" and no "detail" key.
    items.at("anytime").notes = "#Solo";
    due("tomorrow", nyTime(2026, 3, 11), false);
    // Without a due date it appears in none of the lists but still counts as open. That makes six
    // open on both days, against five overdue on Friday.
    putItem("undated", ItemKind::task, "");

    event("meeting", nyTime(2026, 3, 10, 11), nyTime(2026, 3, 10, 12));
    // The literal is split because a hex escape takes in every hex digit after it: joined, the "A"
    // would become part of \x9C.
    items.at("meeting").location =
        "Room \xE2\x80\x9C"
        "A\xE2\x80\x9D / 2";
    items.at("meeting").listID = "cal-1";
    event("all-day", nyTime(2026, 3, 10), nyTime(2026, 3, 11), true);
    event("friday", nyTime(2026, 3, 13, 9), nyTime(2026, 3, 13, 10, 30));

    store->saveBookmark(testing::url("https://example.com"), "x", std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, {}, std::nullopt, nyTime(2026, 3, 5));
    completed.assign(2, PavItem{});
  }
};

TEST_F(DashboardTodayTextTest, TheAnswerIsWrittenExactlyAsRecorded) {
  struct Case {
    const char* name;
    Date now;
    bool health;
    const char* text;
  };
  // The order matters: health.json stays in the folder once written, so the case without it must
  // run first, even though its clock is the later one. On Friday the 9:00 event is over, yet the
  // timeline still lists it while the events counter is 0. The 12.9 seconds added on Tuesday are
  // written as 12, cut and not rounded.
  const Case cases[] = {
      // Before any health file: no health block, and no event left in the week.
      {"friday evening", nyTime(2026, 3, 13, 23, 59), false,
       "{\"date\":\"2026-03-14T03:59:00Z\",\"greeting\":\"Good evening\",\"glance\":{\"open\":"
       "6,\"due\":0,\"overdue\":5,\"events\":0,\"bookmarksThisWeek\":0,\"doneToday\":2},\"over"
       "due\":[{\"id\":\"over\",\"kind\":\"reminder\",\"title\":\"Pay \\\"rent\\\" \xE2\x80\x94 "
       "caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x98\x80 a\\/b \\\\ tab\\t nl\\n ctl\\u0001 del\x7F\""
       ",\"detail\":\"Bring the cheque <b>&amp;<\\/b>\",\"list\":\"Reminders\",\"listID\":\"li"
       "st-1\",\"due\":\"2026-03-09T04:00:00Z\",\"dueHasTime\":false,\"allDay\":false,\"comple"
       "ted\":false,\"createdAt\":\"2026-03-01T13:15:00Z\",\"overdue\":true,\"tags\":[\"bills\""
       ",\"home\",\"money\"],\"url\":\"https:\\/\\/example.com\\/pay?a=1&b=%20two\",\"highPrio"
       "rity\":true,\"recurring\":true,\"sourceImage\":\"g1\"},{\"id\":\"anytime\",\"kind\":\""
       "todo\",\"title\":\"anytime\",\"list\":\"Reminders\",\"due\":\"2026-03-10T04:00:00Z\",\""
       "dueHasTime\":false,\"allDay\":false,\"completed\":false,\"overdue\":true,\"tags\":[\"s"
       "olo\"],\"highPriority\":false,\"recurring\":false},{\"id\":\"over-timed\",\"kind\":\"r"
       "eminder\",\"title\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD bytes \xEF\xBF\xBD( and "
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
       "end\",\"list\":\"Reminders\",\"due\":\"2026-03-10T13:59:00Z\",\"dueHasTime\":true,\"al"
       "lDay\":false,\"completed\":false,\"overdue\":true,\"tags\":[],\"highPriority\":false,\""
       "recurring\":false,\"sourceImage\":\"g2\"},{\"id\":\"timed\",\"kind\":\"reminder\",\"ti"
       "tle\":\"timed\",\"list\":\"Reminders\",\"due\":\"2026-03-10T18:00:00Z\",\"dueHasTime\""
       ":true,\"allDay\":false,\"completed\":false,\"overdue\":true,\"tags\":[],\"highPriority"
       "\":false,\"recurring\":false},{\"id\":\"tomorrow\",\"kind\":\"reminder\",\"title\":\"t"
       "omorrow\",\"list\":\"Reminders\",\"due\":\"2026-03-11T04:00:00Z\",\"dueHasTime\":false"
       ",\"allDay\":false,\"completed\":false,\"overdue\":true,\"tags\":[],\"highPriority\":fa"
       "lse,\"recurring\":false}],\"timeline\":[{\"id\":\"friday\",\"kind\":\"event\",\"title\""
       ":\"friday\",\"list\":\"Calendar\",\"dueHasTime\":false,\"start\":\"2026-03-13T13:00:00"
       "Z\",\"end\":\"2026-03-13T14:30:00Z\",\"allDay\":false,\"completed\":false,\"overdue\":"
       "false,\"tags\":[],\"highPriority\":false,\"recurring\":false}],\"anytime\":[]}"},
      {"tuesday morning", nyTime(2026, 3, 10, 10, 30).adding(12.9), true,
       "{\"date\":\"2026-03-10T14:30:12Z\",\"greeting\":\"Good morning\",\"glance\":{\"open\":"
       "6,\"due\":2,\"overdue\":2,\"events\":2,\"bookmarksThisWeek\":1,\"doneToday\":2},\"over"
       "due\":[{\"id\":\"over\",\"kind\":\"reminder\",\"title\":\"Pay \\\"rent\\\" \xE2\x80\x94 "
       "caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x98\x80 a\\/b \\\\ tab\\t nl\\n ctl\\u0001 del\x7F\""
       ",\"detail\":\"Bring the cheque <b>&amp;<\\/b>\",\"list\":\"Reminders\",\"listID\":\"li"
       "st-1\",\"due\":\"2026-03-09T04:00:00Z\",\"dueHasTime\":false,\"allDay\":false,\"comple"
       "ted\":false,\"createdAt\":\"2026-03-01T13:15:00Z\",\"overdue\":true,\"tags\":[\"bills\""
       ",\"home\",\"money\"],\"url\":\"https:\\/\\/example.com\\/pay?a=1&b=%20two\",\"highPrio"
       "rity\":true,\"recurring\":true,\"sourceImage\":\"g1\"},{\"id\":\"over-timed\",\"kind\""
       ":\"reminder\",\"title\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD bytes \xEF\xBF\xBD( and "
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD "
       "end\",\"list\":\"Reminders\",\"due\":\"2026-03-10T13:59:00Z\",\"dueHasTime\":true,\"al"
       "lDay\":false,\"completed\":false,\"overdue\":true,\"tags\":[],\"highPriority\":false,\""
       "recurring\":false,\"sourceImage\":\"g2\"}],\"timeline\":[{\"id\":\"all-day\",\"kind\":"
       "\"event\",\"title\":\"all-day\",\"list\":\"Calendar\",\"dueHasTime\":false,\"start\":\""
       "2026-03-10T04:00:00Z\",\"end\":\"2026-03-11T04:00:00Z\",\"allDay\":true,\"completed\":"
       "false,\"overdue\":false,\"tags\":[],\"highPriority\":false,\"recurring\":false},{\"id\""
       ":\"meeting\",\"kind\":\"event\",\"title\":\"meeting\",\"list\":\"Calendar\",\"listID\""
       ":\"cal-1\",\"dueHasTime\":false,\"start\":\"2026-03-10T15:00:00Z\",\"end\":\"2026-03-1"
       "0T16:00:00Z\",\"allDay\":false,\"completed\":false,\"overdue\":false,\"tags\":[],\"loc"
       "ation\":\"Room \xE2\x80\x9C"
       "A\xE2\x80\x9D \\/ 2\",\"highPriority\":false,\"recurring\":false},{\"id\":\"timed\",\""
       "kind\":\"reminder\",\"title\":\"timed\",\"list\":\"Reminders\",\"due\":\"2026-03-10T18"
       ":00:00Z\",\"dueHasTime\":true,\"allDay\":false,\"completed\":false,\"overdue\":false,\""
       "tags\":[],\"highPriority\":false,\"recurring\":false}],\"anytime\":[{\"id\":\"anytime\""
       ",\"kind\":\"todo\",\"title\":\"anytime\",\"list\":\"Reminders\",\"due\":\"2026-03-10T0"
       "4:00:00Z\",\"dueHasTime\":false,\"allDay\":false,\"completed\":false,\"overdue\":false"
       ",\"tags\":[\"solo\"],\"highPriority\":false,\"recurring\":false}],\"nextEvent\":{\"id\""
       ":\"meeting\",\"kind\":\"event\",\"title\":\"meeting\",\"list\":\"Calendar\",\"listID\""
       ":\"cal-1\",\"dueHasTime\":false,\"start\":\"2026-03-10T15:00:00Z\",\"end\":\"2026-03-1"
       "0T16:00:00Z\",\"allDay\":false,\"completed\":false,\"overdue\":false,\"tags\":[],\"loc"
       "ation\":\"Room \xE2\x80\x9C"
       "A\xE2\x80\x9D \\/ 2\",\"highPriority\":false,\"recurring\":false},\"health\":{\"steps\""
       ":4321,\"activeKcal\":300,\"spo2\":97.5,\"updatedAt\":\"2026-03-10T11:45:00Z\"}}"},
  };
  for (const Case& c : cases) {
    clock.set(c.now);
    if (c.health) {
      const auto file = folder / "health.json";
      // The fraction 0.975 is answered as 97.5 percent, and whole numbers are written without a
      // decimal point.
      testing::writeText(file,
                         R"({"date":"2026-03-10","steps":4321,"activeKcal":300,"spo2":0.975})");
      // The block's time is the file's.
      timespec times[2];
      // The access and modification times are both 7:45 in New York, which is the 11:45Z expected
      // in updatedAt. This has to follow the write, which would set the modification time anew.
      times[0].tv_sec = times[1].tv_sec =
          static_cast<time_t>(nyTime(2026, 3, 10, 7, 45).secondsSince1970());
      times[0].tv_nsec = times[1].tv_nsec = 0;
      ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    // Asks directly and not through today(), since parsing would lose the key order and escapes
    // compared here.
    const auto response = get("/api/today");
    EXPECT_EQ(response.status, 200) << c.name;
    EXPECT_EQ(response.body, c.text) << c.name;
  }
}

}  // namespace
}  // namespace pavisk
