/*
 * Checks how NumberedList turns items and bookmarks into a numbered message with matching rows,
 * and how it orders items by time. The helpers stack: item() makes an undated item, due() and
 * event() put dates on it, and lineOf() renders it as entry 1. The clock and time zone come in
 * through a fixed context, so overdue marks and day labels do not depend on when or where the
 * tests run. The build tests compare the whole text, the rows and the tag lookups, while the other
 * tests call the line and ordering functions directly.
 */
#include "core/commands/numbered_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dates.hpp"
#include "support/reply_texts.hpp"

namespace pavisk {
namespace {

using testing::kIndent;

using testing::newYork;
using testing::nyTime;

const std::string kDot = " \u00B7 ";
const std::string kEvent = "\U0001F4C5";
// The second code point, U+FE0F, asks for the emoji form of the sign. Expected texts are compared
// byte for byte, so dropping it here fails the overdue cases.
const std::string kOverdue = "\u26A0\uFE0F";
const std::string kReminder = "\u23F0";
const std::string kTodo = "\u2610";
const std::string kBookmark = "\U0001F516";

// Saturday 2025-03-08, 10:00 in New York.
NumberedList::Context context(Date now = nyTime(2025, 3, 8, 10, 0)) {
  // The two names are quiet lists: an item from one of them gets no list name on its detail line.
  return {now, newYork(), {"Reminders", "Todos"}};
}

// The default list is a quiet one, so an item made without a list name shows just its time or day,
// if it has one.
PavItem item(std::string id, ItemKind kind, std::string title, std::string list = "Reminders") {
  PavItem it;
  it.id = std::move(id);
  it.kind = kind;
  it.title = std::move(title);
  it.listName = std::move(list);
  return it;
}

// Takes and returns the item by value so that calls can be nested. With hasTime false the date
// stands for a whole day, and no clock time is printed for it.
PavItem due(PavItem it, Date when, bool hasTime) {
  it.due = when;
  it.dueHasTime = hasTime;
  return it;
}

// An event is placed by start, not by due, and ends one hour later. The default calendar "Home" is
// not quiet, so it shows up in the detail line.
PavItem event(std::string id, std::string title, Date start, std::string calendar = "Home") {
  PavItem it = item(std::move(id), ItemKind::event, std::move(title), std::move(calendar));
  it.start = start;
  it.end = start.adding(3600);
  return it;
}

std::string lineOf(const PavItem& it, bool showDay = false,
                   const NumberedList::Context& ctx = context(),
                   const std::vector<std::string>& tags = {}) {
  return NumberedList::line(1, EngineEntry::ofItem(it, showDay), tags, ctx);
}

TEST(NumberedListBuild, TodayListReadsLineByLine) {
  // At 8:00 the 9:30 standup and the 17:00 rent are still ahead, so the parcel is the one overdue
  // entry.
  const Date now = nyTime(2025, 3, 8, 8, 0);
  PavItem standup = event("e1", "Standup", nyTime(2025, 3, 8, 9, 30), "Work");
  PavItem rent = due(item("r1", ItemKind::reminder, "Pay rent"), nyTime(2025, 3, 8, 17, 0), true);
  PavItem parcel =
      due(item("t1", ItemKind::todo, "Return parcel", "Errands"), nyTime(2025, 3, 5), false);
  // This time has to come back in the parcel's row; the other two items have none, and their rows
  // hold nullopt in that place.
  parcel.lastModified = nyTime(2025, 3, 7, 12, 0);

  std::vector<std::string> asked;
  const auto built = NumberedList::build(
      "Today, Sat Mar 8",
      {EngineEntry::ofItem(standup), EngineEntry::ofItem(rent), EngineEntry::ofItem(parcel)},
      context(now), [&](const std::string& id) {
        // Recording the ids shows that tags are looked up once per item and in list order.
        asked.push_back(id);
        return id == "r1" ? std::vector<std::string>{"money"} : std::vector<std::string>{};
      });

  // A blank line follows the heading, and the text ends without a line break. The parcel was due
  // on March 5 and it is March 8, which gives "3d overdue". Rent is in the quiet "Reminders" list,
  // so its detail is the time alone.
  EXPECT_EQ(built.text, "Today, Sat Mar 8\n\n" + kEvent + " 1. Standup\n" + kIndent + "9:30 AM" +
                            kDot + "Work\n" + kReminder + " 2. Pay rent #money\n" + kIndent +
                            "5:00 PM\n" + kOverdue + " 3. Return parcel\n" + kIndent +
                            "3d overdue" + kDot + "Errands");
  EXPECT_EQ(asked, (std::vector<std::string>{"e1", "r1", "t1"}));
  EXPECT_EQ(built.rows,
            (std::vector<ListEntry>{{1, "e1", "event", std::nullopt, std::nullopt},
                                    {2, "r1", "reminder", std::nullopt, std::nullopt},
                                    {3, "t1", "todo", nyTime(2025, 3, 7, 12, 0), std::nullopt}}));
}

TEST(NumberedListBuild, BookmarksAreNumberedWithTheirReference) {
  Bookmark bread;
  bread.id = 42;
  bread.url = *Url::parse("https://example.com/bread");
  bread.title = "Sourdough basics";
  bread.site = "Example";
  // Without a title the host of the address stands in for it, with the path "/x" left off. Without
  // a site there is no detail line.
  Bookmark bare;
  bare.id = 7;
  bare.url = *Url::parse("https://www.example.org/x");

  // Bookmarks must not reach the tag lookup. If they did, the count would rise, and the returned
  // tag could turn up in the text.
  int asked = 0;
  const auto built =
      NumberedList::build("Links", {EngineEntry::ofBookmark(bread), EngineEntry::ofBookmark(bare)},
                          context(), [&](const std::string&) {
                            ++asked;
                            return std::vector<std::string>{"never"};
                          });
  EXPECT_EQ(built.text, "Links\n\n" + kBookmark + " 1. Sourdough basics\n" + kIndent + "Example\n" +
                            kBookmark + " 2. www.example.org");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(built.rows,
            (std::vector<ListEntry>{{1, "bookmark:42", "bookmark", std::nullopt, std::nullopt},
                                    {2, "bookmark:7", "bookmark", std::nullopt, std::nullopt}}));
}

TEST(NumberedListLine, OverdueAndDueItems) {
  struct Case {
    const char* name;
    Date now;
    PavItem item;
    std::string line;
  };
  const Date morning = nyTime(2025, 3, 8, 10, 0);
  // A timed item is overdue once its moment has passed: on the same day the line gives the time,
  // later it gives calendar days, so 23:00 seen at 00:30 is "1d" after just 90 minutes. A
  // date-only item becomes overdue when its day is over, not at its midnight. Clocks go forward on
  // March 9, so midnight March 8 to midnight March 10 is 47 hours; dividing by 24 would give 1
  // whole day, where the calendar gives 2.
  const std::vector<Case> cases = {
      {"timed, earlier today", morning,
       due(item("a", ItemKind::reminder, "Call"), nyTime(2025, 3, 8, 9, 0), true),
       kOverdue + " 1. Call\n" + kIndent + "overdue since 9:00 AM"},
      {"timed, yesterday 23:00 listed at 00:30", nyTime(2025, 3, 8, 0, 30),
       due(item("a", ItemKind::reminder, "Call"), nyTime(2025, 3, 7, 23, 0), true),
       kOverdue + " 1. Call\n" + kIndent + "1d overdue"},
      {"date only, yesterday", nyTime(2025, 3, 8, 0, 0),
       due(item("a", ItemKind::todo, "Sort mail", "Todos"), nyTime(2025, 3, 7), false),
       kOverdue + " 1. Sort mail\n" + kIndent + "1d overdue"},
      {"days counted across the daylight-saving change", nyTime(2025, 3, 10, 8, 0),
       due(item("a", ItemKind::task, "File taxes", "Tasks"), nyTime(2025, 3, 8), false),
       kOverdue + " 1. File taxes\n" + kIndent + "2d overdue" + kDot + "Tasks"},
      {"date-only reminder due today", morning,
       due(item("a", ItemKind::reminder, "Water plants"), nyTime(2025, 3, 8), false),
       kReminder + " 1. Water plants"},
      {"date-only todo due today", morning,
       due(item("a", ItemKind::todo, "Water plants", "Todos"), nyTime(2025, 3, 8), false),
       kTodo + " 1. Water plants"},
      {"task not overdue looks like a todo", morning,
       due(item("a", ItemKind::task, "Draft", "Tasks"), nyTime(2025, 3, 9, 15, 0), true),
       kTodo + " 1. Draft\n" + kIndent + "3:00 PM" + kDot + "Tasks"},
      {"completed and past is not overdue", morning,
       [&] {
         PavItem it = due(item("a", ItemKind::reminder, "Old"), nyTime(2025, 3, 1, 9, 0), true);
         it.completed = true;
         return it;
       }(),
       kReminder + " 1. Old\n" + kIndent + "9:00 AM"},
      {"undated todo in a quiet list has no detail line", morning,
       item("a", ItemKind::todo, "Someday", "Todos"), kTodo + " 1. Someday"},
  };
  // The day label is off here, which is why the draft due tomorrow shows "3:00 PM" with no day.
  for (const auto& c : cases)
    EXPECT_EQ(lineOf(c.item, false, context(c.now)), c.line) << c.name;

  // The day label is never part of an overdue line.
  EXPECT_EQ(
      lineOf(due(item("a", ItemKind::reminder, "Call"), nyTime(2025, 3, 8, 9, 0), true), true),
      kOverdue + " 1. Call\n" + kIndent + "overdue since 9:00 AM");
}

TEST(NumberedListLine, DayLabelsWhenAsked) {
  PavItem allDay = event("e", "Holiday", nyTime(2025, 3, 8));
  allDay.allDay = true;
  EXPECT_EQ(lineOf(allDay, true),
            kEvent + " 1. Holiday\n" + kIndent + "Today all day" + kDot + "Home");
  EXPECT_EQ(lineOf(allDay, false), kEvent + " 1. Holiday\n" + kIndent + "all day" + kDot + "Home");

  // Quiet names apply to calendars too, so this event has no name after its time.
  const PavItem dinner = event("e", "Dinner", nyTime(2025, 3, 9, 19, 0), "Reminders");
  EXPECT_EQ(lineOf(dinner, true), kEvent + " 1. Dinner\n" + kIndent + "Tomorrow 7:00 PM");

  // Beyond tomorrow the label becomes weekday and date, and a date-only item adds no time to it.
  const PavItem later = due(item("r", ItemKind::reminder, "Renew"), nyTime(2025, 3, 20), false);
  EXPECT_EQ(lineOf(later, true), kReminder + " 1. Renew\n" + kIndent + "Thu, Mar 20");

  // With no start there is nothing to label, and the list name is empty, so asking for the day
  // still gives no detail line.
  PavItem noStart = item("e", ItemKind::event, "Unscheduled", "");
  EXPECT_EQ(lineOf(noStart, true), kEvent + " 1. Unscheduled");
}

TEST(NumberedListLine, ListNamesAndTags) {
  PavItem errand = item("a", ItemKind::todo, "Buy stamps", "Errands");
  EXPECT_EQ(lineOf(errand), kTodo + " 1. Buy stamps\n" + kIndent + "Errands");
  errand.listName = "";
  EXPECT_EQ(lineOf(errand), kTodo + " 1. Buy stamps");
  errand.listName = "Todos";
  EXPECT_EQ(lineOf(errand), kTodo + " 1. Buy stamps");
  errand.listName = "todos";  // quiet names match exactly
  EXPECT_EQ(lineOf(errand), kTodo + " 1. Buy stamps\n" + kIndent + "todos");

  // Index tags and note tags, each once, in code-point order.
  PavItem tagged = item("a", ItemKind::todo, "Buy stamps", "Todos");
  // "#Money" in the notes and "money" from the index come out as one tag. "Zed" keeps its capital
  // and goes first, because Z (U+005A) is below a (U+0061).
  tagged.notes = "for the letters #Money #post";
  EXPECT_EQ(lineOf(tagged, false, context(), {"money", "Zed", "apple"}),
            kTodo + " 1. Buy stamps #Zed #apple #money #post");
}

TEST(NumberedListOrder, ByWhen) {
  // The titles run against the times, so a comparison that looked at titles first would fail.
  const PavItem early = due(item("a", ItemKind::todo, "b"), nyTime(2025, 3, 8, 9, 0), true);
  const PavItem late = due(item("b", ItemKind::todo, "a"), nyTime(2025, 3, 8, 10, 0), true);
  const PavItem meeting = event("c", "Meeting", nyTime(2025, 3, 8, 9, 30));
  PavItem eventWithDue = item("d", ItemKind::event, "Odd");
  eventWithDue.due = nyTime(2025, 1, 1);  // an event is listed by its start only
  const PavItem upper = item("e", ItemKind::todo, "Zebra");
  const PavItem lower = item("f", ItemKind::todo, "apple");

  EXPECT_TRUE(NumberedList::byWhen(early, late));
  EXPECT_FALSE(NumberedList::byWhen(late, early));
  EXPECT_TRUE(NumberedList::byWhen(early, meeting));
  EXPECT_TRUE(NumberedList::byWhen(meeting, late));
  // Undated items come after dated ones, whatever their titles.
  EXPECT_TRUE(NumberedList::byWhen(late, upper));
  EXPECT_FALSE(NumberedList::byWhen(upper, late));
  EXPECT_FALSE(NumberedList::byWhen(eventWithDue, early));
  EXPECT_TRUE(NumberedList::byWhen(early, eventWithDue));
  EXPECT_TRUE(NumberedList::byWhen(upper, lower));  // code points, not the locale
  // An item must not come before itself: the standard sorts require a strict ordering, and their
  // behaviour is undefined without one.
  EXPECT_FALSE(NumberedList::byWhen(early, early));

  // Composed and decomposed forms of one title are equal.
  const PavItem composed = item("g", ItemKind::todo, "Caf\u00E9");
  const PavItem decomposed = item("h", ItemKind::todo, "Cafe\u0301");
  // False in both directions makes the two titles equivalent, so a stable sort leaves such items
  // as they came.
  EXPECT_FALSE(NumberedList::byWhen(composed, decomposed));
  EXPECT_FALSE(NumberedList::byWhen(decomposed, composed));
}

TEST(NumberedListOrder, StableSortKeepsTiesInInputOrder) {
  const Date minute = nyTime(2025, 3, 8, 9, 0);
  std::vector<PavItem> items = {
      item("u1", ItemKind::todo, "same"),
      due(item("d1", ItemKind::todo, "first"), minute, true),
      event("d0", "earlier", minute.adding(-60)),
      item("u0", ItemKind::todo, "Alpha"),
      due(item("d2", ItemKind::reminder, "second"), minute, true),
      item("u2", ItemKind::todo, "same"),
  };
  PavItem broken = item("n", ItemKind::todo, "No date really");
  // Comparisons with NaN are false, so using it as a time would break the ordering. It counts as
  // no date instead, and the item is placed by title among the undated: "Alpha", "No date really",
  // "same".
  broken.due = Date::fromSecondsSince1970(std::nan(""));
  items.push_back(broken);

  NumberedList::sortByWhen(items);
  std::vector<std::string> ids;
  for (const auto& it : items)
    ids.push_back(it.id);
  // d0 is one minute ahead of the 9:00 pair d1 and d2. The two items titled "same" keep their
  // input order, u1 before u2.
  EXPECT_EQ(ids, (std::vector<std::string>{"d0", "d1", "d2", "u0", "n", "u1", "u2"}));
}

}  // namespace
}  // namespace pavisk
