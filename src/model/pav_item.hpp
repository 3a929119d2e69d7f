#pragma once

// One reminder, todo, task or calendar event as the program sees it: the
// record the item store returns and every other part passes around.

#include <optional>
#include <string>
#include <vector>

#include "model/item_kind.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"
#include "support/json.hpp"
#include "support/url.hpp"

namespace pavisk {

struct PavItem {
  std::string id;                         // the store's identifier; the record's identity
  std::optional<std::string> externalID;  // stays the same across devices and syncs
  ItemKind kind = ItemKind::reminder;
  std::string title;
  std::string listName;  // empty when the item is in no list
  std::optional<std::string> listID;
  std::optional<Date> due;  // reminders, todos and tasks only
  bool dueHasTime = false;  // false: due on a day
  bool completed = false;   // always false for events
  std::optional<Date> completedAt;
  Priority priority = Priority::none;
  std::optional<Date> start;  // events only
  std::optional<Date> end;
  bool allDay = false;
  std::optional<Url> url;
  std::optional<std::string> notes;  // the detail text and the tag line
  bool hasAlarms = false;
  std::optional<std::vector<Date>> alarmDates;
  std::optional<bool> recurring;  // absent when the record's maker does not say
  std::optional<std::string> location;
  std::optional<Date> lastModified;
  std::optional<Date> createdAt;

  bool operator==(const PavItem&) const = default;

  bool isEvent() const { return kind == ItemKind::event; }
  // `start` for an event, `due` for every other kind.
  std::optional<Date> when() const { return isEvent() ? start : due; }
  // Never for events or completed items. A timed due date is overdue once it
  // has passed; a due day once the day of `now` (in `calendar`) is later.
  bool isOverdue(Date now, const Calendar& calendar) const;
  // The tags written in the notes ("#home"), lower-cased, in order, repeats kept.
  std::vector<std::string> noteTags() const;
  // The notes without their tags, trimmed; absent when nothing is left.
  std::optional<std::string> detail() const;
};

// JSON form: keys are the field names; instants are seconds since
// 2001-01-01 UTC; optional fields are left out when absent. Reading fails
// (JsonDecodeError) without one of the nine always-written keys, or with an
// unknown kind or priority.
void to_json(Json& j, const PavItem& item);
void from_json(const Json& j, PavItem& item);

}  // namespace pavisk
