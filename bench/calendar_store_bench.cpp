// The calendar store over 10,000 items: 5,000 reminders and 5,000 events, a
// quarter of the events repeating weekly. Measures the cold load of the
// folder, the open-reminders query with a due bound, and the events of a
// 30-day range.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/calendar/vdir_calendar_store.hpp"

namespace {

using namespace pavisk;
namespace fs = std::filesystem;

constexpr double kStart = 1748750400;  // 2025-06-01 00:00 New York

VdirCalendarStoreOptions optionsFor(const fs::path& root) {
  VdirCalendarStoreOptions o;
  o.root = root;
  o.timeZone = "America/New_York";
  o.reminderAccess = AuthorizationStatus::fullAccess;
  o.eventAccess = AuthorizationStatus::fullAccess;
  return o;
}

// The folder is made once per process through the store itself.
const fs::path& folder() {
  static const fs::path root = [] {
    fs::path p =
        fs::temp_directory_path() / ("quenbo-calendar-bench-" + std::to_string(::getpid()));
    fs::remove_all(p);
    VdirCalendarStore store(optionsFor(p));
    CalendarInfo list;
    list.title = "Reminders";
    list.sourceIdentifier = "local";
    list.entityType = EntityType::reminder;
    list = store.saveCalendar(list);
    std::string calendar = store.defaultCalendarForNewEvents()->identifier;
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> day(0, 364);
    std::uniform_int_distribution<int> hour(7, 20);
    for (int i = 0; i < 5000; ++i) {
      ReminderRecord r;
      r.title = "Reminder " + std::to_string(i);
      r.calendarIdentifier = list.identifier;
      r.completed = i % 5 == 0;
      if (i % 3 != 0) {
        r.dueDateComponents = DueDateComponents{2025, 1 + i % 12,   1 + i % 28,        hour(rng),
                                                0,    std::nullopt, "America/New_York"};
      }
      store.saveReminder(r);
    }
    for (int i = 0; i < 5000; ++i) {
      EventRecord e;
      e.title = "Event " + std::to_string(i);
      e.calendarIdentifier = calendar;
      e.startDate = Date::fromSecondsSince1970(kStart - 180 * 86400.0 + day(rng) * 86400.0 +
                                               hour(rng) * 3600.0);
      e.endDate = e.startDate.adding(3600);
      if (i % 4 == 0) {
        e.recurrenceRules = {"FREQ=WEEKLY"};
      }
      store.saveEvent(e, EventSpan::thisEvent);
    }
    return p;
  }();
  // Removed when the program ends.
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(root, ec);
    }
  } cleanup;
  return root;
}

void BM_ColdLoad(benchmark::State& state) {
  const fs::path& root = folder();
  for (auto _ : state) {
    VdirCalendarStore store(optionsFor(root));
    benchmark::DoNotOptimize(store.sources());
  }
}
BENCHMARK(BM_ColdLoad)->Unit(benchmark::kMillisecond);

void BM_IncompleteReminders(benchmark::State& state) {
  VdirCalendarStore store(optionsFor(folder()));
  for (auto _ : state) {
    auto open = store.incompleteReminders(Date::fromSecondsSince1970(kStart), std::nullopt);
    benchmark::DoNotOptimize(open);
  }
}
BENCHMARK(BM_IncompleteReminders)->Unit(benchmark::kMillisecond);

void BM_EventsIn30Days(benchmark::State& state) {
  VdirCalendarStore store(optionsFor(folder()));
  for (auto _ : state) {
    auto events = store.events(Date::fromSecondsSince1970(kStart),
                               Date::fromSecondsSince1970(kStart + 30 * 86400.0), std::nullopt);
    benchmark::DoNotOptimize(events);
  }
}
BENCHMARK(BM_EventsIn30Days)->Unit(benchmark::kMillisecond);

}  // namespace
