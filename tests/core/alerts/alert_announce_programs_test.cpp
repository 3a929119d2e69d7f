// Announcements of what the other programs of the calendar folder add: the
// real calendar store over a folder that khal and todoman write to, the
// change tracker over a real database file, and the alert service.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/alerts/alert_service.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/alert_settings.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/change_tracker.hpp"
#include "core/sync/event_kit_store.hpp"
#include "fakes/manual_clock.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/calendar_programs.hpp"
#include "support/dates.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;
using testing::newYork;
using testing::nyTime;

class AlertAnnounceProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(programs.missing(), "");
    programs.configureTodos((calendars / "*" / "*").string(), "Todos");
    programs.configureCalendar(calendars / vdir->defaultCalendarForNewEvents()->identifier);
    items.ensureLists();
    AlertSettings settings = AlertSettings::load(*store);
    settings.announce = AnnounceMode::instant;
    settings.save(*store);
    service
        .setSender([this](const std::string& text, const std::optional<std::string>&) {
          std::lock_guard lock(mutex);
          sent.push_back(text);
        })
        .get();
    // The first look only learns what is there.
    ASSERT_TRUE(tracker.sync().empty());
  }
  void TearDown() override {
    // Queued work of the engine runs before its collaborators go.
    engine.reset();
  }

  // What the service announces of one alert sync's changes.
  std::vector<std::string> announced() {
    service.announce(tracker.sync()).get();
    std::lock_guard lock(mutex);
    return std::exchange(sent, {});
  }

  testing::TempFolder home;
  testing::CalendarPrograms programs{home.path()};
  fs::path calendars = home.path() / "calendars";
  testing::ManualClock clock{nyTime(2026, 3, 10, 9, 0)};
  std::shared_ptr<VdirCalendarStore> vdir = std::make_shared<VdirCalendarStore>(
      testing::folderStoreOptions(calendars, [this] { return clock.now(); }));
  EventKitStore items{vdir, SourceConfig{}, newYork()};
  std::unique_ptr<AppStore> store = AppStore::init(home.path() / "pavisk.sqlite", clock);
  RuleClassifier classifier{newYork()};
  RuleImageInterpreter images{newYork()};
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(
      *store, items, classifier, nullptr, nullptr, nullptr, images, nullptr, EngineOptions{},
      ConversationChannel::phone, clock, newYork());
  ChangeTracker tracker{*store, items, clock, [] { return true; }, newYork(), 30};
  AlertService service{*store, items, *engine, clock, newYork()};
  std::mutex mutex;
  std::vector<std::string> sent;
};

TEST_F(AlertAnnounceProgramsTest, AnEventAddedWithKhalIsAnnounced) {
  // khal writes no creation time into the file.
  programs.run(programs.khal(), {"new", "-a", "home", "2026-03-11 15:00", "16:00", "Dentist"});
  const std::vector<std::string> texts = announced();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].starts_with("\U0001F195 Added elsewhere: Dentist \u00B7 Tomorrow 3:00 PM"))
      << texts[0];
  // Announced once: the next sync finds nothing new.
  EXPECT_TRUE(announced().empty());
}

// An event khal made long ago that the tracker meets only now (synced in
// late, or coming into its window) is no news: khal's file has no CREATED
// line, but its stamp tells when it was made.
TEST_F(AlertAnnounceProgramsTest, AnOldEventInKhalsFormMetOnlyNowIsNotAnnounced) {
  const fs::path folder = calendars / vdir->defaultCalendarForNewEvents()->identifier;
  std::ofstream(folder / "OLDKHALEVENT.ics")
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
         "PRODID:-//PIMUTILS.ORG//NONSGML khal / icalendar //EN\r\nBEGIN:VEVENT\r\n"
         "SUMMARY:Book club\r\n"
         "DTSTART;TZID=America/New_York;VALUE=DATE-TIME:20260312T190000\r\n"
         "DTEND;TZID=America/New_York;VALUE=DATE-TIME:20260312T200000\r\n"
         "DTSTAMP;VALUE=DATE-TIME:20260101T120000Z\r\nUID:OLDKHALEVENT\r\n"
         "END:VEVENT\r\nEND:VCALENDAR\r\n";
  EXPECT_TRUE(announced().empty());
}

TEST_F(AlertAnnounceProgramsTest, ATodoAddedWithTodomanIsAnnounced) {
  programs.run(programs.todo(), {"new", "--list", "Todos", "Buy stamps"});
  const std::vector<std::string> texts = announced();
  ASSERT_EQ(texts.size(), 1u);
  // todoman gives a new todo a due date of its own, from the real clock.
  EXPECT_TRUE(texts[0].starts_with("\U0001F195 Added elsewhere: Buy stamps")) << texts[0];
  EXPECT_TRUE(texts[0].ends_with(" (Todos)")) << texts[0];
}

}  // namespace
}  // namespace pavisk
