/*
 * Fixes the JSON contract between the server and its page: how dates are written and read, how
 * items, notes and bookmarks turn into API records, and how a submitted item form is checked and
 * turned into a capture. Records are built from model objects with the current time and time zone
 * passed in, so overdue flags do not depend on the clock of the machine. Exact strings are
 * compared on purpose, because key order, omitted optionals and error wording are part of what is
 * promised.
 */
#include "core/server/api_types.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/item_store_error.hpp"
#include "support/dates.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::newYork;
using testing::nyTime;
using testing::utcTime;

TEST(ApiDatesTest, WrittenInUTCWithoutFraction) {
  EXPECT_EQ(isoDateText(utcTime(2026, 3, 4, 17, 30)), "2026-03-04T17:30:00Z");
  // The fraction is dropped, not rounded: 0.75 seconds past the minute still reads :00.
  EXPECT_EQ(isoDateText(utcTime(2026, 3, 4, 17, 30).adding(0.75)), "2026-03-04T17:30:00Z");
  // Summer time is already in force in New York on 10 March 2026, so 9:00 there is 13:00 UTC, four
  // hours ahead.
  EXPECT_EQ(isoDateText(nyTime(2026, 3, 10, 9, 0)), "2026-03-10T13:00:00Z");
  // A time before 1970 must still borrow correctly from the minute, hour and day.
  EXPECT_EQ(isoDateText(Date::fromSecondsSince1970(-1)), "1969-12-31T23:59:59Z");
}

TEST(ApiDatesTest, ReadWithAZoneOrNotAtAll) {
  struct Case {
    const char* text;
    std::optional<Date> date;
  };
  // The first three texts name the same instant, since 18:30 at +01:00 and 12:30 at -05:00 are
  // both 17:30 UTC. A date alone, a missing zone, a day that does not exist, hour 24, trailing
  // text and an offset without its colon are refused, not repaired.
  const Case cases[] = {
      {"2026-03-04T17:30:00Z", utcTime(2026, 3, 4, 17, 30)},
      {"2026-03-04T18:30:00+01:00", utcTime(2026, 3, 4, 17, 30)},
      {"2026-03-04T12:30:00-05:00", utcTime(2026, 3, 4, 17, 30)},
      {"2026-03-04T17:30:00.500Z", utcTime(2026, 3, 4, 17, 30).adding(0.5)},
      {"2026-03-04", std::nullopt},
      {"2026-03-04T17:30:00", std::nullopt},
      {"2026-02-30T17:30:00Z", std::nullopt},
      {"2026-03-04T24:00:00Z", std::nullopt},
      {"2026-03-04T17:30:00Zjunk", std::nullopt},
      {"2026-03-04T17:30:00+0100", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseIsoDate(c.text), c.date) << c.text;
}

// Due at midnight New York time with dueHasTime left at its default, so it is a date-only item.
// Tests that expect it to be overdue pass a later day as now.
PavItem reminder() {
  PavItem item;
  item.id = "r1";
  item.kind = ItemKind::reminder;
  item.title = " Milk ";
  item.listName = "Groceries";
  item.due = nyTime(2026, 3, 9);
  return item;
}

TEST(APIItemTest, KeysInFieldOrderAndOptionalsLeftOut) {
  PavItem item = reminder();
  // Notes that hold nothing but a tag leave no detail, so that key is missing from the expected
  // text, while the tag itself shows up in lower case.
  item.notes = "#Home";
  const APIItem record(item, {"b", "a"}, nyTime(2026, 3, 10, 9), newYork());
  EXPECT_EQ(apiText(toJson(record)),
            R"({"id":"r1","kind":"reminder","title":" Milk ","list":"Groceries",)"
            R"("due":"2026-03-09T04:00:00Z","dueHasTime":false,"allDay":false,"completed":false,)"
            R"("overdue":true,"tags":["a","b","home"],"highPriority":false,"recurring":false})");
}

TEST(APIItemTest, TagsJoinNoteTagsWithoutRepeatsInCodePointOrder) {
  PavItem item = reminder();
  item.notes = "buy #work and #Work";
  const APIItem record(item, {"Work", "work", "alpha"}, nyTime(2026, 3, 10), newYork());
  // Tags found in the notes are lower-cased, so both spellings there merge with the given "work".
  // Given tags keep their case, and "Work" sorts first because capitals come before small letters
  // in code point order.
  EXPECT_EQ(record.tags, (std::vector<std::string>{"Work", "alpha", "work"}));
  // Taking the tags out leaves the two blanks between the words, and only the ends are trimmed.
  EXPECT_EQ(record.detail, "buy  and");
}

TEST(APIItemTest, OverdueFollowsTheDayForDateOnlyItems) {
  struct Case {
    Date due;
    bool hasTime;
    bool completed;
    bool overdue;
  };
  // At 23:30 on the 10th, a date-only item due that day is 23.5 hours past its midnight but not
  // overdue, because it has the whole day. The item timed for 23:00 is overdue after half an hour,
  // and a completed one is not overdue even a day later.
  const Date now = nyTime(2026, 3, 10, 23, 30);
  const Case cases[] = {
      {nyTime(2026, 3, 9), false, false, true},
      {nyTime(2026, 3, 10), false, false, false},
      {nyTime(2026, 3, 10, 23), true, false, true},
      {nyTime(2026, 3, 9), false, true, false},
  };
  for (const Case& c : cases) {
    PavItem item = reminder();
    item.due = c.due;
    item.dueHasTime = c.hasTime;
    item.completed = c.completed;
    EXPECT_EQ(APIItem(item, {}, now, newYork()).overdue, c.overdue) << testing::nyText(c.due);
  }
}

TEST(APIItemTest, RoundTripsThroughItsJSON) {
  PavItem item = reminder();
  item.url = testing::url("https://example.com/a");
  item.location = "Home";
  APIItem record(item, {"x"}, nyTime(2026, 3, 10), newYork());
  // Set by hand because the constructor is not given a picture key, and the comparison should
  // cover this field too.
  record.sourceImage = "g1#1";
  APIItem read;
  fromJson(toJson(record), read);
  EXPECT_EQ(read, record);
}

// A record can be turned into text directly or by way of a Json value, and both must give the same
// bytes. The values are picked where two writers would most easily differ: escapes, control
// characters, bytes that are not UTF-8, fractions of a second and the ends of the integer range.
TEST(APITodayTest, TheTextWriterAndTheValueAgreeByteForByte) {
  APIItem full(reminder(), {"b", "a"}, nyTime(2026, 3, 10), newYork());
  full.title = "Tea \"hot\" / caf\xC3\xA9 \xF0\x9F\x98\x80 \\ \t\x01 bad \xFF";
  full.detail = "line\nnext";
  full.listID = "list/1";
  full.start = nyTime(2026, 3, 10, 9).adding(0.5);
  full.end = nyTime(2026, 3, 10, 10);
  full.completedAt = Date::fromSecondsSince1970(-86400.25);
  full.createdAt = nyTime(2026, 3, 1);
  // An empty string is a present value, unlike an optional that is not set, so both writers have
  // to treat the two alike.
  full.location = "";
  full.url = "https://example.com/?q=a&b";
  full.highPriority = true;
  full.recurring = true;
  full.sourceImage = "g1/2";
  APIItem bare;
  bare.id = "b";

  APIToday empty;
  APIToday page;
  page.date = nyTime(2026, 3, 10, 10, 30).adding(59.99);
  page.greeting = "Good morning";
  page.glance = {7, -1, 0, INT64_MAX, INT64_MIN, 200};
  page.overdue = {full, bare};
  page.timeline = {bare};
  page.nextEvent = full;
  page.health = APIHealth{4321, std::nullopt, 0.975, nyTime(2026, 3, 10), 12};
  // A double without a fraction may be printed as 98 or as 98.0, so it gets a case of its own
  // beside 0.975.
  APIToday wholeSpo2 = empty;
  wholeSpo2.health = APIHealth{std::nullopt, 300, 98.0, nyTime(2026, 3, 10), std::nullopt};

  const std::pair<const char*, APIToday> cases[] = {
      {"empty", empty}, {"full", page}, {"whole spo2", wholeSpo2}};
  for (const auto& [name, record] : cases)
    EXPECT_EQ(apiText(record), apiText(toJson(record))) << name;
}

APIItemWrite form(std::string kind, std::string title = "Call mum") {
  APIItemWrite write;
  write.kind = std::move(kind);
  write.title = std::move(title);
  return write;
}

// Turns the exception into its message, so that accepted and refused forms fit in one table. An
// exception of another type passes through and fails the test.
std::string refusal(const APIItemWrite& write) {
  try {
    validateItemWrite(write);
  } catch (const ItemStoreError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(ItemFormTest, ValidationMessagesInTheirOrder) {
  const Date start = nyTime(2026, 3, 11, 9);
  struct Case {
    const char* name;
    APIItemWrite write;
    const char* message;
  };
  std::vector<Case> cases;
  // The title is blank as well, so the message shows that the kind is checked before the title.
  cases.push_back({"capital kind", form("Todo", "   "), "Choose a reminder, todo, task or event."});
  cases.push_back({"note", form("note"), "Choose a reminder, todo, task or event."});
  cases.push_back({"bookmark", form("bookmark"), "Choose a reminder, todo, task or event."});
  {
    // The event has no dates either, so the title is checked before them.
    APIItemWrite w = form("event", " \n ");
    cases.push_back({"blank title before dates", w, "Please enter a title."});
  }
  {
    APIItemWrite w = form("event");
    w.start = start;
    // From here the same form is mended one fault at a time, and each message shows which check
    // comes next: dates, then the due time, then the tags.
    cases.push_back({"no end", w, "The event must end after it starts."});
    w.end = start;
    cases.push_back({"end at start", w, "The event must end after it starts."});
    w.end = start.adding(3600);
    w.dueHasTime = true;
    cases.push_back({"time without due", w, "Choose a due date before adding a time."});
    w.dueHasTime = false;
    // Repeats count towards the limit: 31 copies of one tag are refused, though they would merge
    // into a single tag.
    w.tags.assign(31, "same");
    cases.push_back({"31 tags", w, "Use at most 30 tags."});
    w.tags.assign(30, "same");
    cases.push_back({"30 tags", w, "(accepted)"});
    w.tags = {"#Capital", "##two"};
    cases.push_back(
        {"two hashes", w, "Tags can contain letters, numbers, hyphens and underscores."});
    w.tags = {""};
    cases.push_back(
        {"empty tag", w, "Tags can contain letters, numbers, hyphens and underscores."});
  }
  {
    APIItemWrite w = form("todo");
    // The same start without an end is refused for an event, so the date check depends on the
    // kind.
    w.start = start;
    w.allDay = true;
    cases.push_back({"a todo may carry event fields", w, "(accepted)"});
  }
  for (const Case& c : cases)
    EXPECT_EQ(refusal(c.write), c.message) << c.name;
}

TEST(ItemFormTest, TheCaptureSaysExactlyWhatTheFormSays) {
  APIItemWrite event = form("event", "  Party ");
  event.start = nyTime(2026, 3, 14);
  event.end = nyTime(2026, 3, 15);
  event.allDay = true;
  event.tags = {" #Fun", "fun", "bad tag?"};
  event.tags = {" #Fun", "fun"};
  event.detail = " keep ";
  // Title and tags are tidied on the way: blanks and the hash go, tags are lower-cased and repeats
  // merge, so two entries become one. The detail keeps its blanks.
  const ResolvedCapture allDay = captureOf(event);
  EXPECT_EQ(allDay.guess.kind, ItemKind::event);
  EXPECT_EQ(allDay.guess.title, "Party");
  EXPECT_EQ(allDay.guess.tags, std::vector<std::string>{"fun"});
  EXPECT_EQ(allDay.guess.detail, " keep ");
  EXPECT_EQ(allDay.guess.source, CaptureGuess::Source::prefix);
  ASSERT_TRUE(allDay.date);
  EXPECT_FALSE(allDay.date->hasTime);
  // The end of an all-day event is handed on as given, without moving it by a day.
  EXPECT_EQ(allDay.date->end, nyTime(2026, 3, 15));

  // Without a due date there is no date at all, rather than one with empty fields.
  EXPECT_FALSE(captureOf(form("todo")).date);
  const ResolvedCapture undatedReminder = captureOf(form("reminder"));
  EXPECT_EQ(undatedReminder.guess.kind, ItemKind::reminder);
  EXPECT_FALSE(undatedReminder.date);

  APIItemWrite timed = form("task");
  timed.due = nyTime(2026, 3, 12, 15);
  timed.dueHasTime = true;
  timed.highPriority = true;
  const ResolvedCapture task = captureOf(timed);
  ASSERT_TRUE(task.date);
  // For a task the due time lands in the start of the date, the same field an event uses for its
  // beginning.
  EXPECT_EQ(task.date->start, nyTime(2026, 3, 12, 15));
  EXPECT_TRUE(task.date->hasTime);
  EXPECT_EQ(task.guess.priority, Priority::high);
}

TEST(ItemFormTest, ANullDetailReadsAsNone) {
  // An explicit null must read like a missing key, and a key the record does not know is skipped
  // without an error.
  APIItemWrite write;
  fromJson(parseJson(R"({"kind":"todo","title":"x","detail":null,"tags":[],"dueHasTime":false,)"
                     R"("allDay":false,"highPriority":false,"unknown":1})"),
           write);
  EXPECT_FALSE(write.detail);
}

TEST(APINoteTest, TagsComeFromTextAndTitleLowerCasedAndSorted) {
  InboxNote note;
  note.id = 4;
  // A hash counts as a tag in the middle of a word and in the fragment of a link too, which gives
  // "inside" and "frag". The title adds "errands", and the two spellings of milk merge.
  note.text = "get #Milk and #milk, see a#inside and https://x.test/#frag";
  note.title = "#Errands";
  const APINote record(note);
  EXPECT_EQ(record.tags, (std::vector<std::string>{"errands", "frag", "inside", "milk"}));
  EXPECT_FALSE(record.sourceImage);
}

TEST(APIBookmarkTest, TitleSiteAndVideoPicture) {
  Bookmark link;
  link.id = 3;
  link.url = testing::url("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  // An empty title falls back to the host of the link. The model's summary wins over the plain
  // one, and for a video the saved preview picture is replaced.
  link.title = "";
  link.imageURL = testing::url("https://img.test/preview.png");
  link.summary = "plain";
  link.aiSummary = "model";
  const APIBookmark record(link);
  EXPECT_EQ(record.title, "www.youtube.com");
  EXPECT_EQ(record.site, "www.youtube.com");
  EXPECT_EQ(record.summary, "model");
  EXPECT_TRUE(record.video);
  ASSERT_TRUE(record.imageURL);
  EXPECT_NE(*record.imageURL, "https://img.test/preview.png");
  EXPECT_FALSE(record.iconURL);
}

}  // namespace
}  // namespace pavisk
