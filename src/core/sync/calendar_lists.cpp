#include "core/sync/calendar_lists.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string_view>
#include <utility>

#include "model/item_store_error.hpp"
#include "support/core_log.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

bool watchedByDefault(const CalendarInfo& calendar) {
  return calendar.type != CalendarType::subscription && calendar.type != CalendarType::birthday;
}

// Whether a calendar the store lists among the reminder lists takes new
// reminders: not one of events that holds reminders too, whose reminders are
// read and shown, while new ones go to the lists.
bool takesReminders(const CalendarInfo& calendar) {
  return calendar.entityType == EntityType::reminder;
}

}  // namespace

CalendarLists::CalendarLists(CalendarStore& ek, SourceConfig config)
    : ek_(ek), config_(std::move(config)) {}

CalendarLists::AccessAnswer CalendarLists::requestAccess() {
  // A failed request counts as refused. A refusal is expected (a calendar
  // folder not there yet, or one the user may not write): the log says why
  // as a notice, once for both kinds when the reason is the same; the reason
  // names the folder, never what the user saved. Anything else the store
  // throws is an error.
  std::vector<std::string> refusals;
  auto ask = [&](EntityType type, std::string_view operation) {
    try {
      const AccessResponse response = ek_.requestFullAccess(type);
      if (response.error && std::find(refusals.begin(), refusals.end(), *response.error) ==
                                refusals.end()) {
        refusals.push_back(*response.error);
        CoreLog::pipeline().notice("no access to the calendar folder: " + *response.error);
      }
      return response.granted && !response.error;
    } catch (const std::exception& error) {
      CoreLog::record(operation, CoreLog::pipeline(), error);
      return false;
    }
  };
  AccessAnswer answer;
  answer.reminders = ask(EntityType::reminder, "request reminders access");
  answer.events = ask(EntityType::event, "request calendars access");
  return answer;
}

bool CalendarLists::remindersAuthorized() const {
  return ek_.authorizationStatus(EntityType::reminder) == AuthorizationStatus::fullAccess;
}

bool CalendarLists::eventsAuthorized() const {
  return ek_.authorizationStatus(EntityType::event) == AuthorizationStatus::fullAccess;
}

ItemStoreError CalendarLists::accessDenied(const std::string& what) const {
  if (const std::optional<std::string> missing = ek_.missingPlace())
    return ItemStoreError::placeMissing(what, *missing);
  return ItemStoreError::accessDenied(what);
}

SourceConfig CalendarLists::config() const {
  std::lock_guard guard(lock_);
  return config_;
}

void CalendarLists::setConfig(SourceConfig config) {
  std::lock_guard guard(lock_);
  config_ = std::move(config);
  ++configChanges_;
}

std::uint64_t CalendarLists::configChanges() const {
  std::lock_guard guard(lock_);
  return configChanges_;
}

std::optional<CalendarInfo> CalendarLists::findCalendar(
    const std::optional<std::string>& id) const {
  if (!id)
    return std::nullopt;
  return ek_.calendar(*id);
}

CalendarInfo CalendarLists::eventCalendar() const {
  const std::optional<std::string> id = config().eventCalendarID;
  // One the settings name that allows no changes is passed over: a save
  // there fails, or (a calendar a sync keeps read-only) is undone by the
  // next sync.
  if (auto calendar = findCalendar(id); calendar && calendar->entityType == EntityType::event &&
                                        calendar->allowsContentModifications) {
    return *calendar;
  }
  if (auto calendar = ek_.defaultCalendarForNewEvents())
    return *calendar;
  // Access is there (creating tests it first): what is missing is a
  // calendar that takes events.
  throw ItemStoreError::unsupported(noEventCalendarText(ek_.location()));
}

std::string CalendarLists::noEventCalendarText(const std::string& location) {
  if (location.empty())
    return "No calendar can take new events. Add a calendar, or make one writable, then try again.";
  return "No calendar in " + location +
         " can take new events. Add a calendar folder there, or make one writable, then try again.";
}

CalendarInfo CalendarLists::reminderList(ItemKind kind) {
  if (kind == ItemKind::task)
    return list(config().taskList);
  if (kind == ItemKind::todo)
    return list(config().todoList);
  const SourceConfig settings = config();
  if (auto calendar = findCalendar(settings.reminderListID);
      calendar && calendar->entityType == EntityType::reminder &&
      calendar->allowsContentModifications) {
    return *calendar;
  }
  if (auto calendar = defaultReminderList())
    return *calendar;
  return list(kRemindersTitle);
}

std::optional<CalendarInfo> CalendarLists::defaultReminderList() const {
  const SourceConfig settings = config();
  // The todo and task lists are never where a reminder falls back to: what
  // is saved there reads back as a todo or a task.
  if (auto calendar = ek_.defaultCalendarForNewReminders();
      calendar && !settings.isOwnList(calendar->title)) {
    return calendar;
  }
  for (const auto& calendar : ek_.calendars(EntityType::reminder)) {
    if (calendar.allowsContentModifications && takesReminders(calendar) &&
        !settings.isOwnList(calendar.title))
      return calendar;
  }
  return std::nullopt;
}

std::string CalendarLists::listTitle(ItemKind kind) {
  return reminderList(kind).title;
}

std::vector<CalendarInfo> CalendarLists::watchedReminderLists() const {
  std::vector<CalendarInfo> watched;
  for (auto& calendar : ek_.calendars(EntityType::reminder)) {
    if (config().isWatched(calendar.identifier, calendar.title, true, true)) {
      watched.push_back(std::move(calendar));
    }
  }
  return watched;
}

std::vector<CalendarInfo> CalendarLists::watchedEventCalendars() const {
  std::vector<CalendarInfo> watched;
  for (auto& calendar : ek_.calendars(EntityType::event)) {
    if (config().isWatched(calendar.identifier, calendar.title, false,
                           watchedByDefault(calendar))) {
      watched.push_back(std::move(calendar));
    }
  }
  return watched;
}

std::vector<CalendarLists::Source> CalendarLists::allSources() const {
  std::vector<Source> sources;
  for (const auto& calendar : ek_.calendars(EntityType::reminder)) {
    sources.push_back({calendar.identifier, calendar.title, true, true, hex(calendar.color)});
  }
  for (const auto& calendar : ek_.calendars(EntityType::event)) {
    sources.push_back({calendar.identifier, calendar.title, false, watchedByDefault(calendar),
                       hex(calendar.color)});
  }
  return sources;
}

bool CalendarLists::migrateWatchedConfig() {
  // Without event access the store lists no calendars; migrating then would
  // hide nothing and drop the user's watched set for good. Wait for a start
  // that can see the calendars.
  if (!eventsAuthorized())
    return false;
  std::vector<SourceConfig::DefaultWatch> events;
  for (const auto& calendar : ek_.calendars(EntityType::event)) {
    events.push_back({calendar.identifier, watchedByDefault(calendar)});
  }
  if (events.empty())
    return false;
  // migrate() is pure, so one hold covers copy, change and write-back and no
  // replacement made by another caller in between can be lost.
  std::lock_guard guard(lock_);
  ++configChanges_;
  return config_.migrate(events);
}

std::vector<std::string> CalendarLists::ensureLists() {
  if (!remindersAuthorized())
    return {};
  const SourceConfig settings = config();
  const std::string& todoTitle = settings.todoList;
  const std::string& taskTitle = settings.taskList;
  const std::pair<std::string, CalendarColor> own[] = {
      {kRemindersTitle, kRemindersColor}, {todoTitle, kTodosColor}, {taskTitle, kTasksColor}};

  std::vector<std::string> made;
  for (const auto& [title, color] : own) {
    if (title.empty())
      continue;
    const auto lists = ek_.calendars(EntityType::reminder);
    // A named copy: clang 14 cannot capture a structured binding.
    const std::string& wanted = title;
    const bool exists = std::any_of(lists.begin(), lists.end(), [&](const CalendarInfo& list) {
      return takesReminders(list) && text::equalsIgnoringCase(list.title, wanted);
    });
    if (exists)
      continue;
    // A default list takes the reminders, unless it is the todo or the task
    // list, which a reminder never falls back to (reminderList).
    if (title == kRemindersTitle && defaultReminderList())
      continue;
    CalendarInfo list;
    bool madeNow = false;
    try {
      list = findOrMakeList(title, madeNow);
    } catch (const std::exception& error) {
      CoreLog::record("make list", CoreLog::pipeline(), error);
      continue;
    }
    // One found meanwhile, or an empty calendar taken as the list, keeps
    // the colour it has.
    if (!madeNow)
      continue;
    list.color = color;
    try {
      ek_.saveCalendar(list);
    } catch (const std::exception& error) {
      // The list exists; only its colour is missing.
      CoreLog::record("colour list", CoreLog::pipeline(), error);
    }
    made.push_back(title);
  }
  return made;
}

CalendarInfo CalendarLists::list(const std::string& named) {
  bool made = false;
  return findOrMakeList(named, made);
}

CalendarInfo CalendarLists::findOrMakeList(const std::string& named, bool& made) {
  made = false;
  // One at a time: a capture and the calendar steps that both find a list
  // missing make it once, not twice.
  std::lock_guard making(making_);
  for (auto& calendar : ek_.calendars(EntityType::reminder)) {
    if (takesReminders(calendar) && text::equalsIgnoringCase(calendar.title, named))
      return calendar;
  }
  if (!remindersAuthorized())
    throw accessDenied("Reminders");
  // A calendar that holds nothing yet and has no type of its own may hold
  // todos: with the list's title (a sync of an empty list leaves one) it is
  // the list, which a list made anew would only duplicate. It becomes a
  // list as it is, its title and colour untouched.
  for (CalendarInfo calendar : ek_.emptyCalendars()) {
    if (calendar.allowsContentModifications && text::equalsIgnoringCase(calendar.title, named)) {
      calendar.entityType = EntityType::reminder;
      return ek_.saveCalendar(calendar);
    }
  }

  // The program's own lists get their colours wherever they are made, as
  // ensureLists() gives them.
  const SourceConfig settings = config();
  std::optional<CalendarColor> color;
  if (named == kRemindersTitle)
    color = kRemindersColor;
  else if (text::equalsIgnoringCase(named, settings.todoList))
    color = kTodosColor;
  else if (text::equalsIgnoringCase(named, settings.taskList))
    color = kTasksColor;
  const auto accounts = reminderSources();
  std::exception_ptr lastFailure;
  for (const auto& account : accounts) {
    CalendarInfo list;
    list.title = named;
    list.sourceIdentifier = account.identifier;
    list.entityType = EntityType::reminder;
    list.color = color;
    try {
      CalendarInfo saved = ek_.saveCalendar(list);
      made = true;
      return saved;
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

std::vector<CalendarSource> CalendarLists::reminderSources() const {
  const auto all = ek_.sources();
  auto lists = ek_.calendars(EntityType::reminder);
  std::erase_if(lists, [](const CalendarInfo& list) { return !takesReminders(list); });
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

  if (auto list = ek_.defaultCalendarForNewReminders())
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

std::optional<std::string> CalendarLists::hex(const std::optional<CalendarColor>& color) {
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

std::optional<CalendarInfo> CalendarLists::calendarOf(const std::string& identifier) const {
  return identifier.empty() ? std::nullopt : ek_.calendar(identifier);
}

}  // namespace pavisk
