#pragma once

// Set-up for the tests of the question look-ups: the engine fixture (now is
// Tuesday 10 March 2026, 9:00 in New York, two days after the clocks went
// forward) with builders for the entries the look-ups read: events, open and
// completed reminders in the fake item store, links and notes in the
// in-memory app database.

#include <optional>
#include <string>
#include <vector>

#include "core/store/app_store.hpp"
#include "support/engine_fixture.hpp"

namespace pavisk::testing {

class LookupTest : public EngineTest {
 protected:
  // Moves the clock to a wall time in New York.
  void at(int year, int month, int day, int hour = 9, int minute = 0) {
    clock.set(nyTime(year, month, day, hour, minute));
  }

  // An event from `start`, an hour long (a day for an all-day event).
  PavItem putEvent(const std::string& id, const std::string& title, Date start, bool allDay = false,
                   const std::string& calendarName = "Work") {
    PavItem item = putItem(id, ItemKind::event, title);
    item.listName = calendarName;
    item.start = start;
    item.allDay = allDay;
    item.end = start.adding(allDay ? 86400 : 3600);
    items.put(item);
    return item;
  }

  // An open reminder, todo or task; `timed` says whether the due has a time.
  PavItem putOpen(const std::string& id, ItemKind kind, const std::string& title,
                  std::optional<Date> due, bool timed = false, const std::string& list = "") {
    PavItem item = putItem(id, kind, title);
    item.listName = list;
    item.due = due;
    item.dueHasTime = due && timed;
    items.put(item);
    return item;
  }

  // A completed reminder, todo or task.
  PavItem putDone(const std::string& id, ItemKind kind, const std::string& title,
                  std::optional<Date> completedAt, std::optional<Date> due = std::nullopt) {
    PavItem item = putItem(id, kind, title);
    item.listName = "";
    item.completed = true;
    item.completedAt = completedAt;
    item.due = due;
    items.put(item);
    return item;
  }

  // A saved link with the given title and tags, saved at `saved` (now when absent).
  Bookmark putLink(const std::string& url, const std::optional<std::string>& title,
                   const std::vector<std::string>& tags = {},
                   std::optional<Date> saved = std::nullopt) {
    return store->saveBookmark(*Url::parse(url), title, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, tags, std::nullopt, saved.value_or(clock.now()));
  }

  // A saved note, saved at `saved` (now when absent).
  InboxNote putNote(const std::string& text, const std::optional<std::string>& title = {},
                    std::optional<Date> saved = std::nullopt) {
    return store->addNote(text, title, std::nullopt, saved.value_or(clock.now()));
  }
};

}  // namespace pavisk::testing
