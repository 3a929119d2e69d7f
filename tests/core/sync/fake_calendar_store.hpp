/*
 * Keeps calendars, reminders and events in containers, mostly public ones that a test fills or
 * inspects directly, and answers the calendar calls from them. Reads of calendars, single items
 * and events pass through canRead, so changing status hides data without deleting it. Item saves
 * first pass countSave, which throws once the allowed number is used up; calendar saves have two
 * failure switches of their own. A repeating event is stored once and expanded in events(), where
 * exdates takes occurrences out and overrides puts the edited ones back.
 */
#pragma once

// An in-memory calendar store for the item-store tests that need what a
// folder of calendar files cannot easily show: accounts of every type, saves
// that fail, access refused. Repeating events know "FREQ=DAILY;COUNT=n" only.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ports/calendar_store.hpp"

namespace pavisk::testing {

class FakeCalendarStore : public CalendarStore {
 public:
  // Types are looked up with at(), which throws for a missing key, so change an entry here rather
  // than erase it.
  std::map<EntityType, AuthorizationStatus> status = {
      {EntityType::reminder, AuthorizationStatus::fullAccess},
      {EntityType::event, AuthorizationStatus::fullAccess}};
  // The answer requestFullAccess gives for each type. False leaves status as it was; it does not
  // turn it into a refusal.
  std::map<EntityType, bool> grant = {{EntityType::reminder, true}, {EntityType::event, true}};
  std::vector<EntityType> requests;
  std::vector<CalendarSource> allSources;
  std::vector<CalendarInfo> allCalendars;
  // Identifiers, not titles. They are resolved through calendar(), so a default whose type cannot
  // be read comes back empty.
  std::optional<std::string> defaultReminders, defaultEvents;
  // Accounts in which saving a new calendar fails, and with which error.
  std::map<std::string, CalendarStoreErrorCode> failingSources;
  // Makes saveCalendar throw a plain std::runtime_error instead of a CalendarStoreError; it is
  // checked before failingSources.
  bool failOtherError = false;
  // Fails the next item saves after this many more succeed (-1: never).
  int savesBeforeFailure = -1;

  std::map<std::string, ReminderRecord> reminders;
  std::vector<EventRecord> eventRecords;  // series and single events
  // By series identifier, the starts (seconds since 1970) of the occurrences that events() leaves
  // out.
  std::map<std::string, std::set<double>> exdates;
  // One counter for calendars, reminders and events: a first calendar "cal-1" is followed by a
  // reminder "rem-2".
  int nextId = 1;

  // --- access
  AuthorizationStatus authorizationStatus(EntityType type) const override {
    return status.at(type);
  }
  AccessResponse requestFullAccess(EntityType type) override {
    requests.push_back(type);
    if (grant.at(type))
      status[type] = AuthorizationStatus::fullAccess;
    return {grant.at(type), std::nullopt};
  }

  // --- calendars
  std::vector<CalendarSource> sources() const override { return allSources; }
  std::vector<CalendarInfo> calendars(EntityType type) const override {
    std::vector<CalendarInfo> out;
    if (!canRead(type))
      return out;
    for (const auto& c : allCalendars) {
      if (c.entityType == type)
        out.push_back(c);
    }
    return out;
  }
  std::optional<CalendarInfo> calendar(const std::string& id) const override {
    for (const auto& c : allCalendars) {
      if (c.identifier == id && canRead(c.entityType))
        return c;
    }
    return std::nullopt;
  }
  std::optional<CalendarInfo> defaultCalendarForNewReminders() const override {
    return defaultReminders ? calendar(*defaultReminders) : std::nullopt;
  }
  std::optional<CalendarInfo> defaultCalendarForNewEvents() const override {
    return defaultEvents ? calendar(*defaultEvents) : std::nullopt;
  }
  CalendarInfo saveCalendar(const CalendarInfo& info) override {
    if (failOtherError)
      throw std::runtime_error("disk full");
    // Checked before the search for an existing calendar, so renaming one in a failing account is
    // refused as well.
    if (auto it = failingSources.find(info.sourceIdentifier); it != failingSources.end()) {
      throw CalendarStoreError(it->second, "refused");
    }
    for (auto& c : allCalendars) {
      // An existing calendar takes over only the title and color. An empty or unknown identifier
      // falls through, and the calendar is added under a fresh one.
      if (!info.identifier.empty() && c.identifier == info.identifier) {
        c.title = info.title;
        c.color = info.color;
        return c;
      }
    }
    CalendarInfo made = info;
    made.identifier = "cal-" + std::to_string(nextId++);
    allCalendars.push_back(made);
    return made;
  }

  // The reference points into allCalendars, so it is valid only until another calendar is added
  // and the vector may move.
  CalendarInfo& addCalendar(std::string id, std::string title, EntityType type,
                            CalendarType calType = CalendarType::local,
                            std::string source = "local") {
    CalendarInfo c;
    c.identifier = std::move(id);
    c.title = std::move(title);
    c.entityType = type;
    c.type = calType;
    c.sourceIdentifier = std::move(source);
    allCalendars.push_back(c);
    return allCalendars.back();
  }

  // --- items
  std::optional<CalendarItem> calendarItem(const std::string& id) const override {
    if (auto it = reminders.find(id); it != reminders.end() && canRead(EntityType::reminder)) {
      return it->second;
    }
    for (const auto& e : eventRecords) {
      if (e.identifier == id && canRead(EntityType::event))
        return e;
    }
    return std::nullopt;
  }
  ReminderRecord saveReminder(const ReminderRecord& r) override {
    // Comes before any change, so a failing save leaves the records and nextId untouched.
    countSave();
    ReminderRecord saved = r;
    if (saved.identifier.empty()) {
      saved.identifier = "rem-" + std::to_string(nextId++);
      saved.externalIdentifier = "uid-" + saved.identifier;
    }
    // Completing without a date stamps one; reopening keeps it.
    if (saved.completed && !saved.completionDate) {
      // A fixed instant instead of the clock keeps the result the same on each run.
      saved.completionDate = Date::fromSecondsSinceReference(760000000);
    }
    reminders[saved.identifier] = saved;
    return saved;
  }
  EventRecord saveEvent(const EventRecord& e, EventSpan) override {
    countSave();
    EventRecord saved = e;
    if (saved.identifier.empty()) {
      saved.identifier = "ev-" + std::to_string(nextId++);
      saved.externalIdentifier = "uid-" + saved.identifier;
    }
    if (saved.occurrenceDate) {
      // Detach the occurrence: hide it from the series, keep it as its own record.
      exdates[saved.identifier].insert(saved.occurrenceDate->secondsSince1970());
      EventRecord single = saved;
      single.recurrenceRules.clear();
      single.hasRecurrenceRules = false;
      single.occurrenceDate.reset();
      overrides.push_back(single);
      return saved;
    }
    for (auto& existing : eventRecords) {
      if (existing.identifier == saved.identifier) {
        existing = saved;
        return saved;
      }
    }
    eventRecords.push_back(saved);
    return saved;
  }
  void removeReminder(const std::string& id) override {
    if (!reminders.erase(id))
      throw CalendarStoreError(CalendarStoreErrorCode::notFound, "gone");
  }
  void removeEvent(const EventRecord& e, EventSpan) override {
    // With an occurrence date only that day is excluded and the series stays; without one the
    // whole record goes.
    if (e.occurrenceDate) {
      exdates[e.identifier].insert(e.occurrenceDate->secondsSince1970());
      return;
    }
    std::erase_if(eventRecords, [&](const EventRecord& x) { return x.identifier == e.identifier; });
  }

  // --- queries
  std::vector<ReminderRecord> incompleteReminders(
      std::optional<Date>, const std::optional<std::vector<std::string>>& cals) const override {
    std::vector<ReminderRecord> out;
    // The map yields reminders in text order of their identifiers, so "rem-10" comes before
    // "rem-2".
    for (const auto& [id, r] : reminders) {
      if (!r.completed && inCalendars(r.calendarIdentifier, cals))
        out.push_back(r);
    }
    return out;
  }
  std::vector<ReminderRecord> completedReminders(
      std::optional<Date> from, std::optional<Date>,
      const std::optional<std::vector<std::string>>& cals) const override {
    std::vector<ReminderRecord> out;
    for (const auto& [id, r] : reminders) {
      // The lower bound is inclusive, and a completed reminder without a completion date passes
      // it.
      if (r.completed && inCalendars(r.calendarIdentifier, cals) &&
          (!from || !r.completionDate || *r.completionDate >= *from)) {
        out.push_back(r);
      }
    }
    return out;
  }
  std::vector<EventRecord> events(
      Date start, Date end, const std::optional<std::vector<std::string>>& cals) const override {
    std::vector<EventRecord> out;
    if (!canRead(EntityType::event))
      return out;
    auto consider = [&](const EventRecord& e) {
      // The range is half-open: an event that ends exactly at start or begins exactly at end is
      // left out.
      if (inCalendars(e.calendarIdentifier, cals) && e.startDate < end && e.endDate > start) {
        out.push_back(e);
      }
    };
    for (const auto& e : eventRecords) {
      int count = 1;
      if (!e.recurrenceRules.empty()) {
        const auto& rule = e.recurrenceRules.front();
        // Only the first rule is read. The 6 skips "COUNT=", so "FREQ=DAILY;COUNT=3" gives 3.
        count = std::stoi(rule.substr(rule.find("COUNT=") + 6));
      }
      for (int i = 0; i < count; ++i) {
        EventRecord occurrence = e;
        // Steps are a fixed 86400 seconds: the third occurrence (i = 2) starts 172800 seconds
        // after the first.
        occurrence.startDate = e.startDate.adding(i * 86400.0);
        occurrence.endDate = e.endDate.adding(i * 86400.0);
        // Single events get no occurrence date, so saving one again replaces its record instead of
        // detaching it.
        if (count > 1)
          occurrence.occurrenceDate = occurrence.startDate;
        auto ex = exdates.find(e.identifier);
        // An exact comparison of doubles; it matches when the excluded date came from an earlier
        // events() call, which computes it the same way.
        if (ex != exdates.end() && ex->second.count(occurrence.startDate.secondsSince1970())) {
          continue;
        }
        consider(occurrence);
      }
    }
    // Overrides keep the series identifier but skip the exdates check; otherwise an edit that left
    // the start alone would be hidden by its own exclusion.
    for (const auto& o : overrides)
      consider(o);
    // Stable, so events with equal starts stay in stored order, with overrides last.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.startDate < b.startDate; });
    return out;
  }

  // No observer is kept, so changes made here are never announced.
  StoreObserverToken addStoreChangedObserver(std::function<void()>) override { return 1; }
  void removeStoreChangedObserver(StoreObserverToken) override {}

 private:
  bool canRead(EntityType type) const { return status.at(type) == AuthorizationStatus::fullAccess; }
  static bool inCalendars(const std::string& id,
                          const std::optional<std::vector<std::string>>& cals) {
    // No list means every calendar; an empty list matches none.
    return !cals || std::find(cals->begin(), cals->end(), id) != cals->end();
  }
  // With savesBeforeFailure at 2, two saves count it down to 0 and the third throws. It then stays
  // at 0, so later saves fail too until a test resets it; -1 is never touched.
  void countSave() {
    if (savesBeforeFailure == 0)
      throw CalendarStoreError(CalendarStoreErrorCode::io, "disk full");
    if (savesBeforeFailure > 0)
      --savesBeforeFailure;
  }
  std::vector<EventRecord> overrides;
};

}  // namespace pavisk::testing
