#pragma once

// The shared set-up of the alert service's tests: the engine fixture (an
// in-memory app database, the fake item store, the phone engine, a manual
// clock at Tuesday 10 March 2026, 9:00 in New York) with an AlertService
// over them whose send function records every text it is given.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/alerts/alert_service.hpp"
#include "core/engine/alert_settings.hpp"
#include "support/engine_fixture.hpp"

namespace pavisk::testing {

// One text the service sent, with the item it was about.
struct SentText {
  std::string text;
  std::optional<std::string> itemID;
  bool operator==(const SentText&) const = default;
};

inline void PrintTo(const SentText& sent, std::ostream* out) {
  *out << "{\"" << sent.text << "\", " << sent.itemID.value_or("(none)") << "}";
}

class AlertTest : public EngineTest {
 protected:
  AlertTest() { service = makeService(); }

  std::unique_ptr<AlertService> makeService(AlertService::AccessCheck access = {}) {
    return std::make_unique<AlertService>(*store, items, *engine, clock, newYork(),
                                          std::move(access));
  }

  // Starts over with an empty database and item store and a new engine and
  // service, as a row of a table of cases needs; the clock stays.
  void restart() {
    service.reset();
    engine.reset();
    store = AppStore::inMemory(clock);
    items = FakeItemStore();
    items.calendar = newYork();
    items.clock = &clock;
    engine = makeEngine(ConversationChannel::phone, &merger);
    service = makeService();
  }

  // Sets the recording send function.
  void connect() {
    service
        ->setSender([this](const std::string& text, const std::optional<std::string>& itemID) {
          std::lock_guard lock(mutex_);
          sent_.push_back({text, itemID});
        })
        .get();
  }

  // Connects and ticks once at `start` with nothing planned: the cursor
  // starts there.
  void cursorAt(Date start) {
    clock.set(start);
    connect();
    rebuild();
    tick();
  }

  int tick() { return service->tick().get(); }
  void rebuild() { service->rebuild().get(); }
  // An alert sync without changes: rebuild, then tick.
  int sync() {
    rebuild();
    return tick();
  }

  // The texts sent since the last call, in order.
  std::vector<SentText> takeSent() {
    std::lock_guard lock(mutex_);
    return std::exchange(sent_, {});
  }
  std::vector<std::string> takeTexts() {
    std::vector<std::string> texts;
    for (auto& sent : takeSent())
      texts.push_back(std::move(sent.text));
    return texts;
  }

  void changeSettings(const std::function<void(AlertSettings&)>& change) {
    AlertSettings settings = AlertSettings::load(*store);
    change(settings);
    settings.save(*store);
  }

  // A reminder due at `due` (with a time) in the item store.
  PavItem reminderAt(const std::string& id, const std::string& title, Date due,
                     const std::string& list = "Reminders") {
    PavItem item = putItem(id, ItemKind::reminder, title);
    item.listName = list;
    item.due = due;
    item.dueHasTime = true;
    items.put(item);
    return item;
  }

  // A one-hour event starting at `start` in the item store.
  PavItem eventAt(const std::string& id, const std::string& title, Date start,
                  const std::string& list = "Calendar") {
    PavItem item = putItem(id, ItemKind::event, title);
    item.listName = list;
    item.start = start;
    item.end = start.adding(3600);
    items.put(item);
    return item;
  }

  void at(int year, int month, int day, int hour, int minute = 0) {
    clock.set(nyTime(year, month, day, hour, minute));
  }

  // Declared before the service, which may still send while it ends.
  std::mutex mutex_;
  std::vector<SentText> sent_;
  std::unique_ptr<AlertService> service;
};

}  // namespace pavisk::testing
