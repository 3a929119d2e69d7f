// The calendar store over a folder holding any bytes as a calendar file,
// beside a file of its own. Whatever it reads, it must answer within its
// limits, in order, and never change a file it only read; and each item it
// reads must save back as the same record, and read back so from a fresh
// store.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_support.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"

using namespace pavisk;
namespace fs = std::filesystem;

namespace {

constexpr double kJune2 = 1748822400;  // 2025-06-02 00:00 UTC

const fs::path& root() {
  static const fs::path path =
      fs::temp_directory_path() / ("quenbo-store-fuzz-" + std::to_string(::getpid()));
  return path;
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeAll(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

VdirCalendarStoreOptions options() {
  VdirCalendarStoreOptions o;
  o.root = root();
  o.timeZone = "America/New_York";
  o.now = [] { return Date::fromSecondsSince1970(kJune2); };
  o.expansionClock = [] { return 0.0; };
  o.reminderAccess = AuthorizationStatus::fullAccess;
  o.eventAccess = AuthorizationStatus::fullAccess;
  o.createDefaultAccount = false;
  o.expansionLimits.occurrencesPerSeries = 300;
  o.expansionLimits.occurrencesPerQuery = 3000;
  o.expansionLimits.stepsPerSeries = 100000;
  return o;
}

// Whether `saved` is `original` saved unchanged: only the modification
// stamp moves, and a file that told no creation time at all gets the save's.
template <typename Record>
bool savesAsItWas(Record saved, Record original) {
  saved.lastModified.reset();
  original.lastModified.reset();
  if (!original.creationDate) {
    saved.creationDate.reset();
  }
  return saved == original;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLogs();
  std::error_code ec;
  fs::remove_all(root(), ec);
  const fs::path dir = root() / "local" / "calendar";
  fs::create_directories(dir);
  writeAll(dir / "displayname", "Calendar\n");
  const std::string input(reinterpret_cast<const char*>(data), size);
  writeAll(dir / "input.ics", input);
  writeAll(dir / "own.ics",
           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:fuzz\r\nBEGIN:VEVENT\r\nUID:own\r\n"
           "DTSTART:20250603T120000Z\r\nDURATION:PT1H\r\nSUMMARY:Own\r\nEND:VEVENT\r\n"
           "END:VCALENDAR\r\n");

  std::vector<ReminderRecord> reminders;
  std::vector<EventRecord> singles;
  {
    VdirCalendarStore store(options());
    for (auto [from, days] : {std::pair{kJune2, 7}, std::pair{kJune2 - 400 * 86400.0, 800}}) {
      Date start = Date::fromSecondsSince1970(from);
      Date end = start.adding(days * 86400.0);
      std::vector<EventRecord> events = store.events(start, end, std::nullopt);
      fuzz::require(events.size() <= 3000, "a query gives no more than its limit");
      for (size_t i = 0; i < events.size(); ++i) {
        const EventRecord& e = events[i];
        fuzz::require(i == 0 || events[i - 1].startDate <= e.startDate, "events come by start");
        fuzz::require(e.startDate < end, "events start before the end");
        fuzz::require(e.endDate > start || e.startDate >= start, "events reach into the span");
      }
    }
    reminders = store.incompleteReminders(std::nullopt, std::nullopt);
    for (const ReminderRecord& r :
         store.completedReminders(std::nullopt, std::nullopt, std::nullopt)) {
      reminders.push_back(r);
    }
    for (const EventRecord& e :
         store.events(Date::distantPast(), Date::distantFuture(), std::nullopt)) {
      if (!e.hasRecurrenceRules && e.externalIdentifier != "own") {
        singles.push_back(e);
      }
    }
  }
  fuzz::require(readAll(dir / "input.ics") == input, "reading never changes a file");

  // Saved unchanged, every item reads back the same, now and after a restart.
  std::vector<ReminderRecord> savedReminders;
  std::vector<EventRecord> savedEvents;
  {
    VdirCalendarStore store(options());
    for (const ReminderRecord& r : reminders) {
      try {
        ReminderRecord saved = store.saveReminder(r);
        fuzz::require(savesAsItWas(saved, r), "a reminder saves as it was");
        savedReminders.push_back(saved);
      } catch (const CalendarStoreError&) {
      }
    }
    for (const EventRecord& e : singles) {
      try {
        EventRecord saved = store.saveEvent(e, EventSpan::thisEvent);
        fuzz::require(savesAsItWas(saved, e), "an event saves as it was");
        savedEvents.push_back(saved);
      } catch (const CalendarStoreError&) {
      }
    }
  }
  VdirCalendarStore store(options());
  for (const ReminderRecord& r : savedReminders) {
    std::optional<CalendarItem> item = store.calendarItem(r.identifier);
    fuzz::require(item && std::get<ReminderRecord>(*item) == r, "a saved reminder reads back");
  }
  for (const EventRecord& e : savedEvents) {
    std::optional<CalendarItem> item = store.calendarItem(e.identifier);
    fuzz::require(item && std::get<EventRecord>(*item) == e, "a saved event reads back");
  }
  return 0;
}
