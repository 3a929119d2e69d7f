#include "app/ek_status.hpp"

#include <cstdio>
#include <vector>

#include "core/sync/calendar_lists.hpp"
#include "platform/calendar/atomic_file.hpp"
#include "support/date_format.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// Writes `text` with every character that shows nothing (controls, format
// characters, line and paragraph separators, unassigned) escaped, so that a
// name never breaks its line. Inside quotes the quotes and the backslash are
// escaped too. Bytes that are no UTF-8 come out as U+FFFD, so the report
// stays UTF-8 text.
std::string escapedForReport(std::string_view text, bool quoted) {
  std::string out;
  for (const UChar32 c : text::codePoints(text)) {
    switch (c) {
      case '"':
        out += quoted ? "\\\"" : "\"";
        break;
      case '\'':
        out += quoted ? "\\'" : "'";
        break;
      case '\\':
        out += quoted ? "\\\\" : "\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (text::isNonPrinting(c)) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out += text::fromCodePoint(c);
        }
    }
  }
  return out;
}

// A name outside the quoted lists (the default list, a reminder's title,
// list and account): as it is, but for the characters that show nothing,
// escaped as in a quoted title, so that every line stays one line.
std::string reportField(std::string_view text) {
  return escapedForReport(text, false);
}

}  // namespace

std::string quotedForReport(std::string_view text) {
  return "\"" + escapedForReport(text, true) + "\"";
}

namespace {

std::optional<Date> dueDate(const DueDateComponents& c, const Calendar& calendar) {
  std::optional<Calendar> own;
  if (c.timeZone)
    own = Calendar::inZone(*c.timeZone);
  const Calendar& in = own ? *own : calendar;
  return in.date(c.year, c.month, c.day, c.hour.value_or(0), c.minute.value_or(0),
                 c.second.value_or(0));
}

// ["a", "b"]: each text quoted, a comma and a space between them.
std::string reportList(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0)
      out += ", ";
    out += quotedForReport(texts[i]);
  }
  return out + "]";
}

}  // namespace

std::string calendarStatusReport(CalendarStore& store, const Calendar& calendar) {
  std::vector<std::string> lists;
  for (const CalendarInfo& list : store.calendars(EntityType::reminder))
    lists.push_back(list.title);
  const std::vector<CalendarSource> accounts = store.sources();
  std::vector<std::string> sources;
  for (const CalendarSource& source : accounts)
    sources.push_back(source.title + ":" + std::to_string(static_cast<int>(source.type)));
  // Where a new reminder goes by default, as the program chooses it (its own
  // todo and task lists, by their usual titles, are passed over).
  const auto defaultList = CalendarLists(store, SourceConfig{}).defaultReminderList();
  std::string report =
      "reminders=" +
      std::to_string(static_cast<int>(store.authorizationStatus(EntityType::reminder))) +
      " events=" + std::to_string(static_cast<int>(store.authorizationStatus(EntityType::event))) +
      " lists=" + reportList(lists) +
      " default=" + (defaultList ? reportField(defaultList->title) : std::string("nil")) +
      " sources=" + reportList(sources) + "\n";

  std::vector<ReminderRecord> reminders = store.incompleteReminders(std::nullopt, std::nullopt);
  for (ReminderRecord& done : store.completedReminders(std::nullopt, std::nullopt, std::nullopt))
    reminders.push_back(std::move(done));
  const Calendar utc = *Calendar::inZone("UTC");
  for (const ReminderRecord& reminder : reminders) {
    const auto list = store.calendar(reminder.calendarIdentifier);
    std::string account = "nil";
    if (list) {
      for (const CalendarSource& source : accounts) {
        if (source.identifier == list->sourceIdentifier)
          account = reportField(source.title);
      }
    }
    std::string due = "none";
    if (reminder.dueDateComponents) {
      if (auto date = dueDate(*reminder.dueDateComponents, calendar))
        due = formatDate(*date, "yyyy-MM-dd HH:mm:ss", utc) + " +0000";
    }
    report += "- " + reportField(reminder.title) +
              " | list=" + (list ? reportField(list->title) : std::string("nil")) +
              " | source=" + account + " | done=" + (reminder.completed ? "true" : "false") +
              " | due=" + due + "\n";
  }
  return report;
}

std::string writeCalendarStatusReport(CalendarStore& store, const Calendar& calendar,
                                      const std::filesystem::path& path) {
  std::string report;
  try {
    report = calendarStatusReport(store, calendar);
  } catch (const std::exception& error) {
    return std::string("the calendar store could not be read: ") + error.what();
  }
  try {
    std::filesystem::path target =
        path.has_parent_path() ? path : std::filesystem::path(".") / path;
    calendar_detail::writeFileAtomically(target, report);
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

}  // namespace pavisk
