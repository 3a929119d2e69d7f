#include <fstream>

#include "core/store/app_store.hpp"
#include "support/app_fixture.hpp"

namespace pavisk::testing {
namespace {

TEST_F(AppFixture, ARefreshThatFinishesAfterANewerOneIsDropped) {
  AppModel& model = make();
  model.start();
  model.quickAdd("todo first");
  ASSERT_EQ(model.openItems->size(), 1u);
  const auto addTodo = [&](const std::string& text) {
    model.appEngine()
        .queue()
        .submit([&] { return model.appEngine().handle(text, std::nullopt, std::nullopt, false); })
        .get();
  };
  // Added since the lists the model shows: the next refresh reads.
  addTodo("todo second");

  // The first refresh reads, then is held; meanwhile a todo is added and a
  // second refresh runs to the end. When the first one finishes, its lists
  // are older than what is shown.
  calendarStore->holdNextRead();
  loop.post([&] {
    addTodo("todo third");
    model.refresh();
    calendarStore->open();
  });
  const auto before = model.refreshesStarted();
  model.refresh();
  EXPECT_EQ(model.refreshesStarted(), before + 2);
  EXPECT_EQ(model.refreshesApplied(), before + 2);
  EXPECT_EQ(model.openItems->size(), 3u);
}

TEST_F(AppFixture, ABurstOfNoticesGivesOneRefreshAndOneUnscopedBroadcast) {
  AppModel& model = make();
  model.startServer();
  const auto before = model.refreshesStarted();
  model.scheduleRefresh(LiveScope::items);
  model.scheduleRefresh(std::nullopt);
  model.scheduleRefresh(LiveScope::items);
  // Each notice restarted the one-second wait.
  clock.awaitWaiters(3);
  clock.advance(AppModel::kDebounce);
  loop.runUntil([&] { return journal.count("broadcast all") == 1; });
  loop.runPending();
  EXPECT_EQ(model.refreshesStarted(), before + 1);
  EXPECT_EQ(journal.count("broadcast items"), 0);
}

TEST_F(AppFixture, TheHealthLoopNotifiesOncePerNewFile) {
  AppModel& model = make();
  model.startServer();
  model.healthPass();
  EXPECT_EQ(journal.count("broadcast health"), 0);
  std::ofstream(folder.root / "quenbo-health.json") << R"({"steps": 1200})";
  model.healthPass();
  model.healthPass();
  EXPECT_EQ(journal.count("broadcast health"), 1);
}

TEST_F(AppFixture, RefreshSortsItemsIntoTheirLists) {
  AppModel& model = make();
  model.start();
  model.quickAdd("todo pay rent yesterday");
  model.quickAdd("todo call mum today at 11pm");
  model.quickAdd("todo someday tidy the garage");
  model.quickAdd("task write report");
  model.refresh();
  ASSERT_EQ(model.overdue->size(), 1u);
  EXPECT_EQ(model.overdue->front().title, "Pay rent");
  ASSERT_EQ(model.dueToday->size(), 1u);
  ASSERT_EQ(model.undated->size(), 2u);
  EXPECT_EQ(model.undated->back().kind, ItemKind::task);
  EXPECT_EQ(model.label(), "2");
}

}  // namespace
}  // namespace pavisk::testing
