/*
 * Carries out the store's changes to reminders and events: it loads the item's file, edits the
 * parsed document, checks the dates, writes the result and has the index read it again. Updates
 * find their component with masterOf(), change it in place and go through commit(), which also
 * handles a change of folder. New items go through write() and are then read back for their
 * identifier. The change callback runs after the index is refreshed, so listeners meet the new
 * state. Editing one occurrence adds or changes an override, while editing it and the later ones
 * splits the series into two files.
 */
#include "platform/calendar/item_editor.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "platform/calendar/item_components.hpp"
#include "platform/calendar/occurrence_expansion.hpp"
#include "platform/calendar/vdir_layout.hpp"
#include "support/core_log.hpp"

namespace pavisk::calendar_detail {
namespace {

[[noreturn]] void fail(CalendarStoreErrorCode code, const std::string& message) {
  throw CalendarStoreError(code, message);
}

// The date values of a property that holds dates: its list of values
// (periods by their start), an absolute alarm's time, a rule's UNTIL. Empty
// for any other property.
std::vector<std::string_view> storedDateValues(const ics::Property& p) {
  static const std::set<std::string_view> kDateProperties = {
      "DTSTART", "DTEND",   "DUE",     "COMPLETED", "RECURRENCE-ID", "EXDATE",
      "RDATE",   "CREATED", "DTSTAMP", "LAST-MODIFIED"};
  // The returned views point into the property's value, so they are valid only while that property
  // is unchanged.
  std::string_view text = p.value;
  std::vector<std::string_view> values;
  if (p.name == "RRULE") {
    for (size_t at = 0; at < text.size();) {
      size_t end = std::min(text.find(';', at), text.size());
      std::string_view part = text.substr(at, end - at);
      if (part.substr(0, 6) == "UNTIL=") {
        values.push_back(part.substr(6));
      }
      at = end + 1;
    }
    return values;
  }
  // Other triggers are offsets such as "-PT15M", which hold no date to check.
  const bool absoluteAlarm = p.name == "TRIGGER" && p.parameter("VALUE") == "DATE-TIME";
  if (!absoluteAlarm && kDateProperties.count(p.name) == 0) {
    return values;
  }
  // The bound is inclusive so that an empty value still yields one empty entry, which then fails
  // to parse. "20250314T090000Z/PT1H,20250315T090000Z" yields both starts, without the period's
  // length.
  for (size_t at = 0; at <= text.size();) {
    size_t end = std::min(text.find(',', at), text.size());
    std::string_view one = text.substr(at, end - at);
    values.push_back(one.substr(0, one.find('/')));
    at = end + 1;
  }
  return values;
}

// What the refusal of a property's date calls it.
std::string storedDateName(std::string_view property) {
  if (property == "DUE") {
    return "The due date";
  }
  if (property == "DTSTART") {
    return "The start date";
  }
  if (property == "DTEND") {
    return "The end date";
  }
  if (property == "COMPLETED") {
    return "The completion date";
  }
  if (property == "TRIGGER") {
    return "The alert's date";
  }
  if (property == "RRULE") {
    return "The end of the repetition";
  }
  return "The occurrence's date";
}

// Calls `each` with every date property of the item `uid` (its components
// and their alarms) and each of its date values.
template <typename Each>
void forEachStoredDate(const ics::Component& doc, const std::string& uid, Each each) {
  // A lambda cannot name itself, so it is handed in as `self` to descend into the alarms.
  auto visit = [&](const ics::Component& c, auto& self) -> void {
    for (const ics::Property& p : c.properties) {
      for (std::string_view value : storedDateValues(p)) {
        each(p, value);
      }
    }
    for (const ics::Component& child : c.children) {
      if (child.name == "VALARM") {
        self(child, self);
      }
    }
  };
  for (const ics::Component& c : doc.children) {
    if (isItemComponent(c) && belongsTo(c, uid)) {
      visit(c, visit);
    }
  }
}

// The item's date values as "NAME:value", to tell those an edit brought
// from those the file held already.
std::set<std::string> storedDatesOf(const ics::Component& doc, const std::string& uid) {
  std::set<std::string> held;
  forEachStoredDate(doc, uid, [&](const ics::Property& p, std::string_view value) {
    // The property name is part of the key: a bad value held as DUE does not excuse the same text
    // in DTSTART. Parameters are left out, so a changed TZID alone does not make a value new.
    held.insert(p.name + ":" + std::string(value));
  });
  return held;
}

// Refuses (invalidArgument) a document whose item `uid` has a date value a
// reader cannot take (a year outside 1 to 9999 above all) that was not in
// the file before (`before`), so that nothing unreadable is written.
void requireReadableDates(const ics::Component& doc, const std::string& uid,
                          const std::set<std::string>& before) {
  forEachStoredDate(doc, uid, [&](const ics::Property& p, std::string_view value) {
    // An old unreadable value passes, so a file that already has one can still be edited
    // elsewhere.
    if (!ics::parseWallTime(value) && before.count(p.name + ":" + std::string(value)) == 0) {
      fail(CalendarStoreErrorCode::invalidArgument, calendarFileYearsText(storedDateName(p.name)));
    }
  });
}

}  // namespace

bool editsOneOccurrence(const ParsedItem& item, const EventRecord& event, EventSpan span) {
  // Changing the first occurrence and all later ones covers the whole series, so it is treated as
  // an edit of the master; a split there would leave the old series with nothing. An edit of only
  // the first occurrence still makes an override.
  return item.repeating && event.occurrenceDate &&
         !(span == EventSpan::futureEvents && *event.occurrenceDate == item.event().startDate);
}

// `index` is held by reference and the zone by pointer, so both must outlive the editor.
ItemEditor::ItemEditor(std::filesystem::path root, VdirIndex& index, const ics::Zone* floatingZone,
                       std::function<void()> changed, std::function<ExpansionBudget()> budget,
                       std::function<void(std::string_view)> afterMoveStep)
    : files_(std::move(root), std::move(afterMoveStep)),
      index_(index),
      floatingZone_(floatingZone),
      changed_(std::move(changed)),
      budget_(std::move(budget)) {}

std::string ItemEditor::idOf(const std::string& rel, const std::string& uid) const {
  // The index is asked after the refresh, so a missing entry means the file just written did not
  // yield the item.
  if (std::optional<std::string> id = index_.itemIn(rel, uid)) {
    return *id;
  }
  fail(CalendarStoreErrorCode::io, "The saved item could not be read back from " + rel + ".");
}

std::string ItemEditor::idOfNew(const std::string& rel, const std::string& uid) {
  try {
    return idOf(rel, uid);
  } catch (const CalendarStoreError&) {
    // A failure leaves the folder as it was: the new file goes again.
    try {
      files_.remove(rel);
      index_.refreshFile(rel);
      changed_();
    } catch (const std::exception& e) {
      // A failed clean-up is only logged, so that the caller hears of the first error, the reason
      // for it.
      CoreLog::record("Removing the unreadable " + rel, calendarStoreLog(), e);
    }
    // The inner handler has ended by now, so this rethrows the error of idOf().
    throw;
  }
}

void ItemEditor::write(const std::string& rel, ics::Component doc) {
  // The file comes first: if writing throws, neither the index nor the listeners learn of a change
  // that did not happen.
  files_.write(rel, std::move(doc));
  index_.refreshFile(rel);
  changed_();
}

// Writes an edited document of the item `uid` in `rel`, moving the item to
// `targetCol` when that differs from its folder. Returns the item's file.
std::string ItemEditor::commit(std::string rel, const std::string& uid, ics::Component doc,
                               const std::string& targetCol) {
  // An unchanged folder means a plain rewrite under the same name.
  if (targetCol == collectionOf(rel)) {
    write(rel, std::move(doc));
    return rel;
  }
  // From here `doc` holds only the other items of the old file, and `moved` the item with the
  // calendar's shared parts.
  ics::Component moved = splitOffItem(doc, uid);
  // The identifier must be read before the refreshes, because after the move the old file no
  // longer holds this UID.
  std::optional<std::string> id = index_.itemIn(rel, uid);
  std::string newRel = files_.newFileName(targetCol, uid);
  files_.move(rel, doc, newRel, std::move(moved), uid);
  index_.refreshFile(rel);
  // The item keeps its identifier in its new place.
  index_.refreshFile(newRel, id ? std::map<std::string, std::string>{{uid, *id}}
                                : std::map<std::string, std::string>{});
  changed_();
  return newRel;
}

std::string ItemEditor::createReminder(const std::string& collection, const ReminderRecord& r,
                                       const WriteContext& context) {
  std::string uid = newUid();
  ics::Component doc = newDocument();
  ics::Component todo;
  todo.name = "VTODO";
  todo.add("UID", uid);
  todo.add("CREATED", ics::formatUtc(context.now));
  doc.children.push_back(std::move(todo));
  // The component is filled in place, inside the document, because the date check and the write
  // both work on `doc`.
  applyReminder(doc, doc.children.back(), r, context);
  // Nothing was in the file before, so no date is excused. The check precedes the write, and a
  // refusal leaves no file behind.
  requireReadableDates(doc, uid, {});
  std::string rel = files_.newFileName(collection, uid);
  write(rel, std::move(doc));
  return idOfNew(rel, uid);
}

std::string ItemEditor::createEvent(const std::string& collection, const EventRecord& e,
                                    const WriteContext& context) {
  return createEvent(collection, e, ics::Component{}, context);
}

// A new event file from `base` (empty, or the start of a split series).
std::string ItemEditor::createEvent(const std::string& collection, const EventRecord& e,
                                    ics::Component base, const WriteContext& context) {
  std::string uid = newUid();
  ics::Component doc = newDocument();
  base.name = "VEVENT";
  // A base taken from a split series still carries the old UID; replacing it makes the new series
  // an item of its own.
  base.set("UID", uid);
  base.set("CREATED", ics::formatUtc(context.now)).parameters.clear();
  doc.children.push_back(std::move(base));
  applyEvent(doc, doc.children.back(), e, true, context);
  requireReadableDates(doc, uid, {});
  std::string rel = files_.newFileName(collection, uid);
  write(rel, std::move(doc));
  return idOfNew(rel, uid);
}

std::string ItemEditor::updateReminder(const IndexedItem& item, const std::string& targetCol,
                                       const ReminderRecord& r, const WriteContext& context) {
  // The UID is copied because `item` may refer to an index entry, and commit() refreshes the index
  // before the UID is used for the last time.
  std::string uid = item.data.uid;
  ics::Component doc = files_.load(item.file);
  ics::Component* todo = masterOf(doc, uid);
  if (todo == nullptr) {
    fail(CalendarStoreErrorCode::notFound, "The reminder is no longer in its file.");
  }
  // This has to be taken before the edit, which changes `doc` in place; afterwards the new dates
  // would look like old ones.
  const std::set<std::string> before = storedDatesOf(doc, uid);
  applyReminder(doc, *todo, r, context);
  requireReadableDates(doc, uid, before);
  std::string rel = commit(item.file, uid, std::move(doc), targetCol);
  return idOf(rel, uid);
}

EventRecord ItemEditor::updateEvent(const IndexedItem& item, const std::string& targetCol,
                                    const EventRecord& e, EventSpan span,
                                    const WriteContext& context) {
  std::string uid = item.data.uid;
  ics::Component doc = files_.load(item.file);
  ics::Component* master = masterOf(doc, uid);
  if (master == nullptr) {
    fail(CalendarStoreErrorCode::notFound, "The event is no longer in its file.");
  }
  const std::set<std::string> before = storedDatesOf(doc, uid);
  bool oneOccurrence = editsOneOccurrence(item.data, e, span);
  if (!oneOccurrence) {
    applyEvent(doc, *master, e, true, context);
  } else {
    Date occurrence = *e.occurrenceDate;
    // Checked before anything is edited, so that no override or split is made for a time the
    // series does not have.
    requireOccurrence(item, occurrence);
    // Only a span reaching past this occurrence gets here, and editsOneOccurrence() has already
    // ruled out the first one.
    if (span != EventSpan::thisEvent) {
      return splitSeries(item, std::move(doc), e, targetCol, context);
    }
    const EventRecord& original = item.data.event();
    // The new override starts with the length of the series' own event; applyEvent() then puts the
    // caller's values on it.
    double length = original.endDate.secondsSince(original.startDate);
    ics::Component& override = overrideFor(doc, *master, uid, occurrence, length, context);
    applyEvent(doc, override, e, false, context);
  }
  requireReadableDates(doc, uid, before);
  std::string rel = commit(item.file, uid, std::move(doc), targetCol);
  // The result is taken from the refreshed index, so the caller gets the event as read back from
  // the file rather than its own input.
  const IndexedItem& saved = index_.items().at(idOf(rel, uid));
  if (oneOccurrence) {
    for (const EventRecord& o : saved.data.overrides) {
      if (o.occurrenceDate == e.occurrenceDate) {
        return o;
      }
    }
  }
  // Reached for an edit of the whole series, and also when no saved override carries the asked
  // occurrence date.
  return saved.data.event();
}

// This and the later occurrences become a series of their own.
EventRecord ItemEditor::splitSeries(const IndexedItem& item, ics::Component doc,
                                    const EventRecord& e, const std::string& targetCol,
                                    const WriteContext& context) {
  std::string rel = item.file;
  std::string uid = item.data.uid;
  // Splitting a daily series from 1 March at 5 March leaves 1 to 4 March here. The master is
  // looked up again on the next line because dropping later overrides can shift the children.
  endSeriesBefore(doc, *masterOf(doc, uid), *e.occurrenceDate, uid, floatingZone_);
  ics::Component base = withoutRecurrence(*masterOf(doc, uid));
  EventRecord rest = e;
  // The rest is a new series starting at the event's own start, not an occurrence of the old one.
  rest.occurrenceDate.reset();
  // The new series is written before the old one is shortened. If this throws, the old file is
  // untouched; the other order could lose the later occurrences.
  std::string newId = createEvent(targetCol, rest, std::move(base), context);
  try {
    // The shortened series stays in its own folder, even when the new one goes to another.
    commit(rel, uid, std::move(doc), collectionOf(rel));
  } catch (const CalendarStoreError&) {
    // The series stays as it was: without the new one.
    std::string newRel = index_.items().at(newId).file;
    files_.remove(newRel);
    index_.refreshFile(newRel);
    changed_();
    throw;
  }
  return index_.items().at(newId).data.event();
}

void ItemEditor::removeItem(const IndexedItem& item) {
  std::string rel = item.file;
  std::string uid = item.data.uid;
  ics::Component doc = files_.load(rel);
  // The qualifier is needed because the member function of the same name hides the free one.
  calendar_detail::removeItem(doc, uid);
  // Time zones alone do not keep a file: once the last VTODO or VEVENT is gone, the whole file is
  // removed.
  if (holdsItems(doc)) {
    write(rel, std::move(doc));
  } else {
    files_.remove(rel);
    index_.refreshFile(rel);
    changed_();
  }
}

void ItemEditor::removeOccurrences(const IndexedItem& item, Date occurrence, EventSpan span,
                                   const WriteContext& context) {
  std::string uid = item.data.uid;
  ics::Component doc = files_.load(item.file);
  ics::Component* master = masterOf(doc, uid);
  // DTSTART is required because excludeOccurrence() reads it without a check to give EXDATE its
  // form.
  if (master == nullptr || master->find("DTSTART") == nullptr) {
    fail(CalendarStoreErrorCode::notFound, "The event is no longer in its file.");
  }
  if (span == EventSpan::thisEvent) {
    excludeOccurrence(doc, *master, uid, occurrence, context);
  } else {
    endSeriesBefore(doc, *master, occurrence, uid, floatingZone_);
  }
  // The target is the item's present folder, so this only rewrites the file.
  commit(item.file, uid, std::move(doc), collectionOf(item.file));
}

void ItemEditor::requireOccurrence(const IndexedItem& item, Date occurrence) const {
  std::vector<EventRecord> found;
  ExpansionBudget budget = budget_();
  // A window of one second either side is enough to find the occurrence without expanding the
  // whole series. The comparison below is still exact, so a neighbour inside the window does not
  // count.
  expandOccurrences(item.data, occurrence.adding(-1), occurrence.adding(1), floatingZone_, budget,
                    found);
  // Overrides are searched by the occurrence they replace, since one moved to another day may lie
  // outside the window.
  bool has = std::any_of(item.data.overrides.begin(), item.data.overrides.end(),
                         [&](const EventRecord& o) { return o.occurrenceDate == occurrence; }) ||
             std::any_of(found.begin(), found.end(),
                         [&](const EventRecord& e) { return e.occurrenceDate == occurrence; });
  if (!has) {
    fail(CalendarStoreErrorCode::notFound, "The event has no occurrence at that time.");
  }
}

}  // namespace pavisk::calendar_detail
