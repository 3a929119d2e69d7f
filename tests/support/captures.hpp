#pragma once

// Builders for what the item stores are given: captures, their dates and the
// due dates of reminders.

#include <optional>
#include <string>
#include <utility>

#include "model/resolved_date.hpp"
#include "core/sync/item_store.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk::testing {

// A date as the resolver gives it: a start, with or without a time, and an end.
inline ResolvedDate dateAt(Date start, bool hasTime = true, std::optional<Date> end = {}) {
  return ResolvedDate{start, end, hasTime, ""};
}

inline ResolvedCapture capture(ItemKind kind, std::string title,
                               std::optional<ResolvedDate> date = {}) {
  ResolvedCapture c;
  c.guess.kind = kind;
  c.guess.title = std::move(title);
  c.date = std::move(date);
  return c;
}

// A due date without a time.
inline DueDateComponents dayOnly(int year, int month, int day) {
  DueDateComponents c;
  c.year = year;
  c.month = month;
  c.day = day;
  return c;
}

}  // namespace pavisk::testing
