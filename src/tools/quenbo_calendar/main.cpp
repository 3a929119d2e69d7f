// quenbo-calendar: what the calendar store reads from a folder of iCalendar
// files, printed in a stable form that can be compared line by line with what
// other programs sharing the folder read, and the store's usual edits applied
// to what it finds there.
//
//   list ROOT FROM TO   the occurrences overlapping [FROM, TO) (days, in the
//                       zone), then every todo, open and done
//   edit ROOT FROM TO   edits the first todo (title, due, done) and the first
//                       event in the window (a single event is retitled and
//                       moved; a timed series is moved an hour whole, an
//                       all-day one retitled whole, then one occurrence is
//                       retitled and moved); prints what it did or why the
//                       store refused
//
// Lines are tab-separated:
//   event  UID  START  END  TITLE     times "YYYY-MM-DD HH:MM" in the zone; an
//                                     all-day event's days "YYYY-MM-DD", its
//                                     end the day after its last
//   todo   UID  DUE  DONE  TITLE      DUE in seconds since 1970 or "-";
//                                     DONE 1 or 0
//   edited KIND UID WHAT
//   refused KIND UID ERROR
// Events come in start order, todos by UID then title. The store's logs go
// to standard error.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/calendar.hpp"
#include "support/standard_streams.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"

namespace pavisk {
namespace {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const char* const kUsage =
    "usage: quenbo-calendar [--zone ZONE] list|edit ROOT FROM TO\n"
    "\n"
    "  list ROOT FROM TO   print the occurrences overlapping the days [FROM, TO)\n"
    "                      (YYYY-MM-DD) and every todo of the calendar folder ROOT\n"
    "  edit ROOT FROM TO   edit the first todo and the first event of the window\n"
    "\n"
    "ZONE (an IANA id; this computer's zone by default) is the zone of the dates,\n"
    "of floating times and of all-day events.\n";

// One line's field: line breaks and tabs would break the line apart.
std::string field(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += ' ';
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

std::string twoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string day(const Calendar& calendar, Date date) {
  DateComponents c = calendar.components(date);
  return std::to_string(c.year) + "-" + twoDigits(c.month) + "-" + twoDigits(c.day);
}

std::string minute(const Calendar& calendar, Date date) {
  DateComponents c = calendar.components(date);
  return day(calendar, date) + " " + twoDigits(c.hour) + ":" + twoDigits(c.minute);
}

Date parseDay(const Calendar& calendar, const std::string& text) {
  int y = 0;
  int m = 0;
  int d = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3) {
    throw UsageError("not a day (YYYY-MM-DD): " + text);
  }
  std::optional<Date> date = calendar.date(y, m, d);
  if (!date) {
    throw UsageError("not a day: " + text);
  }
  return *date;
}

std::optional<Date> dueInstant(const Calendar& zone, const DueDateComponents& due) {
  std::optional<Calendar> calendar = due.timeZone ? Calendar::inZone(*due.timeZone) : zone;
  if (!calendar) {
    return std::nullopt;
  }
  return calendar->date(due.year, due.month, due.day, due.hour.value_or(0), due.minute.value_or(0),
                        due.second.value_or(0));
}

std::vector<ReminderRecord> todos(const VdirCalendarStore& store) {
  std::vector<ReminderRecord> all = store.incompleteReminders(std::nullopt, std::nullopt);
  std::vector<ReminderRecord> done =
      store.completedReminders(std::nullopt, std::nullopt, std::nullopt);
  all.insert(all.end(), done.begin(), done.end());
  std::sort(all.begin(), all.end(), [](const ReminderRecord& a, const ReminderRecord& b) {
    return std::tie(a.externalIdentifier, a.title) < std::tie(b.externalIdentifier, b.title);
  });
  return all;
}

void list(const VdirCalendarStore& store, const Calendar& zone, Date from, Date to) {
  for (const EventRecord& e : store.events(from, to, std::nullopt)) {
    std::string start;
    std::string end;
    if (e.allDay) {
      start = day(zone, e.startDate);
      end = day(zone, std::max(e.endDate, zone.addingDays(e.startDate, 1).value_or(e.endDate)));
    } else {
      start = minute(zone, e.startDate);
      end = minute(zone, e.endDate);
    }
    std::cout << "event\t" << field(e.externalIdentifier) << "\t" << start << "\t" << end << "\t"
              << field(e.title) << "\n";
  }
  for (const ReminderRecord& r : todos(store)) {
    std::optional<Date> due =
        r.dueDateComponents ? dueInstant(zone, *r.dueDateComponents) : std::optional<Date>();
    std::string dueText = "-";
    if (due) {
      dueText = std::to_string(static_cast<long long>(std::floor(due->secondsSince1970())));
    }
    std::cout << "todo\t" << field(r.externalIdentifier) << "\t" << dueText << "\t"
              << (r.completed ? 1 : 0) << "\t" << field(r.title) << "\n";
  }
}

// A timed event moves by `hours`, an all-day one by as many days.
EventRecord moved(EventRecord e, const Calendar& zone, int hours) {
  if (e.allDay) {
    e.startDate = zone.addingDays(e.startDate, hours).value_or(e.startDate);
    e.endDate = zone.addingDays(e.endDate, hours).value_or(e.endDate);
  } else {
    e.startDate = e.startDate.adding(hours * 3600.0);
    e.endDate = e.endDate.adding(hours * 3600.0);
  }
  return e;
}

void editTodo(VdirCalendarStore& store) {
  std::vector<ReminderRecord> all = store.incompleteReminders(std::nullopt, std::nullopt);
  if (all.empty()) {
    return;
  }
  std::sort(all.begin(), all.end(), [](const ReminderRecord& a, const ReminderRecord& b) {
    return std::tie(a.externalIdentifier, a.title) < std::tie(b.externalIdentifier, b.title);
  });
  ReminderRecord r = all.front();
  r.title += " EDITED";
  // The same shape of due date (a day, a floating time, a zoned time) on
  // another day; a floating time when there was none.
  DueDateComponents due = r.dueDateComponents.value_or(
      DueDateComponents{2025, 6, 15, 10, 30, std::nullopt, std::nullopt});
  due.year = 2025;
  due.month = 6;
  due.day = 15;
  r.dueDateComponents = due;
  r.completed = true;
  try {
    store.saveReminder(r);
    std::cout << "edited\ttodo\t" << field(r.externalIdentifier) << "\ttitle due done\n";
  } catch (const CalendarStoreError& error) {
    std::cout << "refused\ttodo\t" << field(r.externalIdentifier) << "\t" << field(error.what())
              << "\n";
  }
}

void editEvent(VdirCalendarStore& store, const Calendar& zone, Date from, Date to) {
  std::vector<EventRecord> window = store.events(from, to, std::nullopt);
  if (window.empty()) {
    return;
  }
  const EventRecord first = window.front();
  const std::string uid = field(first.externalIdentifier);
  try {
    if (!first.occurrenceDate) {
      EventRecord edited = moved(first, zone, 1);
      edited.title += " EDITED";
      store.saveEvent(edited, EventSpan::thisEvent);
      std::cout << "edited\tevent\t" << uid << "\ttitle moved\n";
      return;
    }
    std::optional<CalendarItem> item = store.calendarItem(first.identifier);
    if (!item || !std::holds_alternative<EventRecord>(*item)) {
      std::cout << "refused\tevent\t" << uid << "\tthe series is not found\n";
      return;
    }
    // A timed series moves an hour, which keeps its start on the days its
    // rule names; an all-day series is retitled whole instead, since moving
    // its days would take its start off a rule's weekdays or month days.
    EventRecord series = std::get<EventRecord>(*item);
    if (series.allDay) {
      series.title += " SERIES";
    } else {
      series = moved(series, zone, 1);
    }
    store.saveEvent(series, EventSpan::thisEvent);
    std::vector<EventRecord> occurrences;
    for (const EventRecord& e : store.events(from, to, std::nullopt)) {
      if (e.identifier == first.identifier && e.occurrenceDate) {
        occurrences.push_back(e);
      }
    }
    if (occurrences.empty()) {
      std::cout << "edited\tevent\t" << uid << "\tseries changed\n";
      return;
    }
    EventRecord one = moved(occurrences[occurrences.size() > 1 ? 1 : 0], zone, 1);
    one.title += " EDITED";
    store.saveEvent(one, EventSpan::thisEvent);
    std::cout << "edited\tevent\t" << uid
              << "\tseries changed, one occurrence retitled and moved\n";
  } catch (const CalendarStoreError& error) {
    std::cout << "refused\tevent\t" << uid << "\t" << field(error.what()) << "\n";
  }
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // This computer's zone, as the program's own.
  std::string zoneId = Calendar::current().zoneId();
  if (args.size() >= 2 && args[0] == "--zone") {
    zoneId = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 4 || (args[0] != "list" && args[0] != "edit")) {
    throw UsageError("expected list or edit, a folder and two days");
  }
  std::optional<Calendar> zone = Calendar::inZone(zoneId);
  if (!zone) {
    throw UsageError("unknown zone: " + zoneId);
  }
  const Date from = parseDay(*zone, args[2]);
  const Date to = parseDay(*zone, args[3]);

  VdirCalendarStoreOptions options;
  options.root = args[1];
  options.timeZone = zoneId;
  options.reminderAccess = AuthorizationStatus::fullAccess;
  options.eventAccess = AuthorizationStatus::fullAccess;
  options.createDefaultAccount = false;
  // Every occurrence of the window, however long it takes: the output is
  // compared with programs that have no such limits.
  options.expansionLimits.occurrencesPerSeries = 1000000;
  options.expansionLimits.occurrencesPerQuery = 10000000;
  options.expansionLimits.stepsPerSeries = 100000000;
  options.expansionLimits.secondsPerSeries = 600;
  options.expansionLimits.secondsPerQuery = 600;
  VdirCalendarStore store(options);
  if (args[0] == "list") {
    list(store, *zone, from, to);
  } else {
    editTodo(store);
    editEvent(store, *zone, from, to);
  }
  return 0;
}

}  // namespace
}  // namespace pavisk

int main(int argc, char** argv) {
  // Before anything is opened: what it prints goes to no calendar file.
  pavisk::openClosedStandardStreams();
  try {
    return pavisk::run(argc, argv);
  } catch (const pavisk::UsageError& error) {
    std::cerr << "quenbo-calendar: " << error.what() << "\n\n" << pavisk::kUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "quenbo-calendar: " << error.what() << "\n";
    return 1;
  }
}
