#include "platform/calendar/item_editor.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/calendar/item_components.hpp"
#include "platform/calendar/occurrence_expansion.hpp"
#include "platform/calendar/vdir_layout.hpp"

namespace pavisk::calendar_detail {
namespace {

[[noreturn]] void fail(CalendarStoreErrorCode code, const std::string& message) {
  throw CalendarStoreError(code, message);
}

}  // namespace

bool editsOneOccurrence(const ParsedItem& item, const EventRecord& event, EventSpan span) {
  return item.repeating && event.occurrenceDate &&
         !(span == EventSpan::futureEvents && *event.occurrenceDate == item.event().startDate);
}

ItemEditor::ItemEditor(std::filesystem::path root, VdirIndex& index, const ics::Zone* floatingZone,
                       std::function<void()> changed, std::function<ExpansionBudget()> budget,
                       std::function<void(std::string_view)> afterMoveStep)
    : files_(std::move(root), std::move(afterMoveStep)),
      index_(index),
      floatingZone_(floatingZone),
      changed_(std::move(changed)),
      budget_(std::move(budget)) {}

std::string ItemEditor::idOf(const std::string& rel, const std::string& uid) const {
  if (std::optional<std::string> id = index_.itemIn(rel, uid)) {
    return *id;
  }
  fail(CalendarStoreErrorCode::io, "The saved item could not be read back from " + rel + ".");
}

void ItemEditor::write(const std::string& rel, ics::Component doc) {
  files_.write(rel, std::move(doc));
  index_.refreshFile(rel);
  changed_();
}

// Writes an edited document of the item `uid` in `rel`, moving the item to
// `targetCol` when that differs from its folder. Returns the item's file.
std::string ItemEditor::commit(std::string rel, const std::string& uid, ics::Component doc,
                               const std::string& targetCol) {
  if (targetCol == collectionOf(rel)) {
    write(rel, std::move(doc));
    return rel;
  }
  ics::Component moved = splitOffItem(doc, uid);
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
  applyReminder(doc, doc.children.back(), r, context);
  std::string rel = files_.newFileName(collection, uid);
  write(rel, std::move(doc));
  return idOf(rel, uid);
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
  base.set("UID", uid);
  base.set("CREATED", ics::formatUtc(context.now)).parameters.clear();
  doc.children.push_back(std::move(base));
  applyEvent(doc, doc.children.back(), e, true, context);
  std::string rel = files_.newFileName(collection, uid);
  write(rel, std::move(doc));
  return idOf(rel, uid);
}

std::string ItemEditor::updateReminder(const IndexedItem& item, const std::string& targetCol,
                                       const ReminderRecord& r, const WriteContext& context) {
  std::string uid = item.data.uid;
  ics::Component doc = files_.load(item.file);
  ics::Component* todo = masterOf(doc, uid);
  if (todo == nullptr) {
    fail(CalendarStoreErrorCode::notFound, "The reminder is no longer in its file.");
  }
  applyReminder(doc, *todo, r, context);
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
  bool oneOccurrence = editsOneOccurrence(item.data, e, span);
  if (!oneOccurrence) {
    applyEvent(doc, *master, e, true, context);
  } else {
    Date occurrence = *e.occurrenceDate;
    requireOccurrence(item, occurrence);
    if (span != EventSpan::thisEvent) {
      return splitSeries(item, std::move(doc), e, targetCol, context);
    }
    const EventRecord& original = item.data.event();
    double length = original.endDate.secondsSince(original.startDate);
    ics::Component& override = overrideFor(doc, *master, uid, occurrence, length, context);
    applyEvent(doc, override, e, false, context);
  }
  std::string rel = commit(item.file, uid, std::move(doc), targetCol);
  const IndexedItem& saved = index_.items().at(idOf(rel, uid));
  if (oneOccurrence) {
    for (const EventRecord& o : saved.data.overrides) {
      if (o.occurrenceDate == e.occurrenceDate) {
        return o;
      }
    }
  }
  return saved.data.event();
}

// This and the later occurrences become a series of their own.
EventRecord ItemEditor::splitSeries(const IndexedItem& item, ics::Component doc,
                                    const EventRecord& e, const std::string& targetCol,
                                    const WriteContext& context) {
  std::string rel = item.file;
  std::string uid = item.data.uid;
  endSeriesBefore(doc, *masterOf(doc, uid), *e.occurrenceDate, uid, floatingZone_);
  ics::Component base = withoutRecurrence(*masterOf(doc, uid));
  EventRecord rest = e;
  rest.occurrenceDate.reset();
  std::string newId = createEvent(targetCol, rest, std::move(base), context);
  try {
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
  calendar_detail::removeItem(doc, uid);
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
  if (master == nullptr || master->find("DTSTART") == nullptr) {
    fail(CalendarStoreErrorCode::notFound, "The event is no longer in its file.");
  }
  if (span == EventSpan::thisEvent) {
    excludeOccurrence(doc, *master, uid, occurrence, context);
  } else {
    endSeriesBefore(doc, *master, occurrence, uid, floatingZone_);
  }
  commit(item.file, uid, std::move(doc), collectionOf(item.file));
}

void ItemEditor::requireOccurrence(const IndexedItem& item, Date occurrence) const {
  std::vector<EventRecord> found;
  ExpansionBudget budget = budget_();
  expandOccurrences(item.data, occurrence.adding(-1), occurrence.adding(1), floatingZone_, budget,
                    found);
  bool has = std::any_of(item.data.overrides.begin(), item.data.overrides.end(),
                         [&](const EventRecord& o) { return o.occurrenceDate == occurrence; }) ||
             std::any_of(found.begin(), found.end(),
                         [&](const EventRecord& e) { return e.occurrenceDate == occurrence; });
  if (!has) {
    fail(CalendarStoreErrorCode::notFound, "The event has no occurrence at that time.");
  }
}

}  // namespace pavisk::calendar_detail
