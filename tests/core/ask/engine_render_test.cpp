/*
 * Pins how an answer's lead and cited catalog numbers become the numbered message a user sees.
 * Entries go into the engine's catalog first, where their position is the number an answer cites;
 * render then drops citations it cannot use, sorts the rest by day and numbers the rows afresh
 * from 1. The outcome is read in three places: the returned text, the engine's askShown and
 * lastShown, and the list the store keeps per channel, from which a later command resolves a row
 * number. Details, single lines and day headings are also tested directly, without a catalog.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "core/store/database.hpp"
#include "support/engine_fixture.hpp"
#include "support/found_entries.hpp"
#include "support/reply_texts.hpp"

namespace pavisk::testing {
namespace {

// Now is Tuesday 10 March 2026, 9:00 in New York.
class RenderTest : public EngineTest {
 protected:
  Date now() const { return clock.now(); }
  // A time in March 2026, midnight unless given; day 10 is today for these tests.
  Date at(int day, int hour = 0, int minute = 0) const {
    return nyTime(2026, 3, day, hour, minute);
  }
  // The order of the entries matters: the first one cataloged is cited as 1, the next as 2.
  void catalogAll(const std::vector<Found>& entries) {
    for (const Found& entry : entries)
      engine->catalog(entry);
  }
  // The items are catalog numbers, not row numbers; the two differ as soon as sorting or dropping
  // changes the order.
  std::string render(const std::string& reply, std::vector<int> items, bool checkCounts = false) {
    return engine->render(AskAnswer{reply, std::move(items), false}, now(), checkCounts);
  }
  // Call it only after a render that showed rows: askShown is empty otherwise, and it is
  // dereferenced here without a check.
  std::vector<std::string> shownTitles() const {
    std::vector<std::string> titles;
    for (const AskRow& row : engine->askShown()->rows)
      titles.push_back(row.found.title);
    return titles;
  }
  // Reads row n back from the store's list for the phone channel, the list that a command such as
  // "done 2" relies on; nullopt when that row was not shown.
  std::optional<ListEntry> listed(std::int64_t n) {
    return store->listEntry(n, now(), 1800, ConversationChannel::phone);
  }
};

TEST_F(RenderTest, KeepsCitedNumbersInsideTheCatalogOnce) {
  catalogAll({foundEntry("A"), foundEntry("B"), foundEntry("C"), foundEntry("D"), foundEntry("E")});
  // Of 3, 3, 0 and 7 over a catalog of five, one 3 survives: the second is a repeat, 0 lies below
  // the first number and 7 above the last. Entry 3 is then shown and stored as row 1, and the bold
  // marks and the "[3]" leave the lead.
  EXPECT_EQ(render("**Here** you go. [3]", {3, 3, 0, 7}), "Here you go.\n\n⏰ 1. C");
  ASSERT_TRUE(engine->askShown());
  EXPECT_EQ(engine->askShown()->lead, "Here you go.");
  EXPECT_EQ(engine->askShown()->more, 0);
  ASSERT_EQ(engine->askShown()->rows.size(), 1u);
  EXPECT_EQ(engine->askShown()->rows[0].n, 1);
  EXPECT_EQ(engine->askShown()->rows[0].group, std::nullopt);
  EXPECT_EQ(listed(1), (ListEntry{1, "id-C", "reminder", std::nullopt, std::nullopt}));
  EXPECT_EQ(listed(2), std::nullopt);
}

TEST_F(RenderTest, AnEmptyLeadOverEntriesSaysWhatWasFound) {
  catalogAll({foundEntry("A"), foundEntry("B", Found::Kind::todo)});
  EXPECT_EQ(render("", {1, 2}), "Here's what I found:\n\n⏰ 1. A\n☐ 2. B");
  // Without entries the lead stays as it is, empty too.
  EXPECT_EQ(render("", {}), "");
  // The render without entries also clears the two rows shown just before.
  EXPECT_EQ(engine->askShown(), std::nullopt);
}

TEST_F(RenderTest, StatedCountsAreCheckedOnlyWhenAsked) {
  catalogAll({foundEntry("Rent", Found::Kind::reminder, Found::Status::open),
              foundEntry("Gym", Found::Kind::reminder, Found::Status::overdue)});
  const std::string rows = "\n\n⏰ 1. Rent\n⚠️ 2. Gym";
  struct Case {
    const char* lead;
    bool check;
    std::string shown;
  };
  // The true count is 2, an overdue reminder included. With the check on, a lead that states a 3
  // is replaced whole by "2 reminders.", even when it also names the right number; a lead with the
  // right count or with none is kept. With the check off, a wrong count stays.
  const Case cases[] = {
      {"You have 3 reminders today", true, "2 reminders." + rows},
      {"You have 3 reminders today", false, "You have 3 reminders today" + rows},
      {"Here are your 2 reminders", true, "Here are your 2 reminders" + rows},
      {"2 or 3 of them", true, "2 reminders." + rows},
      {"Here they are", true, "Here they are" + rows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lead);
    EXPECT_EQ(render(c.lead, {1, 2}, c.check), c.shown);
    // The stored lead is the corrected one, without the rows: cutting the length of the rows off
    // the expected text leaves just the lead.
    EXPECT_EQ(engine->askShown()->lead, c.shown.substr(0, c.shown.size() - rows.size()));
  }
}

TEST_F(RenderTest, OrdersByDayNewestFirstWhenAllAreDone) {
  catalogAll({foundEntry("Monday", Found::Kind::todo, Found::Status::done, at(9)),
              foundEntry("Wednesday", Found::Kind::todo, Found::Status::done, at(11)),
              foundEntry("Tuesday", Found::Kind::todo, Found::Status::done, at(10)),
              foundEntry("Open", Found::Kind::todo, Found::Status::open, at(12))});
  // Three done entries run from the 11th back to the 9th. Adding the open one of the 12th below
  // turns the whole list to oldest first, the done entries too.
  render("Done ones", {1, 2, 3});
  EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Wednesday", "Tuesday", "Monday"}));
  render("Mixed", {1, 2, 3, 4});
  EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Monday", "Tuesday", "Wednesday", "Open"}));
}

TEST_F(RenderTest, UndatedEntriesFollowAndEqualDaysKeepTheirOrder) {
  catalogAll({foundEntry("Undated"),
              foundEntry("Second", Found::Kind::todo, Found::Status::open, at(12, 8)),
              foundEntry("First", Found::Kind::todo, Found::Status::open, at(12, 8)),
              foundEntry("Early", Found::Kind::todo, Found::Status::open, at(11))});
  // The two entries at 8:00 on the 12th tie, so they keep the order they were cited in, and the
  // undated one moves from first to last.
  render("x", {1, 2, 3, 4});
  EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Early", "Second", "First", "Undated"}));
}

TEST_F(RenderTest, OneDayHasNoHeadingsAndShowsTheDayInTheDetails) {
  Found standup = foundEvent("Standup", at(10, 10), "10:00 AM");
  standup.place = "Room 4";
  Found call =
      foundEntry("Call", Found::Kind::reminder, Found::Status::open, at(10, 15), "3:00 PM");
  call.tags = {"work", "phone"};
  call.list = "Work";
  // A detail of blanks only must vanish, with no trailing separator left behind.
  call.extra = "  ";
  catalogAll({standup, call});
  // Cited as 2, 1 but shown by time, 10:00 before 15:00. Tags go on the title line, so the details
  // checked below hold only the time and the list.
  EXPECT_EQ(render("Today:", {2, 1}), "Today:\n\n📅 1. Standup\n" + kIndent +
                                          "Today 10:00 AM · Room 4\n⏰ 2. Call #work #phone\n" +
                                          kIndent + "Today 3:00 PM · Work");
  EXPECT_EQ(engine->askShown()->rows[1].details,
            (std::vector<std::string>{"Today 3:00 PM", "Work"}));
}

TEST_F(RenderTest, SeveralDaysAreGroupedUnderHeadings) {
  catalogAll({foundEvent("Standup", at(10, 10), "10:00 AM"),
              foundEntry("Call", Found::Kind::reminder, Found::Status::open, at(11, 15), "3:00 PM"),
              foundEntry("Bread", Found::Kind::todo, Found::Status::open, at(11)),
              foundEntry("Site", Found::Kind::link, std::nullopt),
              foundEntry("Idea", Found::Kind::note, std::nullopt),
              foundEntry("Loose", Found::Kind::todo, Found::Status::open),
              foundEntry("Other site", Found::Kind::link, std::nullopt)});
  EXPECT_EQ(render("Coming up", {1, 2, 3, 4, 5, 6, 7}),
            "Coming up\n\nToday · Tue, Mar 10\n📅 1. Standup\n" + kIndent +
                "10:00 AM\n\nTomorrow · Wed, Mar 11\n☐ 2. Bread\n⏰ 3. Call\n" + kIndent +
                "3:00 PM\n\nLinks\n🔖 4. Site\n\nNotes\n📝 5. Idea\n\nNo date\n☐ 6. "
                "Loose\n\nLinks\n🔖 7. Other site");
  for (const AskRow& row : engine->askShown()->rows)
    EXPECT_TRUE(row.group.has_value()) << row.found.title;
  EXPECT_EQ(engine->askShown()->rows[2].group, "Tomorrow · Wed, Mar 11");
  EXPECT_EQ(listed(4), (ListEntry{4, "id-Site", "link", std::nullopt, std::nullopt}));
}

TEST_F(RenderTest, ShowsTwentyRowsAndCountsTheRest) {
  std::vector<int> numbers;
  for (int i = 1; i <= 23; ++i) {
    engine->catalog(foundEntry("Entry " + std::to_string(i)));
    numbers.push_back(i);
  }
  const std::string text = render("Lots", numbers);
  EXPECT_TRUE(text.ends_with("⏰ 20. Entry 20\n…and 3 more.")) << text;
  EXPECT_EQ(engine->askShown()->rows.size(), 20u);
  EXPECT_EQ(engine->askShown()->more, 3);
  ASSERT_TRUE(engine->lastShown());
  EXPECT_EQ(engine->lastShown()->entries.size(), 20u);
  EXPECT_EQ(engine->lastShown()->at, now());
  EXPECT_TRUE(listed(20));
  // The three entries that were only counted get no row in the stored list, so no command can
  // reach them by number.
  EXPECT_EQ(listed(21), std::nullopt);
}

TEST_F(RenderTest, ADayBeyondTheShownRowsStillPutsThemUnderHeadings) {
  // 23 entries on Wednesday; the last one is on Thursday, or on Wednesday too.
  struct HeadingCase {
    int lastDay;
    bool headings;
  };
  // Whether headings appear is decided over all 23 entries, not the 20 shown. With the last on the
  // 12th there are two days, so the visible rows get a heading although they all fall on the 11th;
  // with one day the word "Tomorrow" moves into each row's details.
  for (const HeadingCase& c : {HeadingCase{12, true}, HeadingCase{11, false}}) {
    SCOPED_TRACE(c.lastDay);
    engine->resetAskConversation();
    std::vector<int> numbers;
    for (int i = 1; i <= 23; ++i) {
      // Minutes 1 to 23 give each entry its own time, so sorting keeps them in this order and
      // entry 23 stays among the hidden ones.
      numbers.push_back(engine->catalog(foundEntry("Entry " + std::to_string(i), Found::Kind::todo,
                                                   Found::Status::open,
                                                   at(i == 23 ? c.lastDay : 11, 8, i))));
    }
    const std::string text = render("Lots", numbers);
    EXPECT_EQ(text.starts_with("Lots\n\nTomorrow · Wed, Mar 11\n☐ 1. Entry 1\n"), c.headings)
        << text;
    EXPECT_EQ(text.starts_with("Lots\n\n☐ 1. Entry 1\n" + kIndent + "Tomorrow\n"), !c.headings)
        << text;
    ASSERT_EQ(engine->askShown()->rows.size(), 20u);
    EXPECT_EQ(engine->askShown()->rows[19].group.has_value(), c.headings);
    EXPECT_TRUE(text.ends_with("\n…and 3 more.")) << text;
  }
}

TEST_F(RenderTest, Details) {
  Found dueEarlier =
      foundEntry("Rent", Found::Kind::reminder, Found::Status::overdue, at(10, 7), "7:00 AM");
  // No time text here, yet "overdue since 7:00 AM" is still expected, so the time must come from
  // the date itself.
  Found untimed = foundEntry("Tax", Found::Kind::task, Found::Status::overdue, at(10, 7));
  Found old = foundEntry("Gym", Found::Kind::todo, Found::Status::overdue, at(7), "9:00 AM");
  // Overdue without a date has nothing to measure from, so it yields no details at all.
  Found undated = foundEntry("Fix", Found::Kind::todo, Found::Status::overdue);
  Found done = foundEntry("Milk", Found::Kind::todo, Found::Status::done);
  Found doneDay = foundEntry("Bread", Found::Kind::todo, Found::Status::done, at(9, 18), "6:00 PM");
  Found open = foundEntry("Call", Found::Kind::reminder, Found::Status::open, at(13, 9), "9:00 AM");
  // The blanks around the place are trimmed in the expected details.
  open.place = " Office ";
  open.list = "Work";
  open.extra = "every week";
  struct Case {
    Found entry;
    bool showDay;
    std::vector<std::string> details;
  };
  // An entry overdue from today tells the time, one from an earlier day the days: 7 to 10 March is
  // "3d overdue". Without showDay, as under a heading, the day is dropped but the time, place,
  // list and extra remain.
  const Case cases[] = {
      {dueEarlier, true, {"overdue since 7:00 AM"}},
      {untimed, true, {"overdue since 7:00 AM"}},
      {old, true, {"3d overdue"}},
      {undated, true, {}},
      {done, true, {"done"}},
      {doneDay, true, {"done Mon, Mar 9 6:00 PM"}},
      {doneDay, false, {"done 6:00 PM"}},
      {open, true, {"Fri 9:00 AM", "Office", "Work", "every week"}},
      {open, false, {"9:00 AM", "Office", "Work", "every week"}},
      {foundEvent("All day", at(10), "all day"), true, {"Today all day"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.title);
    EXPECT_EQ(engine->userDetails(c.entry, c.showDay, now()), c.details);
  }
  EXPECT_EQ(engine->userLine(3, old, true, now()), "⚠️ 3. Gym\n" + kIndent + "3d overdue");
  EXPECT_EQ(engine->userLine(1, done, true, now()), "✅ 1. Milk\n" + kIndent + "done");
  // With no details the line ends at the title, with no indented second line.
  EXPECT_EQ(engine->userLine(2, foundEntry("Plan", Found::Kind::task), false, now()),
            "🗂 2. Plan");
}

TEST_F(RenderTest, GroupLabels) {
  // Labels go by calendar day, not by hours passed: 23:59 on the 9th is only about nine hours ago
  // but is yesterday, while 23:59 on the 10th is still today.
  EXPECT_EQ(engine->groupLabel(at(9, 23, 59), now()), "Yesterday · Mon, Mar 9");
  EXPECT_EQ(engine->groupLabel(at(10, 23, 59), now()), "Today · Tue, Mar 10");
  EXPECT_EQ(engine->groupLabel(at(11), now()), "Tomorrow · Wed, Mar 11");
  EXPECT_EQ(engine->groupLabel(at(16), now()), "Mon, Mar 16");
  // The label leaves the year out, even for a day in another year.
  EXPECT_EQ(engine->groupLabel(nyTime(2025, 12, 31, 12), now()), "Wed, Dec 31");
}

TEST_F(RenderTest, CitingNothingClearsWhatWasShownButKeepsTheList) {
  catalogAll({foundEntry("A"), foundEntry("B")});
  render("First", {1, 2});
  // Number 9 is outside the catalog of two, so this answer cites nothing. Only askShown is
  // cleared; lastShown and the stored list still hold the earlier rows, so a command can go on
  // naming them.
  EXPECT_EQ(render("  Nothing matches. [9]  ", {9}), "Nothing matches.");
  EXPECT_EQ(engine->askShown(), std::nullopt);
  ASSERT_TRUE(engine->lastShown());
  EXPECT_EQ(engine->lastShown()->entries.size(), 2u);
  EXPECT_EQ(listed(2), (ListEntry{2, "id-B", "reminder", std::nullopt, std::nullopt}));
}

// The rows are the numbers of the next command: "done 2" ticks off the entry
// shown as row 2, whatever its place in the catalog.
TEST_F(RenderTest, ANumberedRowIsTheTargetOfTheNextCommand) {
  PavItem later = putItem("later", ItemKind::todo, "Later");
  later.due = at(12);
  items.put(later);
  PavItem sooner = putItem("sooner", ItemKind::todo, "Sooner");
  sooner.due = at(11);
  items.put(sooner);
  engine->catalog(engine->found(later, now()));
  engine->catalog(engine->found(sooner, now()));
  const std::string text = render("Two todos", {1, 2});
  EXPECT_EQ(text, "Two todos\n\nTomorrow · Wed, Mar 11\n☐ 1. Sooner\n\nThu, Mar 12\n☐ 2. Later");
  EXPECT_EQ(listed(2)->itemID, "later");

  say("done 2");
  EXPECT_TRUE(items.item("later")->completed);
  EXPECT_FALSE(items.item("sooner")->completed);
}

TEST_F(RenderTest, AListThatCannotBeWrittenFailsTheRenderAfterRecordingIt) {
  catalogAll({foundEntry("A"), foundEntry("B")});
  // Without its table the stored list cannot be written, so render throws. By then askShown and
  // lastShown are already set, so a caller that catches the error finds them describing rows the
  // store never received.
  store->database().write([](Connection& c) { c.execute("DROP TABLE list_context"); });
  EXPECT_THROW(render("Both", {1, 2}), std::exception);
  ASSERT_TRUE(engine->askShown());
  EXPECT_EQ(engine->askShown()->rows.size(), 2u);
  ASSERT_TRUE(engine->lastShown());
  EXPECT_EQ(engine->lastShown()->entries.size(), 2u);
}

TEST_F(RenderTest, HostileAnswersRenderWhatTheCatalogHolds) {
  catalogAll({foundEntry("A"), foundEntry("B")});
  std::vector<int> numbers;
  // The even steps give large negative numbers and the odd ones start at 4, so none of these fits
  // a catalog of two. The only usable citation is the 2 added at the end, which becomes row 1.
  for (int i = 0; i < 200000; ++i)
    numbers.push_back(i % 2 == 0 ? std::numeric_limits<int>::min() + i : 3 + i);
  numbers.push_back(std::numeric_limits<int>::max());
  numbers.push_back(2);
  // The "[1, 2]" inside the text must not bring in entry 1: rows come only from the numbers passed
  // beside the reply.
  std::string reply = "**";
  for (int i = 0; i < 20000; ++i)
    reply += "- [1, 2] let me know **";
  const std::string text = render(reply, numbers);
  EXPECT_TRUE(text.ends_with("\n\n⏰ 1. B"));
  EXPECT_EQ(engine->askShown()->rows.size(), 1u);
}

TEST_F(RenderTest, ListContextBelongsToTheEnginesChannel) {
  // Two engines share one store and both show a row 1. The phone's render comes second and must
  // not overwrite the app's row.
  auto app = makeEngine(ConversationChannel::app);
  app->catalog(foundEntry("App entry"));
  app->render(AskAnswer{"x", {1}, false}, now(), false);
  catalogAll({foundEntry("Phone entry")});
  render("y", {1});
  EXPECT_EQ(store->listEntry(1, now(), 1800, ConversationChannel::app)->itemID, "id-App entry");
  EXPECT_EQ(listed(1)->itemID, "id-Phone entry");
}

}  // namespace
}  // namespace pavisk::testing
