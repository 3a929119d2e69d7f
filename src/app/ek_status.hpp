#pragma once

// The calendar status report of "--ek-status FILE": what the program can see
// of the calendar folder with the access it has, without asking for more.
// A header line
//
//   reminders=3 events=3 lists=["Reminders", "Todos"] default=Reminders sources=["calendars:0"]
//
// (the access to reminders and to events as numbers: 2 denied, 3 full access;
// the reminder lists; the default list for new reminders as
// CalendarLists::defaultReminderList() takes it, nil when there is none; the
// accounts with their type numbers), then one line per reminder, open ones
// first:
//
//   - Call mum | list=Reminders | source=calendars | done=false | due=2026-01-05 09:00:00 +0000
//
// (list and source nil when it has none, due none when it has no due date,
// the due date in UTC). Quoted names escape quotes and backslashes; every
// name escapes what would break its line (quotedForReport).

#include <filesystem>
#include <string>

#include "support/calendar.hpp"
#include "ports/calendar_store.hpp"

namespace pavisk {

// The report's text.
std::string calendarStatusReport(CalendarStore& store, const Calendar& calendar);

// A title as the report quotes it: a backslash before ", ' and \, the
// escapes \t \n \r \0, and \u{hex} for any other character that shows
// nothing of its own (text::isNonPrinting: controls, format characters,
// line and paragraph separators, unassigned code points).
std::string quotedForReport(std::string_view text);

// Writes the report to `path`, replacing a file there. Returns an empty
// text on success, else what went wrong (the caller says it on standard
// error; the mode's exit status stays 0).
std::string writeCalendarStatusReport(CalendarStore& store, const Calendar& calendar,
                                      const std::filesystem::path& path);

}  // namespace pavisk
