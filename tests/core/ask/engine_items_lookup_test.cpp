#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/lookup_fixture.hpp"

namespace pavisk::testing {
namespace {

using std::nullopt;

// Now is Tuesday 10 March 2026, 9:00 in New York.
class ItemsLookupTest : public LookupTest {
 protected:
  ItemsLookupTest() {
    putOpen("rent", ItemKind::todo, "Pay rent", nyTime(2026, 3, 3));
    // Due later today with a time, so it is still open at 9:00; the 8:00 reminder below is already
    // overdue.
    putOpen("mom", ItemKind::reminder, "Call mom", nyTime(2026, 3, 10, 17, 0), true);
    putOpen("standup", ItemKind::reminder, "Standup notes", nyTime(2026, 3, 10, 8, 0), true);
    // Has no due date, so it comes last among the open items. Its tag is in the store, while the
    // toner's comes from a hashtag in its notes.
    putOpen("report", ItemKind::task, "Draft report", nullopt);
    store->setTags({"work"}, "report");
    // Due today without a time, so it is not overdue while the day lasts.
    PavItem toner = putOpen("toner", ItemKind::todo, "Order toner", nyTime(2026, 3, 10));
    toner.notes = "bring #Work";
    // `toner` is a local copy, so it has to be put back for the notes to reach the store.
    items.put(toner);
    putEvent("meeting", "Work meeting", nyTime(2026, 3, 10, 11, 0));
    putDone("car", ItemKind::todo, "Wash car", nyTime(2026, 3, 10, 7, 0));
    putDone("taxes", ItemKind::task, "Filed taxes", nyTime(2026, 3, 9, 14, 0));
    putDone("old", ItemKind::reminder, "Old errand", nyTime(2026, 3, 1, 10, 0));
    // 37 days before now, so it falls outside even the default window of 30 days.
    putDone("ancient", ItemKind::reminder, "Ancient errand", nyTime(2026, 2, 1, 10, 0));
    PavItem unstamped = putDone("ghost", ItemKind::reminder, "Ghost", nullopt);
    items.remove("ghost");
    // A completed item without a completion time. No window can be checked against it, and the
    // expected views keep it, ahead of the dated completed items.
    items.extraCompleted.push_back(unstamped);
  }
};

constexpr const char* kRent = "Pay rent \u00B7 todo, overdue \u00B7 was due Tue Mar 3";
// The hashtag was written #Work but is shown in lower case, and it is gone from the notes text
// after the dash.
constexpr const char* kToner =
    "Order toner \u00B7 todo, not done \u00B7 due Tue Mar 10 (today) \u00B7 #work \u2014 bring";
constexpr const char* kStandup =
    "Standup notes \u00B7 reminder, overdue \u00B7 was due Tue Mar 10 (today) 8:00 AM";
constexpr const char* kMom =
    "Call mom \u00B7 reminder, not done \u00B7 due Tue Mar 10 (today) 5:00 PM";
constexpr const char* kReport =
    "Draft report \u00B7 task, not done \u00B7 no due date \u00B7 #work";
constexpr const char* kCar = "Wash car \u00B7 todo, done \u00B7 done Tue Mar 10 (today) 7:00 AM";
constexpr const char* kTaxes =
    "Filed taxes \u00B7 task, done \u00B7 done Mon Mar 9 (yesterday) 2:00 PM";
constexpr const char* kOld = "Old errand \u00B7 reminder, done \u00B7 done Sun Mar 1 10:00 AM";
constexpr const char* kGhost = "Ghost \u00B7 reminder, done";

// The header and the numbered lines, or the empty text alone.
std::string view(const std::string& header, const std::vector<std::string>& lines) {
  std::string text = header;
  // Numbers start at 1, which holds only for an engine that has catalogued nothing yet.
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += "\n[" + std::to_string(i + 1) + "] " + lines[i];
  return text;
}

struct ItemsCase {
  // Case is ignored, and singular and plural both work. "events" is not a kind this look-up can
  // list, so it is read as all three kinds.
  std::string kind;
  // "pending" means open and "done" means completed. "all" lists the open items first, then the
  // completed ones.
  std::string status;
  // Spaces, the leading # and case are dropped, so "#Work " becomes "work". If nothing remains, as
  // with "#" or blanks, no tag filter applies.
  std::optional<std::string> tag;
  // Limits completed items only; open and overdue views ignore it. "tonight" is read as today, and
  // a missing value means the last 30 days.
  std::optional<std::string> within;
  std::string expected;
  // The title and count the engine records. The title has no colon and keeps its capital even
  // where the empty text reads "No overdue ...", with a count of 0.
  AskLookup lookup;
};

TEST_F(ItemsLookupTest, ListsByKindStatusTagAndCompletionWindow) {
  // Open items run by due time with undated ones last: 3 March, 10 March without a time, 8:00,
  // 17:00, then the report. Completed ones run newest first, after the undated ghost.
  const std::vector<ItemsCase> cases = {
      {"all",
       "open",
       nullopt,
       nullopt,
       view("Open reminders, todos and tasks (not done yet):",
            {kRent, kToner, kStandup, kMom, kReport}),
       {"Open reminders, todos and tasks (not done yet)", 5}},
      // A within word changes nothing for open items.
      {"ALL",
       "Open",
       nullopt,
       "today",
       view("Open reminders, todos and tasks (not done yet):",
            {kRent, kToner, kStandup, kMom, kReport}),
       {"Open reminders, todos and tasks (not done yet)", 5}},
      {"Todos",
       "open",
       nullopt,
       nullopt,
       view("Open todos (not done yet):", {kRent, kToner}),
       {"Open todos (not done yet)", 2}},
      {"todo",
       "pending",
       nullopt,
       nullopt,
       view("Open todos (not done yet):", {kRent, kToner}),
       {"Open todos (not done yet)", 2}},
      {"events",
       "overdue",
       nullopt,
       "week",
       view("Overdue reminders, todos and tasks:", {kRent, kStandup}),
       {"Overdue reminders, todos and tasks", 2}},
      // Tagged in the app database or by a hashtag in the notes.
      {"all",
       "open",
       "#Work ",
       nullopt,
       view("Open reminders, todos and tasks (not done yet) tagged #work:", {kToner, kReport}),
       {"Open reminders, todos and tasks (not done yet) tagged #work", 2}},
      {"all",
       "overdue",
       "#Work",
       nullopt,
       "No overdue reminders, todos and tasks tagged #work.",
       {"Overdue reminders, todos and tasks tagged #work", 0}},
      {"tasks",
       "open",
       "#",
       nullopt,
       view("Open tasks (not done yet):", {kReport}),
       {"Open tasks (not done yet)", 1}},
      {"tasks",
       "open",
       "  ",
       nullopt,
       view("Open tasks (not done yet):", {kReport}),
       {"Open tasks (not done yet)", 1}},
      {"tasks",
       "completed",
       nullopt,
       "week",
       view("Completed tasks (last 7 days):", {kTaxes}),
       {"Completed tasks (last 7 days)", 1}},
      {"all",
       "Done",
       nullopt,
       "yesterday",
       view("Completed reminders, todos and tasks (since yesterday):", {kGhost, kCar, kTaxes}),
       {"Completed reminders, todos and tasks (since yesterday)", 3}},
      {"all",
       "completed",
       nullopt,
       nullopt,
       view("Completed reminders, todos and tasks (last 30 days):", {kGhost, kCar, kTaxes, kOld}),
       {"Completed reminders, todos and tasks (last 30 days)", 4}},
      {"tasks",
       "done",
       nullopt,
       "tonight",
       "No completed tasks (today).",
       {"Completed tasks (today)", 0}},
      {"reminders",
       "all",
       nullopt,
       nullopt,
       view("All reminders, open then completed (last 30 days):", {kStandup, kMom, kGhost, kOld}),
       {"All reminders, open then completed (last 30 days)", 4}},
      // The title names the completion window that was read.
      {"todos",
       "all",
       nullopt,
       "today",
       view("All todos, open then completed (today):", {kRent, kToner, kCar}),
       {"All todos, open then completed (today)", 3}},
  };
  for (const ItemsCase& c : cases) {
    SCOPED_TRACE(c.kind + " / " + c.status + " / " + c.tag.value_or("-") + " / " +
                 c.within.value_or("-"));
    // Numbers and look-ups accumulate in an engine. With a shared one, the report listed alone
    // would still be [5] from the first case instead of [1].
    auto fresh = makeEngine(ConversationChannel::app);
    EXPECT_EQ(fresh->toolItems(c.kind, c.status, c.tag, c.within), c.expected);
    EXPECT_EQ(fresh->askLookups(), std::vector<AskLookup>{c.lookup});
  }
}

TEST_F(ItemsLookupTest, CataloguesWhatItLists) {
  engine->toolItems("todos", "open", nullopt, nullopt);
  ASSERT_EQ(engine->askFound().size(), 2u);
  EXPECT_EQ(engine->askFound()[0].title, "Pay rent");
  EXPECT_EQ(engine->askFound()[1].title, "Order toner");
  EXPECT_FALSE(engine->askFound()[0].scheduled);
}

TEST_F(ItemsLookupTest, AFailingStoreBecomesAnErrorTextAndRecordsNothing) {
  // The reason is passed on after "Error: ", and the failed call leaves neither a look-up nor a
  // catalogue entry behind.
  items.failReads = "Reminders can't be read.";
  EXPECT_EQ(engine->toolItems("all", "open", "work", nullopt), "Error: Reminders can't be read.");
  EXPECT_TRUE(engine->askLookups().empty());
  EXPECT_TRUE(engine->askFound().empty());
}

// Over many items the tags are read at once: each line keeps its item's
// tags, a second look-up in the same answer gives the numbers of the first,
// and the tags read are not kept past the look-up.
TEST_F(ItemsLookupTest, ManyItemsKeepTheirTagsAndNumbers) {
  for (int i = 0; i < 30; ++i) {
    const std::string id = "many" + std::to_string(10 + i);
    putOpen(id, ItemKind::todo, "Errand " + std::to_string(10 + i), nullopt);
    // Every fourth errand gets a tag of its own, so tags attached to the wrong item would show up
    // in the lines checked below.
    if (i % 4 == 0)
      store->setTags({"t" + std::to_string(i)}, id);
  }
  const std::string first = engine->toolItems("todos", "open", nullopt, nullopt);
  const std::size_t catalogued = engine->askFound().size();
  ASSERT_EQ(catalogued, 32u);
  EXPECT_NE(first.find("] Errand 10 \u00B7 todo, not done \u00B7 no due date \u00B7 #t0\n"),
            std::string::npos)
      << first;
  // The line break directly after "no due date" proves that errand 11 did not pick up the tag of
  // errand 10.
  EXPECT_NE(first.find("] Errand 11 \u00B7 todo, not done \u00B7 no due date\n"), std::string::npos);
  EXPECT_NE(first.find(std::string("[2] ") + kToner), std::string::npos) << "the small case";

  // The same items again: the same numbers, nothing catalogued twice.
  EXPECT_EQ(engine->toolItems("todos", "open", nullopt, nullopt), first);
  EXPECT_EQ(engine->askFound().size(), catalogued);

  // A tag given after the look-up shows in the next one.
  store->setTags({"later"}, "many11");
  // A new engine is needed, because cataloguing an item again keeps the entry stored first, which
  // here has no tag.
  auto fresh = makeEngine(ConversationChannel::app);
  EXPECT_NE(fresh->toolItems("todos", "open", nullopt, nullopt)
                .find("] Errand 11 \u00B7 todo, not done \u00B7 no due date \u00B7 #later\n"),
            std::string::npos);
}

}  // namespace
}  // namespace pavisk::testing
