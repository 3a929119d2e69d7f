/*
 * Finds, splits and edits the components that make up one item of a parsed calendar document, all
 * in memory. Components are matched by UID, so nameItems() has to run before the rest can see a
 * component that came without one. The series edits take the document together with a master found
 * by masterOf(), and add or erase children of that same document. References and pointers to
 * components should therefore be looked up again after such an edit.
 */
#include "platform/calendar/item_components.hpp"

#include <algorithm>

#include "platform/calendar/item_reader.hpp"

namespace pavisk::calendar_detail {
namespace {

constexpr const char* kProductId = "-//Quenbo//Calendar Store//EN";

bool isOverrideAt(const ics::Component& c, const ics::Component& doc, const std::string& uid,
                  Date occurrence, const ics::Zone* floatingZone) {
  if (!belongsTo(c, uid)) {
    return false;
  }
  // An absent or unreadable RECURRENCE-ID matches no occurrence, so masters are never taken for
  // overrides here.
  std::optional<Date> rid = recurrenceIdOf(c, doc, floatingZone);
  return rid && *rid == occurrence;
}

// The RRULE's text without UNTIL and COUNT.
std::string ruleWithoutEnd(std::string_view v) {
  // Rebuilds the rule from its kept parts in their order: "FREQ=DAILY;COUNT=5;INTERVAL=2" gives
  // "FREQ=DAILY;INTERVAL=2". Keys are compared in upper case, and empty parts are dropped so no
  // doubled semicolons remain.
  std::string out;
  while (!v.empty()) {
    size_t semi = v.find(';');
    std::string part(v.substr(0, semi));
    std::string key = ics::upperAscii(part.substr(0, part.find('=')));
    if (key != "UNTIL" && key != "COUNT" && !part.empty()) {
      out += (out.empty() ? "" : ";") + part;
    }
    if (semi == std::string_view::npos) {
      break;
    }
    v.remove_prefix(semi + 1);
  }
  return out;
}

}  // namespace

ics::Component newDocument() {
  ics::Component cal;
  cal.name = "VCALENDAR";
  cal.add("VERSION", "2.0");
  cal.add("PRODID", kProductId);
  return cal;
}

bool isItemComponent(const ics::Component& c) {
  return c.name == "VTODO" || c.name == "VEVENT";
}

// The list from itemUids() is read by child position, so it is taken once, before any UID is set,
// and children that are not items still count in the index.
void nameItems(ics::Component& doc, const std::string& fileStem) {
  const std::vector<std::string> uids = itemUids(doc, fileStem);
  for (size_t i = 0; i < doc.children.size(); ++i) {
    ics::Component& c = doc.children[i];
    const ics::Property* p = c.find("UID");
    if (isItemComponent(c) && (p == nullptr || p->value.empty())) {
      // An empty UID property may carry parameters, which would otherwise stay on the new value.
      c.set("UID", uids[i]).parameters.clear();
    }
  }
}

bool belongsTo(const ics::Component& c, const std::string& uid) {
  if (!isItemComponent(c)) {
    return false;
  }
  // A component without a UID belongs to no item, not even when `uid` is empty.
  const ics::Property* p = c.find("UID");
  return p != nullptr && p->value == uid;
}

// The pointer leads into `doc.children` and holds only until children are added or erased.
ics::Component* masterOf(ics::Component& doc, const std::string& uid) {
  ics::Component* master = nullptr;
  ics::Component* first = nullptr;
  for (ics::Component& c : doc.children) {
    if (belongsTo(c, uid)) {
      if (c.find("RECURRENCE-ID") == nullptr) {
        if (master == nullptr || supersedes(c, *master)) {
          master = &c;  // of several revisions, the newest (as the reader)
        }
      } else if (first == nullptr) {
        first = &c;
      }
    }
  }
  return master != nullptr ? master : first;
}

bool holdsItems(const ics::Component& doc) {
  return std::any_of(doc.children.begin(), doc.children.end(), isItemComponent);
}

void removeItem(ics::Component& doc, const std::string& uid) {
  std::erase_if(doc.children, [&](const ics::Component& c) { return belongsTo(c, uid); });
}

ics::Component splitOffItem(ics::Component& doc, const std::string& uid) {
  // The whole calendar is copied before anything is erased, so its properties and its other
  // children, such as time zones, end up in both documents.
  ics::Component moved = doc;
  std::erase_if(moved.children,
                [&](const ics::Component& c) { return isItemComponent(c) && !belongsTo(c, uid); });
  removeItem(doc, uid);
  return moved;
}

std::optional<Date> recurrenceIdOf(const ics::Component& c, const ics::Component& doc,
                                   const ics::Zone* floatingZone) {
  const ics::Property* rid = c.find("RECURRENCE-ID");
  if (rid == nullptr) {
    return std::nullopt;
  }
  std::optional<ics::TimeRef> t = ics::readTime(*rid, doc);
  if (!t) {
    return std::nullopt;
  }
  return ics::toInstant(*t, floatingZone);
}

// `master` must have a DTSTART, which serves as the pattern for the new times. When several
// overrides name the same occurrence, the last one is returned.
ics::Component& overrideFor(ics::Component& doc, ics::Component& master, const std::string& uid,
                            Date occurrence, double length, const WriteContext& context) {
  ics::Component* found = nullptr;
  for (ics::Component& c : doc.children) {
    if (isOverrideAt(c, doc, uid, occurrence, context.floatingZone)) {
      found = &c;
    }
  }
  if (found != nullptr) {
    return *found;
  }
  // The copy keeps the master's other properties. The recurrence ones must go, or the override
  // would repeat as a series itself.
  ics::Component copy = master;
  for (const char* name : {"RRULE", "RDATE", "EXDATE", "EXRULE"}) {
    copy.remove(name);
  }
  const ics::Property* start = master.find("DTSTART");
  copy.properties.insert(copy.properties.begin() + 1,
                         timePropertyLike(doc, "RECURRENCE-ID", occurrence, *start, context));
  // The override starts as the occurrence it replaces.
  setTimeProperty(doc, copy, "DTSTART", occurrence, *start, context);
  // With a `length` of 3600, an occurrence at 09:00 ends at 10:00. A master without DTEND gets
  // none here, so what the copy inherited stays as it is.
  if (const ics::Property* end = master.find("DTEND")) {
    setTimeProperty(doc, copy, "DTEND", occurrence.adding(length), *end, context);
  }
  // Adding a child can move the others in memory, so `master` must not be used after this.
  doc.children.push_back(std::move(copy));
  return doc.children.back();
}

void excludeOccurrence(ics::Component& doc, ics::Component& master, const std::string& uid,
                       Date occurrence, const WriteContext& context) {
  // `master` must have a DTSTART. The property is added before the erase below, which can shift
  // the children and leave `master` referring to another component.
  master.properties.push_back(
      timePropertyLike(doc, "EXDATE", occurrence, *master.find("DTSTART"), context));
  std::erase_if(doc.children, [&](const ics::Component& c) {
    return isOverrideAt(c, doc, uid, occurrence, context.floatingZone);
  });
}

void endSeriesBefore(ics::Component& doc, ics::Component& master, Date occurrence,
                     const std::string& uid, const ics::Zone* floatingZone) {
  std::optional<ics::TimeRef> start =
      master.find("DTSTART") ? ics::readTime(*master.find("DTSTART"), doc) : std::nullopt;
  Date until = occurrence.adding(-1);
  std::string untilText;
  if (start && start->wall.isDate) {
    untilText =
        ics::formatWallTime(ics::fromInstant(occurrence.adding(-86400), floatingZone, true));
  } else if (start && start->zone == nullptr) {
    // The wall time is written without the UTC mark, so that UNTIL stays floating like DTSTART.
    ics::WallTime w = ics::fromInstant(until, floatingZone);
    w.isUtc = false;
    untilText = ics::formatWallTime(w);
  } else {
    // A start with a zone needs UNTIL in UTC: an occurrence at 09:00:00Z on 14 March 2025 gives
    // 20250314T085959Z.
    untilText = ics::formatUtc(until);
  }
  for (ics::Property& p : master.properties) {
    if (p.name == "RRULE") {
      p.value = ruleWithoutEnd(p.value) + ";UNTIL=" + untilText;
    }
  }
  std::erase_if(doc.children, [&](const ics::Component& c) {
    if (!belongsTo(c, uid)) {
      return false;
    }
    // Overrides are judged by the occurrence they replace, not by the time they were moved to. One
    // without a readable RECURRENCE-ID is kept.
    std::optional<Date> rid = recurrenceIdOf(c, doc, floatingZone);
    return rid && *rid >= occurrence;
  });
}

ics::Component withoutRecurrence(const ics::Component& master) {
  ics::Component base = master;
  // RECURRENCE-ID is in the list because masterOf() falls back to an override when the item has no
  // master.
  for (const char* name : {"RRULE", "RDATE", "EXDATE", "EXRULE", "RECURRENCE-ID"}) {
    base.remove(name);
  }
  return base;
}

}  // namespace pavisk::calendar_detail
