#include "core/sync/event_kit_store.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>
#include <variant>

#include "core/support/core_log.hpp"
#include "core/support/text.hpp"

namespace pavisk {

namespace {

constexpr double kDefaultEventSeconds = 3600;
constexpr double kMinimumEventSeconds = 900;

bool watchedByDefault(const CalendarInfo& calendar) {
  return calendar.type != CalendarType::subscription && calendar.type != CalendarType::birthday;
}

std::optional<std::string> nonEmpty(const std::string& text) {
  if (text.empty())
    return std::nullopt;
  return text;
}

Priority priorityFromNumber(int number) {
  if (number >= 1 && number <= 4)
    return Priority::high;
  if (number == 5)
    return Priority::medium;
  if (number >= 6 && number <= 9)
    return Priority::low;
  return Priority::none;
}

std::vector<std::string> identifiers(const std::vector<CalendarInfo>& calendars) {
  std::vector<std::string> ids;
  ids.reserve(calendars.size());
  for (const auto& calendar : calendars)
    ids.push_back(calendar.identifier);
  return ids;
}

CalendarAlarm absoluteAlarm(Date date) {
  CalendarAlarm alarm;
  alarm.absoluteDate = date;
  return alarm;
}

const ReminderRecord* asReminder(const std::optional<CalendarItem>& item) {
  return item ? std::get_if<ReminderRecord>(&*item) : nullptr;
}

const EventRecord* asEvent(const std::optional<CalendarItem>& item) {
  return item ? std::get_if<EventRecord>(&*item) : nullptr;
}

}  // namespace

EventKitStore::EventKitStore(std::shared_ptr<CalendarStore> ek, SourceConfig config,
                             Calendar calendar)
    : ek_(std::move(ek)), calendar_(std::move(calendar)), config_(std::move(config)) {}

// --- access, lists and calendars -------------------------------------------

EventKitStore::AccessAnswer EventKitStore::requestAccess() {
  auto ask = [this](EntityType type) {
    try {
      const AccessResponse response = ek_->requestFullAccess(type);
      return response.granted && !response.error;
    } catch (const std::exception&) {
      return false;
    }
  };
  AccessAnswer answer;
  answer.reminders = ask(EntityType::reminder);
  answer.events = ask(EntityType::event);
  return answer;
}

bool EventKitStore::remindersAuthorized() const {
  return ek_->authorizationStatus(EntityType::reminder) == AuthorizationStatus::fullAccess;
}

bool EventKitStore::eventsAuthorized() const {
  return ek_->authorizationStatus(EntityType::event) == AuthorizationStatus::fullAccess;
}

SourceConfig EventKitStore::config() const {
  std::lock_guard guard(lock_);
  return config_;
}

void EventKitStore::setConfig(SourceConfig config) {
  std::lock_guard guard(lock_);
  config_ = std::move(config);
}

std::optional<CalendarInfo> EventKitStore::findCalendar(
    const std::optional<std::string>& id) const {
  if (!id)
    return std::nullopt;
  return ek_->calendar(*id);
}

CalendarInfo EventKitStore::eventCalendar() const {
  const std::optional<std::string> id = config().eventCalendarID;
  if (auto calendar = findCalendar(id); calendar && calendar->entityType == EntityType::event) {
    return *calendar;
  }
  if (auto calendar = ek_->defaultCalendarForNewEvents())
    return *calendar;
  throw ItemStoreError::accessDenied("Calendars");
}

CalendarInfo EventKitStore::reminderList(ItemKind kind) {
  if (kind == ItemKind::task)
    return list(config().taskList);
  if (kind == ItemKind::todo)
    return list(config().todoList);
  const std::optional<std::string> id = config().reminderListID;
  if (auto calendar = findCalendar(id); calendar && calendar->entityType == EntityType::reminder) {
    return *calendar;
  }
  if (auto calendar = ek_->defaultCalendarForNewReminders())
    return *calendar;
  for (const auto& calendar : ek_->calendars(EntityType::reminder)) {
    if (calendar.allowsContentModifications)
      return calendar;
  }
  return list(kRemindersTitle);
}

std::string EventKitStore::listTitle(ItemKind kind) {
  return reminderList(kind).title;
}

std::vector<CalendarInfo> EventKitStore::watchedReminderLists() const {
  std::vector<CalendarInfo> watched;
  for (auto& calendar : ek_->calendars(EntityType::reminder)) {
    if (config().isWatched(calendar.identifier, calendar.title, true, true)) {
      watched.push_back(std::move(calendar));
    }
  }
  return watched;
}

std::vector<CalendarInfo> EventKitStore::watchedEventCalendars() const {
  std::vector<CalendarInfo> watched;
  for (auto& calendar : ek_->calendars(EntityType::event)) {
    if (config().isWatched(calendar.identifier, calendar.title, false,
                           watchedByDefault(calendar))) {
      watched.push_back(std::move(calendar));
    }
  }
  return watched;
}

std::vector<EventKitStore::Source> EventKitStore::allSources() const {
  std::vector<Source> sources;
  for (const auto& calendar : ek_->calendars(EntityType::reminder)) {
    sources.push_back({calendar.identifier, calendar.title, true, true, hex(calendar.color)});
  }
  for (const auto& calendar : ek_->calendars(EntityType::event)) {
    sources.push_back({calendar.identifier, calendar.title, false, watchedByDefault(calendar),
                       hex(calendar.color)});
  }
  return sources;
}

bool EventKitStore::migrateWatchedConfig() {
  // Without event access the store lists no calendars; migrating then would
  // hide nothing and drop the user's watched set for good. Wait for a start
  // that can see the calendars.
  if (!eventsAuthorized())
    return false;
  std::vector<SourceConfig::DefaultWatch> events;
  for (const auto& calendar : ek_->calendars(EntityType::event)) {
    events.push_back({calendar.identifier, watchedByDefault(calendar)});
  }
  if (events.empty())
    return false;
  // migrate() is pure, so one hold covers copy, change and write-back and no
  // replacement made by another caller in between can be lost.
  std::lock_guard guard(lock_);
  return config_.migrate(events);
}

std::vector<std::string> EventKitStore::ensureLists() {
  if (!remindersAuthorized())
    return {};
  const std::string todoTitle = config().todoList;
  const std::string taskTitle = config().taskList;
  const std::pair<std::string, CalendarColor> own[] = {
      {kRemindersTitle, kRemindersColor}, {todoTitle, kTodosColor}, {taskTitle, kTasksColor}};

  std::vector<std::string> made;
  for (const auto& [title, color] : own) {
    if (title.empty())
      continue;
    const auto lists = ek_->calendars(EntityType::reminder);
    const bool exists = std::any_of(lists.begin(), lists.end(), [&](const CalendarInfo& list) {
      return text::equalsIgnoringCase(list.title, title);
    });
    if (exists)
      continue;
    if (title == kRemindersTitle && ek_->defaultCalendarForNewReminders())
      continue;
    CalendarInfo list;
    try {
      list = this->list(title);
    } catch (const std::exception&) {
      continue;
    }
    list.color = color;
    try {
      ek_->saveCalendar(list);
    } catch (const std::exception&) {
      // The list exists; only its colour is missing.
    }
    made.push_back(title);
  }
  return made;
}

CalendarInfo EventKitStore::list(const std::string& named) {
  for (auto& calendar : ek_->calendars(EntityType::reminder)) {
    if (text::equalsIgnoringCase(calendar.title, named))
      return calendar;
  }
  if (!remindersAuthorized())
    throw ItemStoreError::accessDenied("Reminders");

  const auto accounts = reminderSources();
  std::exception_ptr lastFailure;
  for (const auto& account : accounts) {
    CalendarInfo list;
    list.title = named;
    list.sourceIdentifier = account.identifier;
    list.entityType = EntityType::reminder;
    try {
      return ek_->saveCalendar(list);
    } catch (const std::exception&) {
      lastFailure = std::current_exception();
    }
  }
  if (!lastFailure)
    throw ItemStoreError::noReminderAccount();
  try {
    std::rethrow_exception(lastFailure);
  } catch (const CalendarStoreError&) {
    throw ItemStoreError::noReminderAccount();
  }
}

std::vector<CalendarSource> EventKitStore::reminderSources() const {
  const auto all = ek_->sources();
  const auto lists = ek_->calendars(EntityType::reminder);
  std::vector<CalendarSource> ordered;
  auto add = [&](const std::string& sourceId) {
    for (const auto& known : ordered) {
      if (known.identifier == sourceId)
        return;
    }
    for (const auto& source : all) {
      if (source.identifier == sourceId) {
        ordered.push_back(source);
        return;
      }
    }
  };

  if (auto list = ek_->defaultCalendarForNewReminders())
    add(list->sourceIdentifier);
  for (const auto& list : lists) {
    if (list.allowsContentModifications)
      add(list.sourceIdentifier);
  }
  std::vector<CalendarSource> candidates;
  for (const auto& source : all) {
    if (source.type == SourceType::calDAV || source.type == SourceType::local) {
      candidates.push_back(source);
    }
  }
  for (const auto& source : candidates) {
    const bool holdsList = std::any_of(lists.begin(), lists.end(), [&](const CalendarInfo& l) {
      return l.sourceIdentifier == source.identifier;
    });
    if (holdsList)
      add(source.identifier);
  }
  for (const auto& source : candidates) {
    if (source.type == SourceType::calDAV && text::containsIgnoringCase(source.title, "icloud")) {
      add(source.identifier);
    }
  }
  for (const auto& source : candidates)
    add(source.identifier);
  return ordered;
}

std::optional<std::string> EventKitStore::hex(const std::optional<CalendarColor>& color) {
  if (!color)
    return std::nullopt;
  auto byte = [](double component) {
    if (!(component >= 0))
      component = 0;  // also NaN
    if (component > 1)
      component = 1;
    return static_cast<unsigned>(component * 255);  // cut toward zero
  };
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", byte(color->red), byte(color->green),
                byte(color->blue));
  return std::string(buffer);
}

// --- creating ---------------------------------------------------------------

DueDateComponents EventKitStore::components(Date date, bool withTime) const {
  const DateComponents c = calendar_.components(date);
  DueDateComponents due;
  due.year = c.year;
  due.month = c.month;
  due.day = c.day;
  if (withTime) {
    due.hour = c.hour;
    due.minute = c.minute;
    due.timeZone = calendar_.zoneId();
  }
  return due;
}

std::optional<std::string> EventKitStore::notes(const std::optional<std::string>& detail,
                                                const std::vector<std::string>& tags) {
  std::vector<std::string> parts;
  if (detail) {
    std::string trimmed = text::trimWhitespaceAndNewlines(*detail);
    if (!trimmed.empty())
      parts.push_back(std::move(trimmed));
  }
  if (!tags.empty()) {
    std::string line;
    for (const auto& tag : tags) {
      if (!line.empty())
        line += ' ';
      line += '#';
      line += tag;
    }
    std::string trimmed = text::trimWhitespaceAndNewlines(line);
    if (!trimmed.empty())
      parts.push_back(std::move(trimmed));
  }
  if (parts.empty())
    return std::nullopt;
  std::string joined = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i)
    joined += "\n\n" + parts[i];
  return joined;
}

PavItem EventKitStore::create(const ResolvedCapture& capture) {
  const CaptureGuess& guess = capture.guess;
  const ItemKind kind = guess.kind;
  if (kind == ItemKind::bookmark || kind == ItemKind::note) {
    throw ItemStoreError::unsupported(text::uppercasingFirst(rawValue(kind)) +
                                      "s aren't stored in EventKit.");
  }
  const std::optional<std::string> url =
      guess.url ? std::optional<std::string>(guess.url->absoluteString()) : std::nullopt;

  if (kind == ItemKind::event) {
    if (!eventsAuthorized())
      throw ItemStoreError::accessDenied("Calendars");
    if (!capture.date)
      throw ItemStoreError::unsupported("An event needs a date.");
    const ResolvedDate& date = *capture.date;
    EventRecord event;
    event.title = guess.title;
    event.calendarIdentifier = eventCalendar().identifier;
    event.startDate = date.start;
    if (date.hasTime) {
      event.endDate = date.end.value_or(date.start.adding(kDefaultEventSeconds));
      event.timeZone = calendar_.zoneId();
    } else {
      event.allDay = true;
      event.endDate =
          date.end ? *date.end
                   : calendar_.addingDays(date.start, 1).value_or(date.start.adding(24 * 3600));
    }
    event.location = guess.location;
    event.url = url;
    event.notes = notes(guess.detail, guess.tags);
    return item(ek_->saveEvent(event, EventSpan::thisEvent));
  }

  if (!remindersAuthorized())
    throw ItemStoreError::accessDenied("Reminders");
  ReminderRecord reminder;
  reminder.title = guess.title;
  reminder.calendarIdentifier = reminderList(kind).identifier;
  if (capture.date) {
    reminder.dueDateComponents = components(capture.date->start, capture.date->hasTime);
    if (kind == ItemKind::reminder && capture.date->hasTime) {
      reminder.alarms.push_back(absoluteAlarm(capture.date->start));
    }
  }
  reminder.priority = rawValue(guess.priority);
  reminder.url = url;
  reminder.notes = notes(guess.detail, guess.tags);
  return readBack(ek_->saveReminder(reminder));
}

// --- reading ----------------------------------------------------------------

std::optional<Date> EventKitStore::dueDate(const DueDateComponents& c) const {
  if (c.year < 1 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31)
    return std::nullopt;
  std::optional<Calendar> zoned;
  if (c.timeZone) {
    zoned = *c.timeZone == "UTC" ? Calendar::utc() : Calendar::inZone(*c.timeZone);
  }
  const Calendar& in = zoned ? *zoned : calendar_;
  return in.date(c.year, c.month, c.day, c.hour.value_or(0), c.minute.value_or(0),
                 c.second.value_or(0));
}

ItemKind EventKitStore::reminderKind(const ReminderRecord& reminder, const std::string& listTitle,
                                     const SourceConfig& config) const {
  if (text::equalsIgnoringCase(listTitle, config.todoList))
    return ItemKind::todo;
  if (text::equalsIgnoringCase(listTitle, config.taskList))
    return ItemKind::task;
  if (reminder.dueDateComponents && reminder.dueDateComponents->hour)
    return ItemKind::reminder;
  if (reminder.hasAlarms())
    return ItemKind::reminder;
  return ItemKind::todo;
}

namespace {

// The fields every stored item maps alike, reminder or event.
template <typename Record>
PavItem commonFields(const Record& record, const std::optional<CalendarInfo>& list) {
  PavItem p;
  p.id = record.identifier;
  p.externalID = nonEmpty(record.externalIdentifier);
  p.title = record.title;
  p.listName = list ? list->title : "";
  p.listID = list ? std::optional<std::string>(list->identifier) : std::nullopt;
  if (record.url)
    p.url = Url::parse(*record.url);
  p.notes = record.notes;
  p.hasAlarms = record.hasAlarms();
  p.recurring = record.hasRecurrenceRules;
  p.lastModified = record.lastModified;
  p.createdAt = record.creationDate;
  return p;
}

}  // namespace

std::optional<CalendarInfo> EventKitStore::calendarOf(const std::string& identifier) const {
  return identifier.empty() ? std::nullopt : ek_->calendar(identifier);
}

PavItem EventKitStore::item(const ReminderRecord& reminder, const SourceConfig& config) const {
  PavItem p = commonFields(reminder, calendarOf(reminder.calendarIdentifier));
  p.kind = reminderKind(reminder, p.listName, config);
  if (reminder.dueDateComponents) {
    p.due = dueDate(*reminder.dueDateComponents);
    p.dueHasTime = reminder.dueDateComponents->hour.has_value();
  }
  p.completed = reminder.completed;
  p.completedAt = reminder.completionDate;
  p.priority = priorityFromNumber(reminder.priority);
  p.alarmDates = alarmDates(reminder.alarms, p.due);
  return p;
}

PavItem EventKitStore::item(const EventRecord& event) const {
  PavItem p = commonFields(event, calendarOf(event.calendarIdentifier));
  p.kind = ItemKind::event;
  p.start = event.startDate;
  p.end = event.endDate;
  p.allDay = event.allDay;
  p.alarmDates = alarmDates(event.alarms, event.startDate);
  if (event.location && !text::trimWhitespaceAndNewlines(*event.location).empty()) {
    p.location = event.location;
  }
  return p;
}

std::vector<Date> EventKitStore::alarmDates(const std::vector<CalendarAlarm>& alarms,
                                            std::optional<Date> relativeTo) {
  std::vector<Date> dates;
  for (const auto& alarm : alarms) {
    if (alarm.proximity != AlarmProximity::none)
      continue;
    if (alarm.absoluteDate) {
      dates.push_back(*alarm.absoluteDate);
    } else if (relativeTo) {
      dates.push_back(relativeTo->adding(alarm.relativeOffset));
    }
  }
  std::sort(dates.begin(), dates.end());
  return dates;
}

std::optional<CalendarItem> EventKitStore::calendarItem(const std::string& id) const {
  auto found = ek_->calendarItem(id);
  const EventRecord* series = asEvent(found);
  if (!series || !series->hasRecurrenceRules || series->occurrenceDate)
    return found;
  // A repeating event named by its identifier alone stands for its first
  // occurrence: saving or removing "this event" must not reach the rest of the
  // series. When the first occurrence has been moved or removed, the series
  // record is all there is to go by.
  const Date start = series->startDate;
  std::optional<std::vector<std::string>> calendars;
  if (!series->calendarIdentifier.empty())
    calendars = std::vector<std::string>{series->calendarIdentifier};
  for (auto& occurrence : ek_->events(start.adding(-1), start.adding(1), calendars)) {
    if (occurrence.identifier == id && occurrence.occurrenceDate &&
        std::fabs(occurrence.startDate.secondsSince(start)) < 1) {
      return CalendarItem{std::move(occurrence)};
    }
  }
  return found;
}

PavItem EventKitStore::readBack(const ReminderRecord& saved) const {
  const SourceConfig copy = config();
  return item(saved, copy);
}

std::optional<PavItem> EventKitStore::item(const std::string& id) {
  const auto found = calendarItem(id);
  if (const auto* reminder = asReminder(found))
    return readBack(*reminder);
  if (const auto* event = asEvent(found))
    return item(*event);
  return std::nullopt;
}

std::vector<PavItem> EventKitStore::incompleteReminders(std::optional<Date> dueBefore) {
  if (!remindersAuthorized())
    return {};
  const auto lists = watchedReminderLists();
  if (lists.empty())
    return {};
  const SourceConfig copy = config();
  std::vector<PavItem> items;
  for (const auto& reminder : ek_->incompleteReminders(dueBefore, identifiers(lists))) {
    PavItem p = item(reminder, copy);
    if (dueBefore && !(p.due && *p.due < *dueBefore))
      continue;
    items.push_back(std::move(p));
  }
  return items;
}

std::vector<PavItem> EventKitStore::events(Date from, Date to) {
  if (!eventsAuthorized())
    return {};
  const auto calendars = watchedEventCalendars();
  if (calendars.empty())
    return {};
  auto records = ek_->events(from, to, identifiers(calendars));
  std::stable_sort(records.begin(), records.end(), [](const EventRecord& a, const EventRecord& b) {
    return a.startDate < b.startDate;
  });
  std::vector<PavItem> items;
  items.reserve(records.size());
  for (const auto& event : records)
    items.push_back(item(event));
  return items;
}

std::vector<PavItem> EventKitStore::completedReminders(Date since, std::size_t limit) {
  try {
    if (!remindersAuthorized())
      return {};
    const auto lists = watchedReminderLists();
    if (lists.empty())
      return {};
    const SourceConfig copy = config();
    auto records = ek_->completedReminders(since, std::nullopt, identifiers(lists));
    std::stable_sort(records.begin(), records.end(),
                     [](const ReminderRecord& a, const ReminderRecord& b) {
                       return a.completionDate.value_or(Date::distantPast()) >
                              b.completionDate.value_or(Date::distantPast());
                     });
    if (records.size() > limit)
      records.resize(limit);
    std::vector<PavItem> items;
    items.reserve(records.size());
    for (const auto& reminder : records)
      items.push_back(item(reminder, copy));
    return items;
  } catch (const std::exception& error) {
    CoreLog::record("fetch completed reminders", CoreLog::pipeline(), error);
    return {};
  }
}

std::size_t EventKitStore::completedCount(Date since) {
  try {
    if (!remindersAuthorized())
      return 0;
    const auto lists = watchedReminderLists();
    if (lists.empty())
      return 0;
    return ek_->completedReminders(since, std::nullopt, identifiers(lists)).size();
  } catch (const std::exception& error) {
    CoreLog::record("count completed reminders", CoreLog::pipeline(), error);
    return 0;
  }
}

// --- changing ---------------------------------------------------------------

PavItem EventKitStore::setCompleted(const std::string& id, bool done) {
  const auto found = ek_->calendarItem(id);
  const auto* stored = asReminder(found);
  if (!stored)
    throw ItemStoreError::notFound();
  ReminderRecord reminder = *stored;
  reminder.completed = done;
  return readBack(ek_->saveReminder(reminder));
}

PavItem EventKitStore::rename(const std::string& id, const std::string& title) {
  const auto found = calendarItem(id);
  if (const auto* stored = asReminder(found)) {
    ReminderRecord reminder = *stored;
    reminder.title = title;
    return readBack(ek_->saveReminder(reminder));
  }
  if (const auto* stored = asEvent(found)) {
    EventRecord event = *stored;
    event.title = title;
    return item(ek_->saveEvent(event, EventSpan::thisEvent));
  }
  throw ItemStoreError::notFound();
}

PavItem EventKitStore::retitle(const std::string& id, const std::string& title,
                               const std::optional<std::string>& detail) {
  const auto found = calendarItem(id);
  auto newNotes = [&](const std::optional<std::string>& oldNotes) {
    PavItem reader;
    reader.notes = oldNotes;
    return notes(detail, reader.noteTags());
  };
  if (const auto* stored = asReminder(found)) {
    ReminderRecord reminder = *stored;
    reminder.title = title;
    reminder.notes = newNotes(reminder.notes);
    return readBack(ek_->saveReminder(reminder));
  }
  if (const auto* stored = asEvent(found)) {
    EventRecord event = *stored;
    event.title = title;
    event.notes = newNotes(event.notes);
    return item(ek_->saveEvent(event, EventSpan::thisEvent));
  }
  throw ItemStoreError::notFound();
}

PavItem EventKitStore::reschedule(const std::string& id, const ResolvedDate& date) {
  const auto found = calendarItem(id);
  if (const auto* stored = asReminder(found)) {
    ReminderRecord reminder = *stored;
    const bool hadAlarms = reminder.hasAlarms();
    reminder.dueDateComponents = components(date.start, date.hasTime);
    reminder.alarms.clear();
    if (date.hasTime) {
      const auto list = calendarOf(reminder.calendarIdentifier);
      const ItemKind kindNow = reminderKind(reminder, list ? list->title : "", config());
      if (hadAlarms || kindNow == ItemKind::reminder) {
        reminder.alarms.push_back(absoluteAlarm(date.start));
      }
    }
    return readBack(ek_->saveReminder(reminder));
  }

  const auto* stored = asEvent(found);
  if (!stored)
    throw ItemStoreError::notFound();
  EventRecord event = *stored;
  const double length = event.endDate.secondsSince(event.startDate);
  if (date.hasTime) {
    const bool wasAllDay = event.allDay;
    event.allDay = false;
    if (wasAllDay && !event.timeZone)
      event.timeZone = calendar_.zoneId();
    event.startDate = date.start;
    if (date.end) {
      event.endDate = *date.end;
    } else if (wasAllDay) {
      event.endDate = date.start.adding(kDefaultEventSeconds);
    } else {
      event.endDate = date.start.adding(std::max(length, kMinimumEventSeconds));
    }
  } else if (event.allDay) {
    // Whole calendar days, so that the event still ends at midnight when a
    // clock change falls inside it.
    const Date oldStart = event.startDate;
    const int64_t days = calendar_.daysBetween(oldStart, event.endDate);
    const auto oldDaysEnd = calendar_.addingDays(oldStart, days);
    const auto newDaysEnd = calendar_.addingDays(date.start, days);
    event.startDate = date.start;
    if (oldDaysEnd && newDaysEnd) {
      event.endDate = newDaysEnd->adding(event.endDate.secondsSince(*oldDaysEnd));
    } else {
      event.endDate = date.start.adding(length);
    }
  } else {
    const DateComponents time = calendar_.components(event.startDate);
    event.startDate =
        calendar_.settingTime(date.start, time.hour, time.minute, 0).value_or(date.start);
    event.endDate = event.startDate.adding(length);
  }
  return item(ek_->saveEvent(event, EventSpan::thisEvent));
}

std::optional<CalendarInfo> EventKitStore::moveTarget(const std::optional<std::string>& listID,
                                                      EntityType type) const {
  auto calendar = findCalendar(listID);
  // A list of the other entity type is as unknown as a missing one.
  if (!calendar || !calendar->allowsContentModifications || calendar->entityType != type) {
    return std::nullopt;
  }
  return calendar;
}

PavItem EventKitStore::update(const PavItem& p, std::optional<Date> occurrenceStart) {
  if (p.kind == ItemKind::event) {
    EventRecord event = this->event(p.id, occurrenceStart);
    event.title = p.title;
    event.notes = p.notes;
    event.location = p.location;
    const bool wasAllDay = event.allDay;
    event.allDay = p.allDay;
    if (p.allDay) {
      event.timeZone.reset();
    } else if (wasAllDay && !event.timeZone) {
      event.timeZone = calendar_.zoneId();
    }
    if (!p.start || !p.end) {
      throw CalendarStoreError(CalendarStoreErrorCode::invalidArgument,
                               "An event needs a start and an end date.");
    }
    event.startDate = *p.start;
    event.endDate = *p.end;
    if (auto target = moveTarget(p.listID, EntityType::event)) {
      event.calendarIdentifier = target->identifier;
    }
    return item(ek_->saveEvent(event, EventSpan::thisEvent));
  }

  const auto found = ek_->calendarItem(p.id);
  const auto* stored = asReminder(found);
  if (!stored)
    throw ItemStoreError::notFound();
  ReminderRecord reminder = *stored;
  const PavItem earlier = readBack(reminder);
  reminder.title = p.title;
  reminder.notes = p.notes;
  reminder.priority = rawValue(p.priority);
  reminder.completed = p.completed;
  if (p.due != earlier.due || p.dueHasTime != earlier.dueHasTime) {
    reminder.dueDateComponents =
        p.due ? std::optional<DueDateComponents>(components(*p.due, p.dueHasTime)) : std::nullopt;
    reminder.alarms.clear();
    if (p.due && p.dueHasTime && (p.kind == ItemKind::reminder || earlier.hasAlarms)) {
      reminder.alarms.push_back(absoluteAlarm(*p.due));
    }
  }
  if (auto target = moveTarget(p.listID, EntityType::reminder)) {
    reminder.calendarIdentifier = target->identifier;
  }
  return readBack(ek_->saveReminder(reminder));
}

EventRecord EventKitStore::event(const std::string& id, std::optional<Date> occurrenceStart) const {
  if (!occurrenceStart) {
    const auto found = calendarItem(id);
    if (const auto* event = asEvent(found))
      return *event;
    throw ItemStoreError::notFound();
  }
  const Date s = *occurrenceStart;
  for (auto& event : ek_->events(s.adding(-1), s.adding(1), std::nullopt)) {
    if (event.identifier == id && std::fabs(event.startDate.secondsSince(s)) < 1)
      return event;
  }
  throw ItemStoreError::notFound();
}

std::optional<PavItem> EventKitStore::item(const std::string& id,
                                           std::optional<Date> occurrenceStart) {
  const auto found = ek_->calendarItem(id);
  if (const auto* reminder = asReminder(found))
    return readBack(*reminder);
  try {
    return item(event(id, occurrenceStart));
  } catch (const ItemStoreError& error) {
    if (error.code() == ItemStoreError::Code::notFound)
      return std::nullopt;
    throw;
  }
}

void EventKitStore::deleteItem(const std::string& id) {
  const auto found = calendarItem(id);
  if (asReminder(found)) {
    ek_->removeReminder(id);
  } else if (const auto* event = asEvent(found)) {
    ek_->removeEvent(*event, EventSpan::thisEvent);
  } else {
    throw ItemStoreError::notFound();
  }
}

void EventKitStore::deleteItem(const std::string& id, std::optional<Date> occurrenceStart) {
  if (asReminder(ek_->calendarItem(id))) {
    ek_->removeReminder(id);
    return;
  }
  ek_->removeEvent(event(id, occurrenceStart), EventSpan::thisEvent);
}

PavItem EventKitStore::restore(const PavItem& snapshot) {
  CaptureGuess guess;
  guess.kind = snapshot.kind;
  guess.title = snapshot.title;
  guess.tags = snapshot.noteTags();
  guess.priority = snapshot.priority;
  guess.confidence = 1.0;
  guess.url = snapshot.url;
  guess.source = CaptureGuess::Source::rules;
  guess.detail = snapshot.detail();
  guess.location = snapshot.location;

  ResolvedCapture capture{guess, std::nullopt};
  if (snapshot.isEvent()) {
    if (snapshot.start) {
      capture.date = ResolvedDate{*snapshot.start, snapshot.end, !snapshot.allDay, ""};
    }
  } else if (snapshot.due) {
    capture.date = ResolvedDate{*snapshot.due, std::nullopt, snapshot.dueHasTime, ""};
  }

  const PavItem created = create(capture);
  PavItem updated;
  try {
    PavItem copy = snapshot;
    copy.id = created.id;
    copy.externalID = created.externalID;
    updated = update(copy, created.start);

    if (snapshot.alarmDates) {
      std::vector<CalendarAlarm> alarms;
      for (const Date& date : *snapshot.alarmDates)
        alarms.push_back(absoluteAlarm(date));
      const auto found = ek_->calendarItem(updated.id);
      if (const auto* stored = asReminder(found)) {
        ReminderRecord reminder = *stored;
        reminder.alarms = alarms;
        ek_->saveReminder(reminder);
      } else if (const auto* stored = asEvent(found)) {
        EventRecord event = *stored;
        event.alarms = alarms;
        ek_->saveEvent(event, EventSpan::thisEvent);
      }
    }
  } catch (...) {
    // Leave no half-restored copy behind: the caller sees the failure and may
    // try again, which would otherwise make a duplicate.
    try {
      deleteItem(created.id);
    } catch (const std::exception& error) {
      CoreLog::record("remove half-restored item", CoreLog::pipeline(), error);
    }
    throw;
  }

  try {
    if (auto fresh = item(updated.id))
      return *fresh;
  } catch (const std::exception& error) {
    CoreLog::record("read restored item", CoreLog::pipeline(), error);
  }
  return updated;
}

}  // namespace pavisk
