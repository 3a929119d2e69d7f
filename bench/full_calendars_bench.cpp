// The chat's commands and questions over full calendars, and the work that
// follows one change, on the real stores: 10,000 items in the calendar
// folder as the calendar programs write them (30 % reminders, 15 % todos,
// 5 % tasks, 50 % events of which a quarter repeat weekly, spread over half
// a year either side of now, a fifth of the reminders done), the item index
// seeded as the program seeds it.
//
// BM_FullCommand and BM_FullQuestion: one text through Engine::handle with
// nothing changed since the last one. BM_FullAfterChange: one item renamed,
// then what runs after a change: the views' readings, the change tracker's
// sync, the alarms' and the alerts' rebuilds. BM_FullTrackerSync,
// BM_FullAlarmPlan and BM_FullAlertPlan: one item renamed, then the change
// tracker's sync, the alarm service's or the alert service's rebuild alone.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/alerts/alarm_service.hpp"
#include "core/alerts/alert_service.hpp"
#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/change_tracker.hpp"
#include "core/sync/event_kit_store.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;

constexpr int kFullItems = 10000;

const Calendar& fullCalendarsZone() {
  static const Calendar calendar = *Calendar::inZone("America/New_York");
  return calendar;
}

VdirCalendarStoreOptions fullCalendarsOptions(const fs::path& root) {
  VdirCalendarStoreOptions options;
  options.root = root;
  options.timeZone = "America/New_York";
  options.reminderAccess = AuthorizationStatus::fullAccess;
  options.eventAccess = AuthorizationStatus::fullAccess;
  return options;
}

std::string icsStamp(double seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

// The folders of the program's own lists and of the event calendar, made by
// a first store as the program's first start makes them.
struct FullFolders {
  fs::path reminders, todos, tasks, events;
};

FullFolders makeLists(const fs::path& root) {
  auto vdir = std::make_shared<VdirCalendarStore>(fullCalendarsOptions(root));
  EventKitStore items(vdir, SourceConfig{}, fullCalendarsZone());
  items.ensureLists();
  const auto folderOf = [&](const CalendarInfo& list) {
    ReminderRecord probe;
    probe.title = "probe";
    probe.calendarIdentifier = list.identifier;
    probe = vdir->saveReminder(probe);
    const fs::path folder = vdir->fileOf(probe.identifier)->parent_path();
    vdir->removeReminder(probe.identifier);
    return folder;
  };
  FullFolders folders;
  folders.reminders = folderOf(items.reminderList(ItemKind::reminder));
  folders.todos = folderOf(items.reminderList(ItemKind::todo));
  folders.tasks = folderOf(items.reminderList(ItemKind::task));
  EventRecord probe;
  probe.title = "probe";
  probe.calendarIdentifier = items.eventCalendar().identifier;
  probe.startDate = Date::fromSecondsSince1970(1.7e9);
  probe.endDate = probe.startDate.adding(3600);
  probe = vdir->saveEvent(probe, EventSpan::thisEvent);
  folders.events = vdir->fileOf(probe.identifier)->parent_path();
  vdir->removeEvent(probe, EventSpan::futureEvents);
  return folders;
}

void fillCalendars(const FullFolders& folders, double now) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> day(-180, 180);
  std::uniform_int_distribution<int> hour(7, 20);
  const std::string stamp = icsStamp(now);
  struct Share {
    const char* name;
    double share;
    const fs::path* folder;
    bool todo;
  };
  const Share shares[] = {{"Reminder", 0.30, &folders.reminders, true},
                          {"Todo", 0.15, &folders.todos, true},
                          {"Task", 0.05, &folders.tasks, true},
                          {"Event", 0.50, &folders.events, false}};
  int made = 0;
  for (std::size_t s = 0; s < std::size(shares); ++s) {
    const Share& share = shares[s];
    const int count = s + 1 == std::size(shares) ? kFullItems - made
                                                  : static_cast<int>(kFullItems * share.share);
    for (int i = 0; i < count; ++i) {
      const std::string uid = std::string("bench-") + share.name + "-" + std::to_string(i);
      const double when = now + day(rng) * 86400.0 + hour(rng) * 3600.0;
      std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
      if (share.todo) {
        text += "BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:" + stamp + "\r\nSUMMARY:" +
                share.name + " " + std::to_string(i) + " about the garden shed\r\n";
        if (i % 3)
          text += "DUE:" + icsStamp(when) + "\r\n";
        text += i % 5 == 0 ? "STATUS:COMPLETED\r\nCOMPLETED:" + stamp + "\r\n"
                           : std::string("STATUS:NEEDS-ACTION\r\n");
        text += "END:VTODO\r\n";
      } else {
        text += "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:" + stamp + "\r\nSUMMARY:Event " +
                std::to_string(i) + " with the book club\r\nDTSTART:" + icsStamp(when) +
                "\r\nDTEND:" + icsStamp(when + 3600) + "\r\n";
        if (i % 4 == 0)
          text += "RRULE:FREQ=WEEKLY\r\n";
        text += "END:VEVENT\r\n";
      }
      text += "END:VCALENDAR\r\n";
      std::ofstream(*share.folder / (uid + ".ics"), std::ios::binary) << text;
    }
    made += count;
  }
}

// A data folder of its own in the temporary folder, removed at the end.
class FullCalendars {
 public:
  FullCalendars() {
    static std::atomic<int> counter{0};
    folder_ = fs::temp_directory_path() / ("quenbo-full-bench-" + std::to_string(::getpid()) +
                                           "-" + std::to_string(counter++));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const double now = SystemClock::shared().now().secondsSince1970();
    fillCalendars(makeLists(folder_ / "calendars"), now);
    vdir_ = std::make_shared<VdirCalendarStore>(fullCalendarsOptions(folder_ / "calendars"));
    items_ = std::make_unique<EventKitStore>(vdir_, SourceConfig{}, fullCalendarsZone());
    store_ = AppStore::init(folder_ / "pavisk.sqlite");
    tracker_ = std::make_unique<ChangeTracker>(
        *store_, *items_, SystemClock::shared(), [] { return true; }, fullCalendarsZone());
    tracker_->sync();  // seeds the index
    engine_ = std::make_unique<Engine>(*store_, *items_, classifier_, nullptr, nullptr, nullptr,
                                       images_, nullptr, EngineOptions{},
                                       ConversationChannel::phone, SystemClock::shared(),
                                       fullCalendarsZone());
    alarms_ = std::make_unique<AlarmService>(*store_, *items_, *engine_, nullptr,
                                             SystemClock::shared(), fullCalendarsZone());
    alerts_ = std::make_unique<AlertService>(*store_, *items_, *engine_, SystemClock::shared(),
                                             fullCalendarsZone());
  }
  ~FullCalendars() {
    alerts_.reset();
    alarms_.reset();
    engine_.reset();
    tracker_.reset();
    store_.reset();
    items_.reset();
    vdir_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  FullCalendars(const FullCalendars&) = delete;
  FullCalendars& operator=(const FullCalendars&) = delete;

  Engine& engine() { return *engine_; }
  EventKitStore& items() { return *items_; }
  ChangeTracker& tracker() { return *tracker_; }
  AlarmService& alarms() { return *alarms_; }
  AlertService& alerts() { return *alerts_; }

 private:
  fs::path folder_;
  std::shared_ptr<VdirCalendarStore> vdir_;
  std::unique_ptr<EventKitStore> items_;
  std::unique_ptr<AppStore> store_;
  std::unique_ptr<ChangeTracker> tracker_;
  RuleClassifier classifier_{fullCalendarsZone()};
  RuleImageInterpreter images_{fullCalendarsZone()};
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<AlarmService> alarms_;
  std::unique_ptr<AlertService> alerts_;
};

FullCalendars& fullCalendars() {
  static FullCalendars calendars;
  return calendars;
}

void handleOverFullCalendars(benchmark::State& state, const std::string& text) {
  Engine& engine = fullCalendars().engine();
  std::size_t length = 0;
  for (auto _ : state) {
    EngineReply reply = engine.queue().call(
        [&] { return engine.handle(text, std::nullopt, std::nullopt, /*paged=*/true); });
    length = reply.text.size();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["reply_bytes"] = static_cast<double>(length);
  state.SetLabel(text);
}

const char* const kFullCommands[] = {"today", "week", "todos", "tasks", "overdue", "help"};
const char* const kFullQuestions[] = {"what's on tomorrow?", "do I have meetings today?",
                                      "what's overdue?", "what do I have this week?",
                                      "when is my next event?", "any todos left?"};

void BM_FullCommand(benchmark::State& state) {
  handleOverFullCalendars(state, kFullCommands[state.range(0)]);
}
BENCHMARK(BM_FullCommand)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullQuestion(benchmark::State& state) {
  handleOverFullCalendars(state, kFullQuestions[state.range(0)]);
}
BENCHMARK(BM_FullQuestion)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the views read of the store after a change, as the application's
// refresh reads it: the open reminders and the fortnight's events (shared;
// those due by tomorrow and today's events are taken from them), the
// count, the list and the days of the completed reminders.
std::size_t readForViews(EventKitStore& items, Date now) {
  const Calendar& calendar = fullCalendarsZone();
  const Date today = calendar.startOfDay(now);
  const ItemStore::SharedItems open = items.sharedOpenReminders();
  const ItemStore::SharedItems fortnight = items.sharedEvents(today, today.adding(14 * 86400.0));
  std::size_t read = open->size() + fortnight->size();
  read += items.completedCount(today);
  read += items.completedReminders(today.adding(-7 * 86400.0), 50).size();
  read += items.completionDates(today.adding(-7 * 86400.0), today.adding(86400)).size();
  return read;
}

// One item renamed, then what runs after a change in the program: the
// views' readings, the change tracker's sync, the alarm service's and the
// alert service's rebuilds.
void BM_FullAfterChange(benchmark::State& state) {
  FullCalendars& full = fullCalendars();
  EventKitStore& items = full.items();
  const std::vector<PavItem> open = items.incompleteReminders(std::nullopt);
  const PavItem renamed = open.at(open.size() / 2);
  std::int64_t round = 0;
  for (auto _ : state) {
    items.rename(renamed.id, renamed.title + " " + std::to_string(round++));
    benchmark::DoNotOptimize(readForViews(items, SystemClock::shared().now()));
    benchmark::DoNotOptimize(full.tracker().sync());
    full.alarms().rebuild().get();
    full.alerts().rebuild().get();
  }
  state.counters["open_reminders"] = static_cast<double>(open.size());
}
BENCHMARK(BM_FullAfterChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// One open reminder renamed (a change the next run must find) and the
// views' readings, which bring the store's kept readings up to date,
// untimed; then `work`, timed.
template <class Work>
void afterOneRename(benchmark::State& state, Work work) {
  FullCalendars& full = fullCalendars();
  EventKitStore& items = full.items();
  const std::vector<PavItem> open = items.incompleteReminders(std::nullopt);
  const PavItem renamed = open.at(open.size() / 3);
  std::int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    items.rename(renamed.id, renamed.title + " " + std::to_string(round++));
    benchmark::DoNotOptimize(readForViews(items, SystemClock::shared().now()));
    state.ResumeTiming();
    work(full);
  }
}

void BM_FullTrackerSync(benchmark::State& state) {
  std::size_t changes = 0;
  afterOneRename(state, [&](FullCalendars& full) { changes = full.tracker().sync().size(); });
  state.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_FullTrackerSync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullAlarmPlan(benchmark::State& state) {
  afterOneRename(state, [](FullCalendars& full) { full.alarms().rebuild().get(); });
}
BENCHMARK(BM_FullAlarmPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullAlertPlan(benchmark::State& state) {
  std::size_t planned = 0;
  afterOneRename(state, [&](FullCalendars& full) {
    full.alerts().rebuild().get();
    planned = full.alerts().planned().get().size();
  });
  state.counters["planned"] = static_cast<double>(planned);
}
BENCHMARK(BM_FullAlertPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pavisk
