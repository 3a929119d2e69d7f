#include "app/ek_status.hpp"

#include <algorithm>
#include <cstdio>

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

// A name as it stands in a column: as it is, but for the characters that
// show nothing, escaped as in a quoted title, so that every row stays one line.
std::string reportField(std::string_view text) {
  return escapedForReport(text, false);
}

}  // namespace

std::string quotedForReport(std::string_view text) {
  return "\"" + escapedForReport(text, true) + "\"";
}

namespace {

std::string_view reportAccessName(AuthorizationStatus status) {
  switch (status) {
    case AuthorizationStatus::notDetermined:
      return "not determined";
    case AuthorizationStatus::restricted:
      return "restricted";
    case AuthorizationStatus::denied:
      return "denied";
    case AuthorizationStatus::fullAccess:
      return "full access";
    case AuthorizationStatus::writeOnly:
      return "write-only";
  }
  return "unknown";
}

std::string_view reportAccountType(SourceType type) {
  switch (type) {
    case SourceType::local:
      return "local";
    case SourceType::exchange:
      return "Exchange";
    case SourceType::calDAV:
      return "CalDAV";
    case SourceType::mobileMe:
      return "MobileMe";
    case SourceType::subscribed:
      return "subscribed";
    case SourceType::birthdays:
      return "birthdays";
  }
  return "unknown";
}

std::optional<Date> dueDate(const DueDateComponents& c, const Calendar& calendar) {
  std::optional<Calendar> own;
  if (c.timeZone)
    own = Calendar::inZone(*c.timeZone);
  const Calendar& in = own ? *own : calendar;
  return in.date(c.year, c.month, c.day, c.hour.value_or(0), c.minute.value_or(0),
                 c.second.value_or(0));
}

// The rows as columns lined up by their width in characters, two spaces
// apart; the last column is not padded.
std::string reportTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t i = 0; i < row.size(); ++i)
      widths[i] = std::max(widths[i], text::graphemeCount(row[i]));
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size())
        line += std::string(widths[i] - text::graphemeCount(row[i]) + 2, ' ');
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace

std::string calendarStatusReport(const CalendarStore& store, const Calendar& calendar) {
  const auto remindersAccess = store.authorizationStatus(EntityType::reminder);
  const auto eventsAccess = store.authorizationStatus(EntityType::event);
  const auto defaultList = store.defaultCalendarForNewReminders();
  const std::vector<CalendarSource> accounts = store.sources();

  // One item per line, the values lined up; a list of names goes on over
  // the lines below its first.
  std::vector<std::vector<std::string>> header{
      {"reminders", std::to_string(static_cast<int>(remindersAccess)) + " (" +
                        std::string(reportAccessName(remindersAccess)) + ")"},
      {"events", std::to_string(static_cast<int>(eventsAccess)) + " (" +
                     std::string(reportAccessName(eventsAccess)) + ")"},
      {"default", defaultList ? reportField(defaultList->title) : std::string("none")}};
  const auto listed = [&header](const std::string& name, const std::vector<std::string>& values) {
    if (values.empty())
      header.push_back({name, "none"});
    for (std::size_t i = 0; i < values.size(); ++i)
      header.push_back({i == 0 ? name : std::string(), values[i]});
  };
  std::vector<std::string> lists;
  for (const CalendarInfo& list : store.calendars(EntityType::reminder))
    lists.push_back(quotedForReport(list.title));
  listed("lists", lists);
  std::vector<std::string> accountNames;
  for (const CalendarSource& source : accounts) {
    accountNames.push_back(quotedForReport(source.title) + " (" +
                           std::to_string(static_cast<int>(source.type)) + ", " +
                           std::string(reportAccountType(source.type)) + ")");
  }
  listed("sources", accountNames);
  std::string report = reportTable(header);

  std::vector<ReminderRecord> reminders = store.incompleteReminders(std::nullopt, std::nullopt);
  for (ReminderRecord& done : store.completedReminders(std::nullopt, std::nullopt, std::nullopt))
    reminders.push_back(std::move(done));
  if (reminders.empty())
    return report;
  const Calendar utc = *Calendar::inZone("UTC");
  std::vector<std::vector<std::string>> rows{{"TITLE", "LIST", "SOURCE", "DONE", "DUE (UTC)"}};
  for (const ReminderRecord& reminder : reminders) {
    const auto list = store.calendar(reminder.calendarIdentifier);
    std::string account = "none";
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
    rows.push_back(
        {reminder.title.empty() ? std::string("(untitled)") : reportField(reminder.title),
         list ? reportField(list->title) : std::string("none"), account,
         reminder.completed ? "yes" : "no", due});
  }
  return report + "\n" + reportTable(rows);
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
