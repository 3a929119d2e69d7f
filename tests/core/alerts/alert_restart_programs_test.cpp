// The alert position across a stop and a start: the real alert service over
// a real database file and a calendar folder that todoman writes to while
// the program is stopped. Every tick stores the position, so a start goes on
// from the last tick before the stop: what fell due before that tick was
// passed over, even an item written there only while the program was
// stopped, and what fell due after it is sent as late.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/alerts/alert_service.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/event_kit_store.hpp"
#include "fakes/manual_clock.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/calendar_programs.hpp"
#include "support/date.hpp"
#include "support/dates.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;
using testing::newYork;
using testing::nyTime;

// One run of the program's alert side, from its start to its stop: the
// calendar store read afresh from the folder, the app database file opened
// again, the phone engine and the alert service with a recording sender.
struct AlertProgramRun {
  AlertProgramRun(const fs::path& calendars, const fs::path& database, Clock& clock)
      : vdir(std::make_shared<VdirCalendarStore>(
            testing::folderStoreOptions(calendars, [&clock] { return clock.now(); }))),
        items(vdir, SourceConfig{}, newYork()),
        store(AppStore::init(database, clock)),
        classifier(newYork()),
        images(newYork()),
        engine(std::make_unique<Engine>(*store, items, classifier, nullptr, nullptr, nullptr,
                                        images, nullptr, EngineOptions{},
                                        ConversationChannel::phone, clock, newYork())),
        service(std::make_unique<AlertService>(*store, items, *engine, clock, newYork())) {
    items.ensureLists();
    service
        ->setSender([this](const std::string& text, const std::optional<std::string>&) {
          std::lock_guard lock(mutex);
          sent.push_back(text);
        })
        .get();
  }
  ~AlertProgramRun() {
    // The service's queued work runs before the engine goes, and the
    // engine's before its collaborators.
    service.reset();
    engine.reset();
  }
  AlertProgramRun(const AlertProgramRun&) = delete;
  AlertProgramRun& operator=(const AlertProgramRun&) = delete;

  // An alert sync without changes, as the application runs it.
  int sync() {
    service->rebuild().get();
    return service->tick().get();
  }
  std::vector<std::string> takeSent() {
    std::lock_guard lock(mutex);
    return std::exchange(sent, {});
  }

  std::shared_ptr<VdirCalendarStore> vdir;
  EventKitStore items;
  std::unique_ptr<AppStore> store;
  RuleClassifier classifier;
  RuleImageInterpreter images;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<AlertService> service;
  std::mutex mutex;
  std::vector<std::string> sent;
};

class AlertRestartProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(programs.missing(), "");
    programs.configureTodos((calendars / "*" / "*").string(), "Todos");
  }

  std::unique_ptr<AlertProgramRun> start() {
    return std::make_unique<AlertProgramRun>(calendars, home.path() / "pavisk.sqlite", clock);
  }
  // A todo in the list "Todos", as todoman writes it, due at `due` (New
  // York time, "2026-03-10 09:20").
  void todoDue(const std::string& title, const std::string& due) {
    programs.run(programs.todo(), {"new", "--list", "Todos", "--due", due, title});
  }
  // The stored position, as the settings row holds it.
  static std::optional<std::string> storedCursor(AlertProgramRun& run) {
    return run.store->setting("alert_cursor");
  }
  static std::string cursorText(Date date) { return shortestDecimal(date.secondsSince1970()); }

  testing::TempFolder home;
  testing::CalendarPrograms programs{home.path()};
  fs::path calendars = home.path() / "calendars";
  testing::ManualClock clock{nyTime(2026, 3, 10, 9, 0)};
};

TEST_F(AlertRestartProgramsTest, EveryTickStoresThePositionAndAStartGoesOnFromTheLastOne) {
  auto run = start();
  // The first tick ever sets the position; the ticks after it, with no
  // alert planned, move the stored row each time.
  EXPECT_EQ(run->sync(), 0);
  EXPECT_EQ(storedCursor(*run), cursorText(clock.now()));
  for (int minute : {10, 20, 30}) {
    clock.set(nyTime(2026, 3, 10, 9, minute));
    EXPECT_EQ(run->service->tick().get(), 0);
    EXPECT_EQ(storedCursor(*run), cursorText(clock.now())) << "9:" << minute;
  }
  EXPECT_TRUE(run->takeSent().empty());
  // Stopped after the tick at 9:30.
  run.reset();

  // While it is stopped, another program writes two todos: one due before
  // the last tick, one due after it.
  todoDue("Water plants", "2026-03-10 09:20");
  todoDue("Call plumber", "2026-03-10 09:40");
  clock.set(nyTime(2026, 3, 10, 9, 50));

  run = start();
  EXPECT_EQ(run->sync(), 1);
  // The todo due at 9:40 fell due after the last tick and goes out, ten
  // minutes late; the one due at 9:20 lies before the stored position and
  // is passed over.
  EXPECT_EQ(run->takeSent(),
            std::vector<std::string>{"\u23F0 Call plumber \u00B7 due 9:40 AM (late)"});
  EXPECT_EQ(storedCursor(*run), cursorText(clock.now()));
  clock.advance(20);
  EXPECT_EQ(run->service->tick().get(), 0);
  EXPECT_TRUE(run->takeSent().empty());
  EXPECT_EQ(storedCursor(*run), cursorText(clock.now()));
}

}  // namespace
}  // namespace pavisk
