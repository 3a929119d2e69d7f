// The commands and questions, and the dashboard's item lists and search,
// read the item store's shared lists, which may hold events of a wider span
// than the range asked for and are patched item by item after a change.
// Over a real calendar folder, the engine's replies and the numbered lists
// it remembers are those of an engine whose store hands out exact copies of
// each reading (the range's events, the reminders due before a bound as the
// calendar store selects them), before and after changes, and so are the
// dashboard's answers; a list handed out before a command is the same list
// after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/server/dashboard_api.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/event_kit_store.hpp"
#include "fakes/copying_item_store.hpp"
#include "fakes/manual_clock.hpp"
#include "support/captures.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/folder_engine.hpp"
#include "support/idle_dashboard_hooks.hpp"
#include "support/messages_channel.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::calendarWith;
using testing::capture;
using testing::dateAt;
using testing::newYork;
using testing::nyTime;
using testing::writeText;

// What a text gives: the reply and the numbered list remembered after it.
struct SharedListsOutcome {
  std::string reply;
  std::vector<ListEntry> rows;
  bool operator==(const SharedListsOutcome&) const = default;
};

void PrintTo(const SharedListsOutcome& outcome, std::ostream* out) {
  *out << outcome.reply << "\n";
  for (const ListEntry& row : outcome.rows)
    *out << "  " << row.n << " " << row.itemID << " " << row.kind << "\n";
}

class EngineSharedLists : public ::testing::Test {
 protected:
  EngineSharedLists() {
    reminders = items.reminderList(ItemKind::reminder).identifier;
    todos = items.reminderList(ItemKind::todo).identifier;
    calendar = items.eventCalendar().identifier;
  }

  // The engine over the folder's own store, and one over a store that
  // reads the same folder and hands out copies.
  SharedListsOutcome answer(Engine& engine, AppStore& store, const std::string& text) {
    SharedListsOutcome out;
    out.reply = engine.handle(text, std::nullopt, std::nullopt, /*paged=*/true).text;
    for (std::int64_t n = 1;; ++n) {
      const auto row = store.listEntry(n, clock.now(), Engine::listLifetime,
                                       ConversationChannel::phone);
      if (!row)
        break;
      out.rows.push_back(*row);
    }
    return out;
  }

  void expectSameAnswers(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(text);
      const ItemStore::SharedItems openBefore = items.sharedOpenReminders();
      const std::vector<PavItem> openCopy = *openBefore;
      const ItemStore::SharedItems weekBefore =
          items.sharedEvents(nyTime(2026, 3, 10), nyTime(2026, 3, 17));
      const std::vector<PavItem> weekCopy = *weekBefore;

      const SharedListsOutcome shared = answer(phone.engine(), phone.store(), text);
      const SharedListsOutcome copied = answer(copyingEngine, *copyingStore, text);
      EXPECT_EQ(shared, copied);
      EXPECT_FALSE(shared.reply.empty());
      EXPECT_EQ(*openBefore, openCopy);
      EXPECT_EQ(*weekBefore, weekCopy);
    }
  }

  void write(const std::string& collection, const std::string& uid, const std::string& body) {
    writeText(folder.calendars() / collection / (uid + ".ics"), calendarWith(body));
  }
  void todo(const std::string& collection, const std::string& uid, const std::string& title,
            const std::string& due, const std::string& extra = "") {
    write(collection, uid,
          "BEGIN:VTODO\r\nUID:" + uid + "\r\nSUMMARY:" + title + "\r\n" +
              (due.empty() ? std::string() : due + "\r\n") + extra +
              "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\n");
  }
  void event(const std::string& uid, const std::string& title, const std::string& start,
             const std::string& end, const std::string& extra = "") {
    write(calendar, uid,
          "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + title + "\r\nDTSTART" + start +
              "\r\nDTEND" + end + "\r\n" + extra + "END:VEVENT\r\n");
  }

  // Items around the bounds the lists read by: today, tomorrow, the week,
  // the kept span of events (from two days back) and beyond it; ties of
  // time and title; an all-day due date; a tagged one and an undated one.
  void fill() {
    todo(reminders, "r-late", "Pay the garden bill", "DUE:20260309T150000Z");
    todo(reminders, "r-early", "Call the bank", "DUE:20260310T130000Z");
    todo(reminders, "r-later", "Water the garden", "DUE:20260310T220000Z");
    todo(reminders, "r-tie", "Water the garden", "DUE:20260310T220000Z");
    todo(reminders, "r-midnight", "Feed the cat", "DUE:20260311T040000Z");
    todo(reminders, "r-tomorrow", "Buy seeds", "DUE:20260311T160000Z");
    todo(todos, "t-allday", "Garden plan", "DUE;VALUE=DATE:20260310",
         "DESCRIPTION:#garden beds\r\n");
    todo(todos, "t-week", "Order soil", "DUE:20260316T140000Z");
    todo(todos, "t-next-week", "Mow the lawn", "DUE:20260318T140000Z");
    todo(todos, "t-someday", "Garden shed", "", "DESCRIPTION:#garden\r\n");
    todo(todos, "t-old", "Old garden todo", "DUE:20260201T140000Z");
    event("e-before", "Garden club", ":20260308T150000Z", ":20260308T160000Z");
    event("e-yesterday", "Late dinner", ":20260310T010000Z", ":20260310T060000Z");
    event("e-allday", "Holiday", ";VALUE=DATE:20260310", ";VALUE=DATE:20260311");
    event("e-standup", "Standup", ":20260310T140000Z", ":20260310T143000Z");
    event("e-tie", "Standup", ":20260310T140000Z", ":20260310T143000Z");
    event("e-overnight", "Night shift", ":20260311T020000Z", ":20260311T070000Z");
    event("e-midnight", "Midnight mark", ":20260311T040000Z", ":20260311T040000Z");
    event("e-friday", "Garden fair", ":20260313T150000Z", ":20260313T170000Z");
    event("e-daily", "Daily check", ":20260309T150000Z", ":20260309T151500Z",
          "RRULE:FREQ=DAILY;COUNT=10\r\n");
    event("e-far", "Garden tour", ":20260425T150000Z", ":20260425T170000Z");
  }

  testing::TempFolder home;
  testing::DataFolder folder{home.path()};
  testing::ManualClock clock{nyTime(2026, 3, 10, 12, 0)};
  testing::FolderEngine phone{folder, clock, newYork()};
  EventKitStore& items = phone.items();
  EventKitStore copiedItems{phone.calendars(), items.config(), newYork()};
  testing::CopyingItemStore copying{copiedItems};
  std::unique_ptr<AppStore> copyingStore = AppStore::inMemory(clock);
  RuleClassifier classifier{newYork()};
  RuleImageInterpreter images{newYork()};
  Engine copyingEngine{*copyingStore, copying, classifier, nullptr, nullptr, nullptr, images,
                       nullptr, EngineOptions{}, ConversationChannel::phone, clock, newYork()};
  std::string reminders;
  std::string todos;
  std::string calendar;
};

const std::vector<std::string>& sharedListsTexts() {
  static const std::vector<std::string> texts = {
      "today",
      "cal tomorrow",
      "cal fri",
      "cal sun",
      "week",
      "todos",
      "overdue",
      "#garden",
      "find garden",
      "what's on tomorrow?",
      "do I have meetings today?",
      "what's overdue?",
      "what do I have this week?",
      "when is my next event?",
      "any todos left?",
      "how am i doing?",
      "anything about garden?",
      "what's on this weekend?",
      // Names several items: the reply lists them in the order read.
      "@quenbo mark garden as done",
  };
  return texts;
}

TEST_F(EngineSharedLists, RepliesAndListsAreThoseOfExactCopies) {
  fill();
  expectSameAnswers(sharedListsTexts());
}

TEST_F(EngineSharedLists, RepliesAndListsAreThoseOfExactCopiesAfterChanges) {
  fill();
  // The kept lists are read, then patched item by item after each change.
  expectSameAnswers({"today", "week"});
  items.create(capture(ItemKind::todo, "Rake the garden", dateAt(nyTime(2026, 3, 10, 18))));
  items.create(capture(ItemKind::event, "Garden talk",
                       dateAt(nyTime(2026, 3, 10, 19), true, nyTime(2026, 3, 10, 20))));
  phone.engine().handle("today", std::nullopt, std::nullopt, true);
  phone.engine().handle("done 2", std::nullopt, std::nullopt, true);
  // Another program moves one reminder and removes an event.
  todo(reminders, "r-tomorrow", "Buy seeds", "DUE:20260310T150000Z");
  std::filesystem::remove(folder.calendars() / calendar / "e-standup.ics");
  expectSameAnswers(sharedListsTexts());
  // A day later the same kept lists answer for another today.
  clock.set(nyTime(2026, 3, 11, 8, 0));
  expectSameAnswers(sharedListsTexts());
}

TEST_F(EngineSharedLists, AListBuiltWhileAnotherThreadChangesTheItemsIsWhole) {
  fill();
  const ItemStore::SharedItems open = items.sharedOpenReminders();
  const auto soil = std::find_if(open->begin(), open->end(),
                                 [](const PavItem& item) { return item.title == "Order soil"; });
  ASSERT_NE(soil, open->end());
  const std::string renamed = soil->id;
  const std::string first = answer(phone.engine(), phone.store(), "todos").reply;
  const auto lineCount = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
  };
  constexpr int kRounds = 20;
  // Another thread of the program changes the store while the lists are
  // built: each list is one reading, before or after a change, never a mix
  // or a list that changed under it.
  std::thread writer([&] {
    for (int round = 0; round < kRounds; ++round)
      items.rename(renamed, "Order soil " + std::to_string(round));
  });
  for (int round = 0; round < kRounds; ++round) {
    const SharedListsOutcome listed = answer(phone.engine(), phone.store(), "todos");
    EXPECT_EQ(lineCount(listed.reply), lineCount(first));
    EXPECT_NE(listed.reply.find("Order soil"), std::string::npos);
    EXPECT_EQ(listed.rows.size(), 5u);
  }
  writer.join();
  EXPECT_NE(answer(phone.engine(), phone.store(), "todos").reply.find("Order soil 19"),
            std::string::npos);
}

TEST_F(EngineSharedLists, DashboardListsAreThoseOfExactCopies) {
  fill();
  const auto dashboardOver = [&](ItemStore& store) {
    DashboardAPI::Hooks hooks = testing::idleDashboardHooks();
    hooks.completed = [&store](Date since) { return store.completedReminders(since, 200); };
    return std::make_unique<DashboardAPI>(phone.store(), store, phone.engine(), hooks, clock,
                                          home.path() / "health.json", newYork());
  };
  const std::unique_ptr<DashboardAPI> shared = dashboardOver(items);
  const std::unique_ptr<DashboardAPI> copied = dashboardOver(copying);
  // One done, for the list with completed items.
  const ItemStore::SharedItems open = items.sharedOpenReminders();
  for (const PavItem& item : *open) {
    if (item.title == "Feed the cat")
      items.setCompleted(item.id, true);
  }
  // Each request, and a word its answer holds.
  struct DashboardListRequest {
    std::string path;
    DashboardAPI::Query query;
    std::string holds;
  };
  const std::vector<DashboardListRequest> requests = {
      {"/api/items", {}, "Night shift"},
      {"/api/items", {{"completed", "1"}}, "Feed the cat"},
      {"/api/items",
       {{"kind", "event"}, {"from", "2026-03-11T04:00:00Z"}, {"to", "2026-03-12T04:00:00Z"}},
       "Midnight mark"},
      {"/api/items", {{"kind", "todo"}}, "Garden shed"},
      {"/api/search", {{"q", "garden"}}, "Pay the garden bill"},
      {"/api/tags", {}, "garden"},
  };
  for (const DashboardListRequest& request : requests) {
    SCOPED_TRACE(request.path + " " + request.holds);
    const DashboardAPI::Response answer = shared->handle("GET", request.path, request.query, "");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, copied->handle("GET", request.path, request.query, "").body);
    EXPECT_NE(answer.body.find(request.holds), std::string::npos) << answer.body;
  }
}

}  // namespace
}  // namespace pavisk
