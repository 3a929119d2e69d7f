#pragma once

// The calendar status report of "--ek-status FILE": what the program can see
// of the calendar folder with the access it has, without asking for more.
// One item per line, the values lined up: the access to reminders and to
// events, the default list, the reminder lists and the accounts (each on a
// line of its own), then a table of every reminder with its list, account,
// completion and due date.

#include <filesystem>
#include <string>

#include "support/calendar.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk {

// The report's text.
std::string calendarStatusReport(const CalendarStore& store, const Calendar& calendar);

// A title as the report quotes it: a backslash before ", ' and \, the
// escapes \t \n \r \0, and \u{hex} for any other character that shows
// nothing of its own (text::isNonPrinting: controls, format characters,
// line and paragraph separators, unassigned code points).
std::string quotedForReport(std::string_view text);

// Writes the report to `path`, replacing a file there. Returns an empty
// text on success, else what went wrong (the caller says it on standard
// error; the mode's exit status stays 0).
std::string writeCalendarStatusReport(const CalendarStore& store, const Calendar& calendar,
                                      const std::filesystem::path& path);

}  // namespace pavisk
