/*
 * Checks what the model shows and what its actions leave behind: the order and filtering of the
 * tabs, the featured event, the wording after a snooze, and the reply, undo offer and lists after
 * an action. The list and event tests assign the model's fields directly without starting it, so
 * the result depends on exactly the data given. The tests of captures, ticks and deletions call
 * start() first and read the outcome from lastReply, lastUndo and the lists. Link and note
 * deletions finish on the loop, so those steps must run it before looking.
 */
#include "support/app_fixture.hpp"

namespace pavisk::testing {
namespace {

// The title repeats the id, and an omitted due or modification date stays absent, which the
// sorting test relies on for its undated items.
PavItem item(std::string id, ItemKind kind, std::optional<Date> due = {},
             std::optional<Date> modified = {}) {
  PavItem p;
  p.id = std::move(id);
  p.title = p.id;
  p.kind = kind;
  p.due = due;
  p.lastModified = modified;
  return p;
}

// Keeps the order of the entries, so comparing the result checks sorting as well as membership.
std::vector<std::string> ids(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& e : entries)
    out.push_back(e.id());
  return out;
}

class EntriesTest : public AppFixture {
 protected:
  // Hours are counted from the fixture's start(), and negative values lie in the past: at(-48) is
  // two days earlier.
  Date at(double hours) { return start().adding(hours * 3600); }
};

TEST_F(EntriesTest, ATabListsOpenAndTickedItemsSoonestFirstAndEachOnce) {
  AppModel& model = make();
  // Dated items come first by due time: sooner at 1 h, ticked at 2 h, then the two at 5 h. Undated
  // ones follow, latest change first (-1 h before -48 h), and one without a modification date ends
  // the list. The task, due earliest of all, would lead if kinds were not kept apart.
  model.openItems = {item("undated-old", ItemKind::todo, {}, at(-48)),
                     item("later", ItemKind::todo, at(5)),
                     item("undated-new", ItemKind::todo, {}, at(-1)),
                     item("undated-never", ItemKind::todo),
                     item("sooner", ItemKind::todo, at(1)),
                     item("same-as-later", ItemKind::todo, at(5)),
                     item("a-task", ItemKind::task, at(0))};
  PavItem ticked = item("ticked", ItemKind::todo, at(2));
  ticked.completed = true;
  // This id is in both openItems and checkedOff, yet the tab must list it once.
  PavItem alsoOpen = item("sooner", ItemKind::todo, at(1));
  alsoOpen.completed = true;
  model.checkedOff = {ticked, alsoOpen};
  EXPECT_EQ(
      ids(model.entries(EntryTab::todos)),
      (std::vector<std::string>{"item:sooner", "item:ticked", "item:later", "item:same-as-later",
                                "item:undated-new", "item:undated-old", "item:undated-never"}));
  EXPECT_EQ(ids(model.entries(EntryTab::tasks)), (std::vector<std::string>{"item:a-task"}));
  EXPECT_TRUE(model.entries(EntryTab::today).empty());

  // The ticked item is also in checkedOff and so still stands in the open list; it must not appear
  // a second time among the completed ones. The task is dropped because of its kind.
  model.completed = {ticked, item("done-before", ItemKind::todo), item("t", ItemKind::task)};
  std::vector<std::string> done;
  for (const PavItem& p : model.completedEntries(EntryTab::todos))
    done.push_back(p.id);
  EXPECT_EQ(done, (std::vector<std::string>{"done-before"}));
  for (EntryTab tab : {EntryTab::today, EntryTab::events, EntryTab::links, EntryTab::notes})
    EXPECT_TRUE(model.completedEntries(tab).empty());
}

TEST_F(EntriesTest, HasAnyEntriesIgnoresCompletedAndTickedItems) {
  AppModel& model = make();
  model.completed = {item("c", ItemKind::todo)};
  model.checkedOff = {item("t", ItemKind::todo)};
  EXPECT_FALSE(model.hasAnyEntries());
  // One note is enough to turn the answer, and its id ends the dashboard path: 42 gives notes/42.
  model.notes = {InboxNote{42, "a note", start(), {}, {}}};
  EXPECT_TRUE(model.hasAnyEntries());
  EXPECT_EQ(AppModel::dashboardPath(model.entries(EntryTab::notes).front()), "notes/42");
}

struct NextEventCase {
  std::string name;
  double startsIn;               // minutes from now
  std::optional<double> endsIn;  // minutes from now
  bool allDay;
  bool featured;
};

class NextEventTest : public AppFixture, public ::testing::WithParamInterface<NextEventCase> {};

// Both limits are exclusive: a start 179 minutes ahead is featured and 180 is not, 14 minutes ago
// is featured and 15 is not.
TEST_P(NextEventTest, FeaturesEventsWithinThreeHoursAndTheFirstQuarterHour) {
  const NextEventCase& c = GetParam();
  AppModel& model = make();
  PavItem event = item("e", ItemKind::event);
  event.start = start().adding(c.startsIn * 60);
  // An absent end stays unset. An event that has begun needs an end still ahead, so one that began
  // a minute ago without an end is not featured.
  if (c.endsIn)
    event.end = start().adding(*c.endsIn * 60);
  event.allDay = c.allDay;
  model.upcomingEvents = {event};
  EXPECT_EQ(model.nextEvent().has_value(), c.featured);
}

// The all-day case starts in 30 minutes and would qualify by its times; the flag alone rules it
// out.
INSTANTIATE_TEST_SUITE_P(Events, NextEventTest,
                         ::testing::Values(NextEventCase{"in2h59", 179, 240, false, true},
                                           NextEventCase{"in3h", 180, 240, false, false},
                                           NextEventCase{"began14minAgo", -14, 30, false, true},
                                           NextEventCase{"began15minAgo", -15, 30, false, false},
                                           NextEventCase{"beganAndEnded", -1, -0.5, false, false},
                                           NextEventCase{"beganNoEnd", -1, std::nullopt, false,
                                                         false},
                                           NextEventCase{"allDay", 30, 90, true, false}),
                         [](const auto& info) { return info.param.name; });

// ---- Actions ----

struct SnoozeCase {
  std::string name;
  std::optional<int> hour;  // absent: a date-only due date
  bool hasDue;
  std::string suffix;
};

class SnoozeSuffixTest : public AppFixture, public ::testing::WithParamInterface<SnoozeCase> {};

TEST_P(SnoozeSuffixTest, TellsTheDayAndOnlyATimeThatExists) {
  const SnoozeCase& c = GetParam();
  PavItem updated = item("x", ItemKind::todo);
  if (c.hasDue) {
    // A date-only due is stored as midnight, and dueHasTime keeps that midnight out of the text.
    // Expecting "Tomorrow" for 11 March relies on start() falling on 10 March in New York.
    updated.due = newYork().date(2026, 3, 11, c.hour.value_or(0), 0);
    updated.dueHasTime = c.hour.has_value();
  }
  EXPECT_EQ(AppModel::snoozeSuffix(updated, start(), newYork()), c.suffix);
}

INSTANTIATE_TEST_SUITE_P(Dues, SnoozeSuffixTest,
                         ::testing::Values(SnoozeCase{"timed", 9, true, " to Tomorrow 9:00 AM"},
                                           SnoozeCase{"dateOnly", std::nullopt, true,
                                                      " to Tomorrow"},
                                           SnoozeCase{"noDue", std::nullopt, false, ""}),
                         [](const auto& info) { return info.param.name; });

TEST_F(AppFixture, QuickAddArmsUndoForACaptureOnlyAndUndoTakesItBack) {
  AppModel& model = make();
  model.start();
  model.quickAdd("buy milk tomorrow");
  ASSERT_TRUE(model.lastReply.get());
  EXPECT_EQ(model.lastUndo.get(), UndoKind::latest());
  ASSERT_EQ(model.entries(EntryTab::todos).size(), 1u);

  model.quickAdd("todos");
  EXPECT_EQ(model.lastUndo.get(), std::nullopt);

  model.undo(UndoKind::latest());
  EXPECT_EQ(model.lastUndo.get(), std::nullopt);
  EXPECT_TRUE(model.entries(EntryTab::todos).empty());
}

TEST_F(AppFixture, FailedActionsSayWhatFailed) {
  AppModel& model = make();
  model.start();
  model.quickAdd("todo call the bank");
  const PavItem todo = std::get<PavItem>(model.entries(EntryTab::todos).at(0).value);

  // An unreadable time is quoted back in the reply, and no undo is left on offer.
  model.snooze(todo, "whenever");
  EXPECT_EQ(model.lastReply.get(),
            "Couldn't move “Call the bank”: Couldn't read “whenever”. Try 1h, tomorrow or fri "
            "4pm.");
  EXPECT_EQ(model.lastUndo.get(), std::nullopt);

  // Ticking twice must not add a second copy to checkedOff.
  model.setCompleted(todo, true);
  model.setCompleted(todo, true);
  EXPECT_EQ(model.checkedOff->size(), 1u);
  EXPECT_EQ(model.entries(EntryTab::todos).size(), 1u);  // still shown, ticked
  model.setCompleted(todo, false);
  EXPECT_TRUE(model.checkedOff->empty());

  // The title is kept but the id is unknown, so the update fails and the item must not remain
  // ticked.
  PavItem gone = todo;
  gone.id = "no-such-item";
  model.setCompleted(gone, true);
  EXPECT_EQ(model.lastReply.get(), "Couldn't update “Call the bank”: That item no longer exists.");
  EXPECT_TRUE(model.checkedOff->empty());

  model.deleteItem(todo);
  EXPECT_EQ(model.lastReply.get(), "🗑 Deleted Call the bank");
  ASSERT_TRUE(model.lastUndo.get());
  EXPECT_TRUE(model.lastUndo.get()->id.has_value());
  model.undo(*model.lastUndo.get());
  EXPECT_EQ(model.entries(EntryTab::todos).size(), 1u);

  model.tidy(todo);
  EXPECT_EQ(model.lastReply.get(), "Quenbo AI isn't available.");
}

TEST_F(AppFixture, ADeletedLinkLeavesAtOnceAndCanBeTakenBack) {
  AppModel& model = make();
  model.start();
  // The page is set up before the link is added, so that the fetch finds it.
  pages->page("https://example.com/recipe", "<title>Lentil soup</title>");
  model.quickAdd("https://example.com/recipe");
  loop.runPending();
  ASSERT_EQ(model.bookmarks->size(), 1u);
  model.deleteBookmark(model.bookmarks->front());
  EXPECT_TRUE(model.bookmarks->empty());  // before the engine has answered
  loop.runUntil([&] { return model.lastReply.get()->starts_with("🗑 Deleted "); });
  ASSERT_TRUE(model.lastUndo.get() && model.lastUndo.get()->id);
  model.undo(*model.lastUndo.get());
  EXPECT_EQ(model.bookmarks->size(), 1u);

  // No note has this id; the failure arrives through the loop, replacing the earlier reply.
  InboxNote missing;
  missing.id = 999;
  model.deleteNote(missing);
  loop.runUntil([&] { return model.lastReply.get()->starts_with("Couldn't delete that note: "); });
}

TEST_F(AppFixture, LaunchAtLoginEndsShowingTheRealState) {
  AppModel& model = make();
  model.setLaunchAtLogin(true);
  EXPECT_TRUE(model.launchAtLogin);
  // Switching off fails from here on, so the switch must still read as on, with the reason in the
  // reply.
  loginItem->failure = "the autostart folder is read-only";
  model.setLaunchAtLogin(false);
  EXPECT_TRUE(model.launchAtLogin);
  EXPECT_EQ(model.lastReply.get(), "Launch at login: the autostart folder is read-only");
}

TEST_F(AppFixture, SettingASourceBackToItsDefaultDropsItFromBothSets) {
  AppModel& model = make();
  model.sources = {EventKitStore::Source{"a", "A", true, true, {}},
                   EventKitStore::Source{"b", "B", false, false, {}}};
  SourceConfig config;
  // The id "gone" matches no source and is dropped by the first changes, which also clear
  // watchedIDs. Switching "a" off puts it in hiddenIDs and switching "b" on puts it in shownIDs;
  // switching "a" on again leaves hiddenIDs present but empty.
  config.hiddenIDs = std::set<std::string>{"gone"};
  config.watchedIDs = std::set<std::string>{"a"};
  model.sourceConfig = config;
  model.setWatched(model.sources->at(0), false);
  model.setWatched(model.sources->at(1), true);
  EXPECT_EQ(model.sourceConfig->hiddenIDs, std::set<std::string>{"a"});
  EXPECT_EQ(model.sourceConfig->shownIDs, std::set<std::string>{"b"});
  EXPECT_EQ(model.sourceConfig->watchedIDs, std::nullopt);
  model.setWatched(model.sources->at(0), true);
  EXPECT_EQ(model.sourceConfig->hiddenIDs, std::set<std::string>{});
  EXPECT_TRUE(model.store().setting("source_config").has_value());
}

}  // namespace
}  // namespace pavisk::testing
