#include "app/ek_status.hpp"

#include <cstdio>

#include "platform/calendar/atomic_file.hpp"
#include "support/date_format.hpp"
#include "support/text.hpp"

namespace pavisk {

std::string quotedForReport(std::string_view text) {
  std::string out = "\"";
  // Read as code points: bytes that are no UTF-8 come out as U+FFFD, so the
  // report stays UTF-8 text.
  for (const UChar32 c : text::codePoints(text)) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\\':
        out += "\\\\";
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
  return out + "\"";
}

namespace {

std::string listOf(const std::vector<std::string>& elements) {
  std::string out = "[";
  for (std::size_t i = 0; i < elements.size(); ++i)
    out += (i ? ", " : "") + quotedForReport(elements[i]);
  return out + "]";
}

std::optional<Date> dueDate(const DueDateComponents& c, const Calendar& calendar) {
  std::optional<Calendar> own;
  if (c.timeZone)
    own = Calendar::inZone(*c.timeZone);
  const Calendar& in = own ? *own : calendar;
  return in.date(c.year, c.month, c.day, c.hour.value_or(0), c.minute.value_or(0),
                 c.second.value_or(0));
}

}  // namespace

std::string calendarStatusReport(const CalendarStore& store, const Calendar& calendar) {
  std::vector<std::string> lists;
  for (const CalendarInfo& list : store.calendars(EntityType::reminder))
    lists.push_back(list.title);
  std::vector<std::string> accounts;
  for (const CalendarSource& source : store.sources())
    accounts.push_back(source.title + ":" + std::to_string(static_cast<int>(source.type)));
  const auto defaultList = store.defaultCalendarForNewReminders();
  std::string report =
      "reminders=" +
      std::to_string(static_cast<int>(store.authorizationStatus(EntityType::reminder))) +
      " events=" + std::to_string(static_cast<int>(store.authorizationStatus(EntityType::event))) +
      " lists=" + listOf(lists) + " default=" + (defaultList ? defaultList->title : "nil") +
      " sources=" + listOf(accounts) + "\n";

  std::vector<ReminderRecord> reminders = store.incompleteReminders(std::nullopt, std::nullopt);
  for (ReminderRecord& done : store.completedReminders(std::nullopt, std::nullopt, std::nullopt))
    reminders.push_back(std::move(done));
  const Calendar utc = *Calendar::inZone("UTC");
  for (const ReminderRecord& reminder : reminders) {
    const auto list = store.calendar(reminder.calendarIdentifier);
    std::string account = "nil";
    if (list) {
      for (const CalendarSource& source : store.sources()) {
        if (source.identifier == list->sourceIdentifier)
          account = source.title;
      }
    }
    std::string due = "none";
    if (reminder.dueDateComponents) {
      if (auto date = dueDate(*reminder.dueDateComponents, calendar))
        due = formatDate(*date, "yyyy-MM-dd HH:mm:ss", utc) + " +0000";
    }
    report += "- " + reminder.title + " | list=" + (list ? list->title : "nil") +
              " | source=" + account + " | done=" + (reminder.completed ? "true" : "false") +
              " | due=" + due + "\n";
  }
  return report;
}

std::string writeCalendarStatusReport(const CalendarStore& store, const Calendar& calendar,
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
