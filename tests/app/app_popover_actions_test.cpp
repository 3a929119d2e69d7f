#include "core/store/app_store.hpp"
#include "support/app_fixture.hpp"
#include "support/refusals.hpp"

namespace pavisk::testing {
namespace {

// The popover keeps or takes back what it showed at once by these answers.
TEST_F(AppFixture, PopoverActionsTellWhetherTheChangeWasMade) {
  AppModel& model = make();
  model.start();
  EXPECT_TRUE(model.quickAddSaved("todo call the bank"));
  EXPECT_EQ(model.lastUndo.get(), UndoKind::latest());
  const PavItem todo = std::get<PavItem>(model.entries(EntryTab::todos).at(0).value);

  EXPECT_FALSE(model.snoozeSaved(todo, "whenever"));
  EXPECT_EQ(model.lastReply.get(),
            "Couldn't move “Call the bank”: Couldn't read “whenever”. Try 1h, tomorrow or fri "
            "4pm.");
  EXPECT_TRUE(model.snoozeSaved(todo, "tomorrow"));
  EXPECT_EQ(model.lastUndo.get(), UndoKind::latest());

  PavItem gone = todo;
  gone.id = "no-such-item";
  EXPECT_FALSE(model.deleteItemSaved(gone));
  EXPECT_EQ(model.lastUndo.get(), std::nullopt);
  EXPECT_TRUE(model.deleteItemSaved(todo));
  EXPECT_EQ(model.lastReply.get(), "🗑 Deleted Call the bank");
  EXPECT_TRUE(model.entries(EntryTab::todos).empty());
}

// The popover's snooze menu takes the chat's snooze date: "1 hour" is an
// hour from now, whatever the due date, and "Tomorrow" keeps the time of
// day; none of its choices is refused for being earlier than the due date.
TEST_F(AppFixture, ThePopoversSnoozeCountsFromNowAsTheChatsDoes) {
  AppModel& model = make();
  model.start();
  // Now is Tuesday 15:00.
  ASSERT_TRUE(model.quickAddSaved("t call the bank thu 6pm"));
  ASSERT_EQ(model.entries(EntryTab::todos).size(), 1u) << model.lastReply.get().value_or("");
  const PavItem todo = std::get<PavItem>(model.entries(EntryTab::todos).at(0).value);
  ASSERT_EQ(todo.due, newYork().date(2026, 3, 12, 18, 0));

  EXPECT_TRUE(model.snoozeSaved(todo, "1h"));
  EXPECT_EQ(model.lastReply.get(), "💤 Call the bank to Today 4:00 PM");
  PavItem after = std::get<PavItem>(model.entries(EntryTab::todos).at(0).value);
  EXPECT_EQ(after.due, newYork().date(2026, 3, 10, 16, 0));
  EXPECT_TRUE(model.snoozeSaved(after, "tomorrow"));
  EXPECT_EQ(model.lastReply.get(), "💤 Call the bank to Tomorrow 4:00 PM");
  after = std::get<PavItem>(model.entries(EntryTab::todos).at(0).value);
  EXPECT_EQ(after.due, newYork().date(2026, 3, 11, 16, 0));
}

// A change the popover made whose undo row the database refused is told as
// made, without an undo to offer.
TEST_F(AppFixture, PopoverActionsWithoutAnUndoRowSaySoAndOfferNoUndo) {
  AppModel& model = make();
  model.start();
  EXPECT_TRUE(model.quickAddSaved("todo call the bank"));
  const PavItem todo = std::get<PavItem>(model.entries(EntryTab::todos).at(0).value);
  const auto database = AppStore::init(folder.appDatabase(), clock);
  refuseInserts(*database, "undo_log");

  EXPECT_TRUE(model.snoozeSaved(todo, "tomorrow"));
  EXPECT_EQ(
      model.lastReply.get()->rfind("💤 Moved “Call the bank”, but it can't be undone: disk full", 0),
      0u);
  EXPECT_EQ(model.lastUndo.get(), std::nullopt);
  EXPECT_TRUE(model.deleteItemSaved(todo));
  EXPECT_EQ(model.lastReply.get()->rfind(
                "🗑 Deleted Call the bank, but it can't be undone: disk full", 0),
            0u);
  EXPECT_EQ(model.lastUndo.get(), std::nullopt);
  EXPECT_TRUE(model.entries(EntryTab::todos).empty());
}

}  // namespace
}  // namespace pavisk::testing
