// The calendar store over 10,000 items: 5,000 reminders and 5,000 events, a
// quarter of the events repeating weekly. Measures the cold load of the
// folder, its warm load (with the index file an earlier start wrote, nothing
// changed since), both with the store's destruction, the open alone with and
// without the index file, the open-reminders query with a due bound, and the
// events of a 30-day range, and the index file's write after one change
// (its parts, and the whole with and without syncs).
// Then the largest and most hostile files (support/
// hostile_calendars.hpp), each in a folder of its own and all together: the
// events of one week, which should take no more than 50 ms.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "platform/calendar/atomic_file.hpp"
#include "platform/calendar/calendar_settings.hpp"
#include "platform/calendar/ics_time.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "platform/calendar/vdir_index.hpp"
#include "platform/calendar/vdir_index_file.hpp"
#include "support/hostile_calendars.hpp"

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

// A folder this benchmark made before, named by QUENBO_BENCH_FOLDER, is
// used as it is (and kept); otherwise the folder is made once per process
// through the store itself.
const char* keptFolder() {
  const char* kept = std::getenv("QUENBO_BENCH_FOLDER");
  return kept != nullptr && *kept != '\0' ? kept : nullptr;
}

void makeFolder(const fs::path& p) {
  fs::remove_all(p);
  {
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
  }
  // As a folder written an hour ago: files changed in the last seconds are
  // read on every start.
  for (const auto& entry : fs::recursive_directory_iterator(p)) {
    if (entry.is_regular_file()) {
      fs::last_write_time(entry.path(), entry.last_write_time() - std::chrono::hours(1));
    }
  }
}

const fs::path& folder() {
  static const fs::path root = [] {
    if (const char* kept = keptFolder()) {
      if (!fs::exists(kept)) {
        makeFolder(kept);
      }
      return fs::path(kept);
    }
    fs::path p =
        fs::temp_directory_path() / ("quenbo-calendar-bench-" + std::to_string(::getpid()));
    makeFolder(p);
    return p;
  }();
  // Removed when the program ends, unless kept.
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      if (keptFolder() == nullptr) {
        fs::remove_all(root, ec);
      }
      fs::remove(root.string() + ".index", ec);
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

// The start of the program: the index file the last start wrote, and no file
// changed since.
void BM_WarmLoad(benchmark::State& state) {
  const fs::path& root = folder();
  VdirCalendarStoreOptions options = optionsFor(root);
  options.indexFile = root.string() + ".index";
  VdirCalendarStore(options).sources();  // writes the index file
  for (auto _ : state) {
    VdirCalendarStore store(options);
    benchmark::DoNotOptimize(store.sources());
  }
}
BENCHMARK(BM_WarmLoad)->Unit(benchmark::kMillisecond);

// The store's open alone, as at the program's start, with the index file
// (argument 1) or without one (0): the time until the store answers, not
// counting the store's destruction, which the loads above include.
void BM_Open(benchmark::State& state) {
  const fs::path& root = folder();
  VdirCalendarStoreOptions options = optionsFor(root);
  const bool withIndex = state.range(0) != 0;
  if (withIndex) {
    options.indexFile = root.string() + ".index";
    VdirCalendarStore(options).sources();  // writes the index file
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto store = std::make_unique<VdirCalendarStore>(options);
    benchmark::DoNotOptimize(store->sources());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    store.reset();
  }
  state.SetLabel(withIndex ? "with the index file" : "without an index file");
}
BENCHMARK(BM_Open)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// Writing the index file after one file changed, in its two parts: what is
// done with the store's lock held (the changed file read again and encoded,
// and every file's part collected) and what is done without it (the parts
// joined into the file's bytes, with their checksum).
struct IndexOverFolder {
  IndexOverFolder() : settings(folder()), index(folder(), ics::zoneNamed("America/New_York")) {
    settings.load();
    index.keepRecords();
    index.scan(settings, [](const std::string&) {});
    for (const auto& [id, entry] : index.items()) {
      rel = entry.file;
      changed = folder() / rel;
      break;
    }
    written = fs::last_write_time(changed);
  }
  ~IndexOverFolder() { fs::last_write_time(changed, written); }
  // The changed file, as another program would leave it (its time moves
  // back and forth by a second).
  void touch() {
    moved = !moved;
    fs::last_write_time(changed, written + std::chrono::seconds(moved ? 1 : 0));
  }
  calendar_detail::CalendarSettings settings;
  calendar_detail::VdirIndex index;
  std::string rel;
  fs::path changed;
  fs::file_time_type written;
  bool moved = false;
};

void BM_IndexWriteUnderLock(benchmark::State& state) {
  IndexOverFolder over;
  for (auto _ : state) {
    state.PauseTiming();
    over.touch();
    state.ResumeTiming();
    over.index.refreshFile(over.rel);
    benchmark::DoNotOptimize(over.index.records());
  }
}
BENCHMARK(BM_IndexWriteUnderLock)->Unit(benchmark::kMillisecond);

void BM_IndexWriteWithoutLock(benchmark::State& state) {
  IndexOverFolder over;
  std::vector<calendar_detail::IndexFileRecord> records = over.index.records();
  const calendar_detail::IndexFileKey key{folder().string(), "America/New_York"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(calendar_detail::indexFileBytes(key, records));
  }
  state.counters["files"] = static_cast<double>(records.size());
}
BENCHMARK(BM_IndexWriteWithoutLock)->Unit(benchmark::kMillisecond);

// One change, then the whole index file written as the store writes it: the
// changed file read again, the records collected, joined and written to a
// temporary file renamed into place, without syncs as the store writes it
// (argument 0) or synced (1).
void BM_IndexFileAfterChange(benchmark::State& state) {
  const auto sync = state.range(0) != 0 ? calendar_detail::WriteSync::durable
                                        : calendar_detail::WriteSync::none;
  IndexOverFolder over;
  const calendar_detail::IndexFileKey key{folder().string(), "America/New_York"};
  const fs::path target = folder().string() + ".bench-index";
  size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    over.touch();
    state.ResumeTiming();
    over.index.refreshFile(over.rel);
    std::string bytes = calendar_detail::indexFileBytes(key, over.index.records());
    size = bytes.size();
    calendar_detail::writeFileAtomically(target, bytes, 0600, sync);
  }
  std::error_code ec;
  fs::remove(target, ec);
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_IndexFileAfterChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IncompleteReminders(benchmark::State& state) {
  VdirCalendarStore store(optionsFor(folder()));
  for (auto _ : state) {
    auto open = store.incompleteReminders(Date::fromSecondsSince1970(kStart), std::nullopt);
    benchmark::DoNotOptimize(open);
  }
}
BENCHMARK(BM_IncompleteReminders)->Unit(benchmark::kMillisecond);

// One reminder saved (untimed), then the open reminders due before a bound,
// as the first bounded read after a change finds the store.
void BM_DueBoundAfterChange(benchmark::State& state) {
  VdirCalendarStore store(optionsFor(folder()));
  const std::vector<ReminderRecord> open = store.incompleteReminders(std::nullopt, std::nullopt);
  ReminderRecord changed = open.at(open.size() / 2);
  const std::string title = changed.title;
  int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    changed.title = title + " " + std::to_string(round++ % 2);
    changed = store.saveReminder(changed);
    state.ResumeTiming();
    auto due = store.incompleteReminders(Date::fromSecondsSince1970(kStart), std::nullopt);
    benchmark::DoNotOptimize(due);
  }
  changed.title = title;
  store.saveReminder(changed);
}
BENCHMARK(BM_DueBoundAfterChange)->Unit(benchmark::kMillisecond);

void BM_EventsIn30Days(benchmark::State& state) {
  VdirCalendarStore store(optionsFor(folder()));
  for (auto _ : state) {
    auto events = store.events(Date::fromSecondsSince1970(kStart),
                               Date::fromSecondsSince1970(kStart + 30 * 86400.0), std::nullopt);
    benchmark::DoNotOptimize(events);
  }
}
BENCHMARK(BM_EventsIn30Days)->Unit(benchmark::kMillisecond);

// One event saved (untimed), then the events of a 30-day range, as the first
// such query after a change finds the store.
void BM_EventsAfterChange(benchmark::State& state) {
  VdirCalendarStore store(optionsFor(folder()));
  const Date from = Date::fromSecondsSince1970(kStart);
  const Date to = Date::fromSecondsSince1970(kStart + 30 * 86400.0);
  std::vector<EventRecord> events = store.events(from, to, std::nullopt);
  EventRecord changed;
  for (const EventRecord& e : events) {
    if (e.recurrenceRules.empty()) {
      changed = e;
      break;
    }
  }
  const std::string title = changed.title;
  int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    changed.title = title + " " + std::to_string(round++ % 2);
    changed = store.saveEvent(changed, EventSpan::thisEvent);
    state.ResumeTiming();
    events = store.events(from, to, std::nullopt);
    benchmark::DoNotOptimize(events);
  }
  changed.title = title;
  store.saveEvent(changed, EventSpan::thisEvent);
}
BENCHMARK(BM_EventsAfterChange)->Unit(benchmark::kMillisecond);

// ---- hostile files ------------------------------------------------------------

constexpr double kHostileWeek = 1748836800;  // 2025-06-02 00:00 New York

struct HostileFile {
  const char* name;
  std::string (*make)();
};

const HostileFile kHostileFiles[] = {
    {"secondly", [] { return testing::repeatedEvents("s", "FREQ=SECONDLY", 1); }},
    {"fifty-secondly", [] { return testing::repeatedEvents("f", "FREQ=SECONDLY", 50); }},
    {"never",
     [] { return testing::repeatedEvents("n", "FREQ=MINUTELY;BYMONTHDAY=30;BYMONTH=2", 1); }},
    {"rules",
     [] {
       std::string body;
       int i = 0;
       for (const std::string& rule : testing::hostileRules()) {
         body += testing::hostileEvent("r-" + std::to_string(i++), rule);
       }
       return testing::hostileCalendar(body);
     }},
    {"deep", [] { return testing::deeplyNested(400000); }},
    {"largest", [] { return testing::fileOfSecondlyEvents("l", 16 * 1024 * 1024 - 1); }},
};
constexpr int kHostileCount = static_cast<int>(std::size(kHostileFiles));
constexpr int kOwnZoneFiles = 200;

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A folder with hostile file `which`, or with all of them (kHostileCount),
// and files in zones of their own; made once per process.
const fs::path& hostileFolder(int which) {
  static std::map<int, fs::path> made;
  auto it = made.find(which);
  if (it != made.end()) {
    return it->second;
  }
  fs::path root =
      fs::temp_directory_path() /
      ("quenbo-hostile-bench-" + std::to_string(::getpid()) + "-" + std::to_string(which));
  fs::remove_all(root);
  fs::path dir = root / "local" / "calendar";
  fs::create_directories(dir);
  for (int i = 0; i < kHostileCount; ++i) {
    if (which == i || which == kHostileCount) {
      writeFile(dir / (std::string(kHostileFiles[i].name) + ".ics"), kHostileFiles[i].make());
    }
  }
  if (which == kHostileCount) {
    for (int i = 0; i < kOwnZoneFiles; ++i) {
      writeFile(dir / ("zone-" + std::to_string(i) + ".ics"),
                testing::eventInOwnZone("z-" + std::to_string(i), i));
    }
  }
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      for (const auto& [n, p] : made) {
        fs::remove_all(p, ec);
      }
    }
  } cleanup;
  return made.emplace(which, root).first->second;
}

// The events of one week over a folder of hostile files (the last argument:
// all of them together).
void BM_HostileWeek(benchmark::State& state) {
  int which = static_cast<int>(state.range(0));
  VdirCalendarStore store(optionsFor(hostileFolder(which)));
  state.SetLabel(which == kHostileCount ? "all" : kHostileFiles[which].name);
  size_t found = 0;
  for (auto _ : state) {
    auto events =
        store.events(Date::fromSecondsSince1970(kHostileWeek),
                     Date::fromSecondsSince1970(kHostileWeek + 7 * 86400.0), std::nullopt);
    found = events.size();
    benchmark::DoNotOptimize(events);
  }
  state.counters["events"] = static_cast<double>(found);
}
BENCHMARK(BM_HostileWeek)->DenseRange(0, kHostileCount)->Unit(benchmark::kMillisecond);

}  // namespace
