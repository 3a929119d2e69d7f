#pragma once

// A store of many items mixed like a busy user's, shared by the dashboard's
// benchmark and its load-test host so that both measure the same answer.

#include <string>

#include "support/calendar.hpp"
#include "support/date.hpp"
#include "fakes/fake_item_store.hpp"

namespace pavisk::bench {

// Reminders overdue, due today (some at a time), due later and undated,
// todos, and events spread over the days around the day of `now`.
inline void fillBusyItemStore(testing::FakeItemStore& items, const Calendar& calendar, Date now,
                              int count) {
  const Date today = calendar.startOfDay(now);
  for (int i = 0; i < count; ++i) {
    PavItem item;
    item.id = "item-" + std::to_string(i);
    item.externalID = "ext-" + item.id;
    item.title = "Entry number " + std::to_string(i) + " #work";
    item.notes = "Some notes for entry " + std::to_string(i) + " #work #home";
    item.lastModified = now;
    const int dayOffset = (i % 15) - 5;
    const Date day = calendar.addingDays(today, dayOffset).value_or(today);
    switch (i % 4) {
      case 0:
      case 1:
        item.kind = ItemKind::reminder;
        item.listName = "Reminders";
        if (i % 8 != 1) {
          item.due = day.adding(3600.0 * (8 + i % 10));
          item.dueHasTime = i % 3 != 0;
        }
        break;
      case 2:
        item.kind = ItemKind::todo;
        item.listName = "Todos";
        break;
      default:
        item.kind = ItemKind::event;
        item.listName = "Calendar";
        item.start = day.adding(3600.0 * (7 + i % 12));
        item.end = item.start->adding(3600.0);
        break;
    }
    items.put(item);
  }
}

}  // namespace pavisk::bench
