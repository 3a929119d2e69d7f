#pragma once

// The phone channel's engine as the program builds it over a data folder:
// the app database file, the calendar folder (iCalendar files that todoman
// and khal read) behind the EventKit store with the program's lists, the
// rules classifier and image interpreter, no language model. For end-to-end
// tests and benchmarks (no GoogleTest here).

#include <functional>
#include <memory>

#include "core/capture/capture_classifier.hpp"
#include "core/capture/rule_image_interpreter.hpp"
#include "core/engine/engine.hpp"
#include "core/messages/pipeline_engine.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/event_kit_store.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/messages_channel.hpp"

namespace pavisk::testing {

class FolderEngine {
 public:
  // Given the folder's calendar store, the store the item store reads
  // through (a test store that watches the calls on their way).
  using CalendarsBetween =
      std::function<std::shared_ptr<CalendarStore>(std::shared_ptr<VdirCalendarStore>)>;

  // `clock` must outlive the engine. The calendars keep `calendar`'s zone.
  FolderEngine(const DataFolder& folder, Clock& clock, const Calendar& calendar,
               const CalendarsBetween& between = {})
      : store_(AppStore::init(folder.appDatabase(), clock)),
        calendars_(std::make_shared<VdirCalendarStore>(options(folder, clock, calendar))),
        items_(std::make_unique<EventKitStore>(between ? between(calendars_) : calendars_,
                                               SourceConfig{}, calendar)),
        classifier_(calendar),
        images_(calendar),
        engine_(std::make_unique<Engine>(*store_, *items_, classifier_, nullptr, nullptr, nullptr,
                                         images_, nullptr, EngineOptions{},
                                         ConversationChannel::phone, clock, calendar)),
        link_(*engine_, &store_->database()) {
    items_->ensureLists();
  }
  ~FolderEngine() {
    // Work still queued on the engine runs before its collaborators go.
    engine_.reset();
  }
  FolderEngine(const FolderEngine&) = delete;
  FolderEngine& operator=(const FolderEngine&) = delete;

  AppStore& store() { return *store_; }
  const std::shared_ptr<VdirCalendarStore>& calendars() const { return calendars_; }
  EventKitStore& items() { return *items_; }
  Engine& engine() { return *engine_; }
  PipelineEngine& link() { return link_; }

 private:
  static VdirCalendarStoreOptions options(const DataFolder& folder, Clock& clock,
                                          const Calendar& calendar) {
    VdirCalendarStoreOptions options;
    options.root = folder.calendars();
    options.timeZone = calendar.zoneId();
    options.now = [&clock] { return clock.now(); };
    options.notificationDelay = 0.01;
    options.reminderAccess = AuthorizationStatus::fullAccess;
    options.eventAccess = AuthorizationStatus::fullAccess;
    // Repeating events are expanded whole however slowly the machine runs
    // (a sanitizer's build, a busy machine): the time a query may take is
    // the calendar store's own tests' business.
    options.expansionClock = [] { return 0.0; };
    return options;
  }

  std::unique_ptr<AppStore> store_;
  std::shared_ptr<VdirCalendarStore> calendars_;
  std::unique_ptr<EventKitStore> items_;
  RuleClassifier classifier_;
  RuleImageInterpreter images_;
  std::unique_ptr<Engine> engine_;
  EngineLink link_;
};

}  // namespace pavisk::testing
