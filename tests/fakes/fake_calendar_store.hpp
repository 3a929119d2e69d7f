/*
 * Keeps calendars, reminders and events in plain containers and answers queries from them. Item
 * saves and removals check write access first, then find the record and a calendar that allows
 * changes, then alter the containers, and call the observers last, so a refused change leaves the
 * records as they were and notifies nobody. Item saves also pass a scripted failure counter. A
 * repeating event is stored once as a series; changes to single occurrences sit beside it in
 * private maps, and queries build the occurrences afresh from both. Reads without full access come
 * back empty, while refused writes throw.
 */
#pragma once

// An in-memory calendar store for the item-store tests that need what a
// folder of calendar files cannot easily show: accounts of every type, saves
// that fail, access refused. It keeps the calendar-store contract the folder
// store keeps (tests/ports/calendar_store_contract_test.cpp runs the same
// cases on both), with two simplifications: repeating events know
// "FREQ=DAILY;COUNT=n" only, their occurrences exactly 24 hours apart, and
// splitting a series by saving "this and the future ones" is refused. New
// accounts and calendars are set up through the public members; store-changed
// observers are called on the saving thread once the change is made.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ports/calendar_store.hpp"
#include "support/dates.hpp"

namespace pavisk::testing {

// Holds no lock, and only the shared reading counter is atomic, so one fake must not be changed on
// one thread while another uses it.
class FakeCalendarStore : public CalendarStore {
 public:
  // `zone` reads floating and date-only due dates and zones new timed events.
  explicit FakeCalendarStore(Calendar zone = newYork()) : zone_(std::move(zone)) {}

  // Needs an entry for both types: the lookups use at(), which throws std::out_of_range for a type
  // that has been erased.
  std::map<EntityType, AuthorizationStatus> status = {
      {EntityType::reminder, AuthorizationStatus::fullAccess},
      {EntityType::event, AuthorizationStatus::fullAccess}};
  // The scripted answer to requestFullAccess, separate from the current status, so a test can
  // begin with access missing and decide whether asking for it helps.
  std::map<EntityType, bool> grant = {{EntityType::reminder, true}, {EntityType::event, true}};
  std::vector<EntityType> requests;
  std::vector<CalendarSource> allSources;
  std::vector<CalendarInfo> allCalendars;
  std::optional<std::string> defaultReminders, defaultEvents;
  // Accounts in which saving a new calendar fails, and with which error.
  std::map<std::string, CalendarStoreErrorCode> failingSources;
  // Makes saveCalendar throw a plain std::runtime_error, for callers that must cope with something
  // other than a CalendarStoreError. Item saves ignore it.
  bool failOtherError = false;
  // Fails the next item saves after this many more succeed (-1: never).
  int savesBeforeFailure = -1;
  // Stamped as the creation, modification and completion date of saves.
  Date now = referenceTime(760000000);

  // Keyed by the record's own identifier. A test that fills the map directly must keep key and
  // identifier equal, since saves look up by one and store by the other.
  std::map<std::string, ReminderRecord> reminders;
  std::vector<EventRecord> eventRecords;  // single events and whole series
  // One counter serves calendars, reminders and events: a first calendar becomes "cal-1" and a
  // reminder saved next "rem-2".
  int nextId = 1;

  // --- access
  AuthorizationStatus authorizationStatus(EntityType type) const override {
    return status.at(type);
  }
  // A refusal leaves the status as it was, so access a test has already set to fullAccess is not
  // withdrawn by asking again.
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
  // An unknown calendar and one whose type may not be read give the same empty answer. The
  // default-calendar getters go through here and so follow the same rule.
  std::optional<CalendarInfo> calendar(const std::string& id) const override {
    const CalendarInfo* found = findCalendar(id);
    if (found == nullptr || !canRead(found->entityType))
      return std::nullopt;
    return *found;
  }
  std::optional<CalendarInfo> defaultCalendarForNewReminders() const override {
    return defaultReminders ? calendar(*defaultReminders) : std::nullopt;
  }
  std::optional<CalendarInfo> defaultCalendarForNewEvents() const override {
    return defaultEvents ? calendar(*defaultEvents) : std::nullopt;
  }
  // The scripted failures come before the access check, so they show even when access is refused.
  // They depend on the account named in `info`, for existing calendars as well as new ones.
  CalendarInfo saveCalendar(const CalendarInfo& info) override {
    if (failOtherError)
      throw std::runtime_error("disk full");
    if (auto it = failingSources.find(info.sourceIdentifier); it != failingSources.end()) {
      throw CalendarStoreError(it->second, "refused");
    }
    requireWrite(info.entityType);
    CalendarInfo saved;
    if (info.identifier.empty()) {
      const bool known = std::any_of(allSources.begin(), allSources.end(), [&](const auto& s) {
        return s.identifier == info.sourceIdentifier;
      });
      if (!known)
        fail(CalendarStoreErrorCode::notFound, "no account " + info.sourceIdentifier);
      saved = info;
      saved.identifier = "cal-" + std::to_string(nextId++);
      allCalendars.push_back(saved);
    } else {
      // Only title and colour are taken over; the stored account, type and other fields stay, and
      // the returned copy shows them rather than what the caller passed.
      CalendarInfo& existing = writableCalendar(info.identifier);
      existing.title = info.title;
      existing.color = info.color;
      saved = existing;
    }
    notifyObservers();
    return saved;
  }

  // Sets up a calendar without access checks or notification. The returned reference points into a
  // vector, so use it before the next calendar is added, which may move the elements. The
  // identifier is not checked for duplicates; lookups take the first match.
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
    // For a repeating event this is the series record itself, with the start of the whole series
    // and not that of an occurrence.
    if (const EventRecord* e = findEvent(id); e != nullptr && canRead(EntityType::event))
      return *e;
    return std::nullopt;
  }
  ReminderRecord saveReminder(const ReminderRecord& r) override {
    requireWrite(EntityType::reminder);
    ReminderRecord saved = r;
    // Points at the stored record, which stays unchanged until the assignment near the end, so the
    // completion logic can compare old and new values.
    const ReminderRecord* before = nullptr;
    if (saved.identifier.empty()) {
      saved.calendarIdentifier = target(r.calendarIdentifier, EntityType::reminder);
      stampNew(saved, "rem-");
    } else {
      const auto found = reminders.find(saved.identifier);
      if (found == reminders.end())
        fail(CalendarStoreErrorCode::notFound, "no reminder " + saved.identifier);
      before = &found->second;
      // The calendar the reminder is in now must allow changes too, not only the one it goes to:
      // moving a reminder out of a read-only calendar is refused.
      writableCalendar(before->calendarIdentifier);
      saved.calendarIdentifier = r.calendarIdentifier.empty()
                                     ? before->calendarIdentifier
                                     : target(r.calendarIdentifier, EntityType::reminder);
      // Counted only after the other checks, so a save refused for access, a missing record or its
      // calendar does not use up one of the scripted successes.
      countSave();
      // Identity and creation date come from the stored record, whatever the caller's copy says.
      saved.externalIdentifier = before->externalIdentifier;
      saved.creationDate = before->creationDate;
    }
    // Ticked off now: the moment of this save, unless the record brings a
    // date of its own. Reopening drops the date.
    const bool wasCompleted = before != nullptr && before->completed;
    const std::optional<Date> storedDate =
        before != nullptr ? before->completionDate : std::nullopt;
    const bool dateDiffers = saved.completionDate != storedDate;
    // An open reminder ticked without a date gets `now`; ticked with a date of its own, it keeps
    // that one. One already completed keeps its date when saved unchanged, takes a different date
    // if given, and gets `now` if the date was cleared.
    if (saved.completed && (!wasCompleted || dateDiffers)) {
      saved.completionDate =
          !wasCompleted && !dateDiffers ? now : saved.completionDate.value_or(now);
    }
    if (!saved.completed)
      saved.completionDate.reset();
    // Reminders never repeat in this fake, so the flag is cleared whatever the caller passed.
    saved.hasRecurrenceRules = false;
    saved.lastModified = now;
    reminders[saved.identifier] = saved;
    notifyObservers();
    return saved;
  }
  EventRecord saveEvent(const EventRecord& e, EventSpan span) override {
    requireWrite(EntityType::event);
    EventRecord saved = e;
    if (saved.identifier.empty()) {
      saved.calendarIdentifier = target(e.calendarIdentifier, EntityType::event);
      stampNew(saved, "ev-");
      eventRecords.push_back(master(saved));
      notifyObservers();
      return eventRecords.back();
    }
    EventRecord* series = findEvent(saved.identifier);
    if (series == nullptr)
      fail(CalendarStoreErrorCode::notFound, "no event " + saved.identifier);
    writableCalendar(series->calendarIdentifier);
    saved.calendarIdentifier = e.calendarIdentifier.empty()
                                   ? series->calendarIdentifier
                                   : target(e.calendarIdentifier, EntityType::event);
    // Replaces the stored record as a whole. This covers single events, saves without an
    // occurrence date, and "future" saves that start at the first occurrence.
    if (!oneOccurrence(*series, e, span)) {
      countSave();
      saved.externalIdentifier = series->externalIdentifier;
      saved.creationDate = series->creationDate;
      *series = master(saved);
      notifyObservers();
      return *series;
    }
    // One occurrence: it is kept apart from the series, under the series'
    // identifier, as the occurrence that started at occurrenceDate.
    const Date original = *e.occurrenceDate;
    // Checked before the span, so a time that is not in the series gives notFound even for a save
    // of the future ones.
    if (!hasOccurrence(*series, original))
      fail(CalendarStoreErrorCode::notFound, "no occurrence at that time");
    if (span == EventSpan::futureEvents)
      throw std::logic_error("FakeCalendarStore does not split a series");
    countSave();
    EventRecord occurrence = saved;
    occurrence.externalIdentifier = series->externalIdentifier;
    occurrence.creationDate = series->creationDate;
    occurrence.lastModified = now;
    // The rules come from the series, not the caller, so a changed occurrence still reads as part
    // of a repeating event. Its startDate may have moved, while occurrenceDate keeps the original
    // start by which it is found again.
    occurrence.recurrenceRules = series->recurrenceRules;
    occurrence.hasRecurrenceRules = true;
    occurrence.occurrenceDate = original;
    overrides_[series->identifier][original.secondsSince1970()] = occurrence;
    notifyObservers();
    return occurrence;
  }
  void removeReminder(const std::string& id) override {
    requireWrite(EntityType::reminder);
    const auto found = reminders.find(id);
    if (found == reminders.end())
      fail(CalendarStoreErrorCode::notFound, "no reminder " + id);
    writableCalendar(found->second.calendarIdentifier);
    reminders.erase(found);
    notifyObservers();
  }
  void removeEvent(const EventRecord& e, EventSpan span) override {
    requireWrite(EntityType::event);
    EventRecord* series = findEvent(e.identifier);
    if (series == nullptr)
      fail(CalendarStoreErrorCode::notFound, "no event " + e.identifier);
    writableCalendar(series->calendarIdentifier);
    // All traces of the series go with it, so that no exceptions stay behind under its identifier.
    if (!oneOccurrence(*series, e, span)) {
      overrides_.erase(e.identifier);
      exdates_.erase(e.identifier);
      seriesEnds_.erase(e.identifier);
      std::erase_if(eventRecords,
                    [&](const EventRecord& x) { return x.identifier == e.identifier; });
    } else {
      const Date original = *e.occurrenceDate;
      // An occurrence already removed is no longer in the series, so removing it twice gives
      // notFound.
      if (!hasOccurrence(*series, original))
        fail(CalendarStoreErrorCode::notFound, "no occurrence at that time");
      auto& moved = overrides_[e.identifier];
      if (span == EventSpan::thisEvent) {
        // The start is excluded and any changed version dropped; the rest of the series stays as
        // it is.
        exdates_[e.identifier].insert(original.secondsSince1970());
        moved.erase(original.secondsSince1970());
      } else {
        // The end is exclusive: the occurrence at `original` goes as well. As `original` had to be
        // a remaining occurrence, a second cut can only bring the end forward.
        seriesEnds_[e.identifier] = original;
        moved.erase(moved.lower_bound(original.secondsSince1970()), moved.end());
      }
    }
    notifyObservers();
  }

  // --- queries
  std::vector<ReminderRecord> incompleteReminders(
      std::optional<Date> dueEnd,
      const std::optional<std::vector<std::string>>& cals) const override {
    std::vector<ReminderRecord> out;
    if (!canRead(EntityType::reminder))
      return out;
    // The map gives the order, which is that of identifiers as text: "rem-10" comes before
    // "rem-2".
    for (const auto& [id, r] : reminders) {
      if (r.completed || !inCalendars(r.calendarIdentifier, cals))
        continue;
      if (dueEnd) {
        // With a bound, reminders without a due date are left out, and so is one due exactly at
        // dueEnd. Without a bound both are returned.
        const std::optional<Date> due = dueInstant(r);
        if (!due || *due >= *dueEnd)
          continue;
      }
      out.push_back(r);
    }
    return out;
  }
  std::vector<ReminderRecord> completedReminders(
      std::optional<Date> from, std::optional<Date> to,
      const std::optional<std::vector<std::string>>& cals) const override {
    std::vector<ReminderRecord> out;
    if (!canRead(EntityType::reminder))
      return out;
    for (const auto& [id, r] : reminders) {
      if (!r.completed || !inCalendars(r.calendarIdentifier, cals))
        continue;
      // A completed reminder without a date is returned only when neither bound is set. This check
      // also guards the dereferences below, where `from` is inclusive and `to` exclusive.
      if ((from || to) && !r.completionDate)
        continue;
      if ((from && *r.completionDate < *from) || (to && *r.completionDate >= *to))
        continue;
      out.push_back(r);
    }
    return out;
  }
  std::vector<EventRecord> events(
      Date start, Date end, const std::optional<std::vector<std::string>>& cals) const override {
    std::vector<EventRecord> out;
    if (!canRead(EntityType::event))
      return out;
    auto consider = [&](const EventRecord& e) {
      // For the range 10:00 to 11:00, an event from 9:00 to 10:00 is out and one from 11:00 is
      // out, but an event of no length at 10:00 is in, which the second condition is there for.
      const bool overlaps =
          e.startDate < end &&
          (e.endDate > start || (e.startDate >= start && e.endDate <= e.startDate));
      if (overlaps)
        out.push_back(e);
    };
    for (const auto& series : eventRecords) {
      if (!inCalendars(series.calendarIdentifier, cals))
        continue;
      if (!series.hasRecurrenceRules) {
        consider(series);
        continue;
      }
      for (const Date original : occurrenceStarts(series)) {
        // A changed occurrence is tested by its new times, so one moved into the range is found
        // though its original start lies outside, and one moved away is not.
        if (const EventRecord* moved = overrideOf(series.identifier, original)) {
          EventRecord occurrence = *moved;
          // Follows the calendar the series is in now, so an occurrence changed before the series
          // moved does not show the old one.
          occurrence.calendarIdentifier = series.calendarIdentifier;
          consider(occurrence);
          continue;
        }
        EventRecord occurrence = series;
        occurrence.startDate = original;
        // Each occurrence has the length of the series record: 9:00 to 10:30 gives 5400 seconds
        // after every start.
        occurrence.endDate = original.adding(series.endDate.secondsSince(series.startDate));
        occurrence.occurrenceDate = original;
        consider(occurrence);
      }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.startDate < b.startDate; });
    return out;
  }

  std::vector<EventRecord> eventsOf(const std::vector<std::string>& identifiers, Date start,
                                    Date end) const override {
    // Filtering the result of events() keeps its access rule, range test and order by start. An
    // empty identifier list gives an empty result.
    std::vector<EventRecord> out = events(start, end, std::nullopt);
    std::erase_if(out, [&](const EventRecord& e) {
      return std::find(identifiers.begin(), identifiers.end(), e.identifier) == identifiers.end();
    });
    return out;
  }

  // --- observers
  // Its members are changed directly by tests, so the fake cannot tell when
  // its data changed: every reading is a new count, and nothing is ever
  // taken as unchanged.
  std::uint64_t changeCount() const override { return ++readings_; }
  // Nor which items changed.
  std::optional<CalendarChanges> changesSince(std::uint64_t) const override {
    return std::nullopt;
  }
  StoreObserverToken addStoreChangedObserver(std::function<void()> handler) override {
    const StoreObserverToken token = nextToken_++;
    observers_[token] = std::move(handler);
    return token;
  }
  void removeStoreChangedObserver(StoreObserverToken token) override { observers_.erase(token); }

 private:
  [[noreturn]] static void fail(CalendarStoreErrorCode code, const std::string& message) {
    throw CalendarStoreError(code, message);
  }
  // Stricter than requireWrite: with writeOnly access a save succeeds and returns its record, yet
  // queries do not show it.
  bool canRead(EntityType type) const { return status.at(type) == AuthorizationStatus::fullAccess; }
  void requireWrite(EntityType type) const {
    const AuthorizationStatus s = status.at(type);
    if (s != AuthorizationStatus::fullAccess && s != AuthorizationStatus::writeOnly)
      fail(CalendarStoreErrorCode::accessDenied, "no access");
  }
  static bool inCalendars(const std::string& id,
                          const std::optional<std::vector<std::string>>& cals) {
    return !cals || std::find(cals->begin(), cals->end(), id) != cals->end();
  }
  void countSave() {
    // The counter stays at 0 once it gets there: with 2, two saves succeed and later ones fail
    // until a test sets it again.
    if (savesBeforeFailure == 0)
      fail(CalendarStoreErrorCode::io, "disk full");
    if (savesBeforeFailure > 0)
      --savesBeforeFailure;
  }
  // Counts the save of a new item and gives it its identifiers and creation date.
  template <typename Record>
  void stampNew(Record& record, const std::string& prefix) {
    countSave();
    record.identifier = prefix + std::to_string(nextId++);
    record.externalIdentifier = "uid-" + record.identifier;
    record.creationDate = now;
  }
  const CalendarInfo* findCalendar(const std::string& id) const {
    for (const auto& c : allCalendars) {
      if (c.identifier == id)
        return &c;
    }
    return nullptr;
  }
  CalendarInfo& writableCalendar(const std::string& id) {
    for (auto& c : allCalendars) {
      if (c.identifier != id)
        continue;
      if (!c.allowsContentModifications)
        fail(CalendarStoreErrorCode::readOnly, "read-only calendar " + id);
      return c;
    }
    // fail() is [[noreturn]], which is why no return is needed after it.
    fail(CalendarStoreErrorCode::notFound, "no calendar " + id);
  }
  // The calendar a save goes to: the record's, else the default one.
  std::string target(const std::string& requested, EntityType type) {
    std::string id = requested;
    if (id.empty()) {
      const auto& fallback = type == EntityType::reminder ? defaultReminders : defaultEvents;
      if (!fallback)
        fail(CalendarStoreErrorCode::invalidArgument, "no calendar given");
      id = *fallback;
    }
    // A default calendar passes the same check as a named one, so a missing or read-only default
    // refuses the save.
    return writableCalendar(id).identifier;
  }
  // The pointer leads into eventRecords and must not be used after records are added or erased
  // there.
  EventRecord* findEvent(const std::string& id) {
    for (auto& e : eventRecords) {
      if (e.identifier == id)
        return &e;
    }
    return nullptr;
  }
  const EventRecord* findEvent(const std::string& id) const {
    return const_cast<FakeCalendarStore*>(this)->findEvent(id);
  }
  // The record as a single event or a whole series is kept.
  EventRecord master(EventRecord e) const {
    for (const auto& rule : e.recurrenceRules) {
      if (rule.rfind("FREQ=DAILY;COUNT=", 0) != 0)
        throw std::logic_error("FakeCalendarStore knows only FREQ=DAILY;COUNT=n, not " + rule);
    }
    // Derives the flag from the rules, so the two agree. occurrenceStarts relies on this when it
    // takes the first rule; records a test adds directly must agree as well.
    e.hasRecurrenceRules = !e.recurrenceRules.empty();
    e.occurrenceDate.reset();
    e.lastModified = now;
    if (e.allDay)
      e.timeZone.reset();
    else if (!e.timeZone)
      e.timeZone = zone_.zoneId();
    return e;
  }
  static bool oneOccurrence(const EventRecord& series, const EventRecord& e, EventSpan span) {
    // Cutting at the very first start would leave nothing before it, so that case counts as the
    // whole series.
    return series.hasRecurrenceRules && e.occurrenceDate &&
           !(span == EventSpan::futureEvents && *e.occurrenceDate == series.startDate);
  }
  // The original starts of a series' occurrences that are still there.
  std::vector<Date> occurrenceStarts(const EventRecord& series) const {
    const std::string& rule = series.recurrenceRules.front();
    const int count = std::stoi(rule.substr(rule.find("COUNT=") + 6));
    const auto excluded = exdates_.find(series.identifier);
    const auto ends = seriesEnds_.find(series.identifier);
    std::vector<Date> starts;
    for (int i = 0; i < count; ++i) {
      const Date start = series.startDate.adding(i * 86400.0);
      // Starts only grow, so the first one at or past the end finishes the loop. Excluded starts
      // still use up the count: COUNT=3 with the second day excluded gives days one and three.
      if (ends != seriesEnds_.end() && start >= ends->second)
        break;
      if (excluded != exdates_.end() && excluded->second.contains(start.secondsSince1970()))
        continue;
      starts.push_back(start);
    }
    return starts;
  }
  bool hasOccurrence(const EventRecord& series, Date original) const {
    const auto starts = occurrenceStarts(series);
    // Needs the exact start, not just the same day: for a series at 9:00, a time of 9:01 matches
    // nothing.
    return std::find(starts.begin(), starts.end(), original) != starts.end();
  }
  const EventRecord* overrideOf(const std::string& id, Date original) const {
    const auto series = overrides_.find(id);
    if (series == overrides_.end())
      return nullptr;
    const auto found = series->second.find(original.secondsSince1970());
    return found == series->second.end() ? nullptr : &found->second;
  }
  std::optional<Date> dueInstant(const ReminderRecord& r) const {
    if (!r.dueDateComponents)
      return std::nullopt;
    const DueDateComponents& c = *r.dueDateComponents;
    std::optional<Calendar> zoned;
    if (c.timeZone)
      zoned = *c.timeZone == "UTC" ? Calendar::utc() : Calendar::inZone(*c.timeZone);
    // The reminder's own zone wins over the store's. A date without a time counts from midnight
    // there, so it is already due at the start of its day.
    const Calendar& in = zoned ? *zoned : zone_;
    return in.date(c.year, c.month, c.day, c.hour.value_or(0), c.minute.value_or(0),
                   c.second.value_or(0));
  }
  // Calls each handler still registered when its turn comes, so that one
  // removed by an earlier handler is not called.
  void notifyObservers() {
    // Works from a copy of the tokens, because handlers may add or remove observers while the loop
    // runs. One added during the round is first called at the next change.
    std::vector<StoreObserverToken> tokens;
    for (const auto& [token, handler] : observers_)
      tokens.push_back(token);
    for (const StoreObserverToken token : tokens) {
      const auto found = observers_.find(token);
      if (found == observers_.end())
        continue;
      // Copied so that a handler that removes itself does not destroy the function being run.
      const std::function<void()> handler = found->second;
      handler();
    }
  }

  Calendar zone_;
  // Removed occurrences by series, as original starts in seconds since 1970, the same key the
  // changed occurrences use.
  std::map<std::string, std::set<double>> exdates_;
  // The exclusive end of a series that was cut short; a series without an entry runs to its full
  // count.
  std::map<std::string, Date> seriesEnds_;
  // Moved occurrences by series and original start (seconds since 1970).
  std::map<std::string, std::map<double, EventRecord>> overrides_;
  std::map<StoreObserverToken, std::function<void()>> observers_;
  StoreObserverToken nextToken_ = 1;
  // Shared by every fake, so that copies and moves stay simple.
  static inline std::atomic<std::uint64_t> readings_{0};
};

}  // namespace pavisk::testing
