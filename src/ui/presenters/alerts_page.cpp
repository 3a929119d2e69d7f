/*
 * Supplies the wording of the alert settings and decides which edits to them get saved. Each
 * setter copies the settings it is given, changes one field and passes both versions to `commit`,
 * which calls the save callback only when they differ. The editor keeps no settings of its own, so
 * the caller has to pass the present ones every time. Quiet hours and the digest are off when
 * their optional is empty, and their times can be changed only while they are on.
 */
#include "ui/presenters/alerts_page.hpp"

#include <algorithm>

#include "support/calendar.hpp"
#include "support/date_format.hpp"

namespace pavisk::ui {

std::string_view alertModeText(AlertMode mode) {
  switch (mode) {
    case AlertMode::unalarmed:
      return "Unalarmed items";
    case AlertMode::all:
      return "Everything";
    case AlertMode::off:
      return "Nothing";
  }
  return "";
}

std::string_view announceText(AnnounceMode mode) {
  switch (mode) {
    case AnnounceMode::instant:
      return "Right away";
    case AnnounceMode::digest:
      return "In the digest";
    case AnnounceMode::off:
      return "Off";
  }
  return "";
}

std::string leadText(std::int64_t minutes) {
  // Only exactly 60 is turned into hours; 90 reads "90 min".
  if (minutes == 60)
    return "1 hour";
  return std::to_string(minutes) + " min";
}

std::string hourText(int hour) {
  // Midnight and noon need their own cases: without them 0 would read "0 AM" and 12 "0 PM". From
  // 13 on, 12 is taken off, so 23 gives "11 PM".
  if (hour == 0)
    return "12 AM";
  if (hour < 12)
    return std::to_string(hour) + " AM";
  if (hour == 12)
    return "12 PM";
  return std::to_string(hour - 12) + " PM";
}

std::string_view alertsFooter(AlertMode mode) {
  switch (mode) {
    case AlertMode::unalarmed:
      return "Skips items that already have a calendar alarm, so nothing alerts twice.";
    case AlertMode::all:
      return "Every reminder and event, even ones with a calendar alarm.";
    case AlertMode::off:
      return "Calendar alarms still fire.";
  }
  return "";
}

std::string_view alarmPathText(AlarmPath path, AlertMode mode) {
  // On the desktop path the alert mode makes no difference to the text; the switch below is for
  // the other case.
  if (path == AlarmPath::desktop)
    return "Alarms set on your items show as desktop notifications.";
  switch (mode) {
    case AlertMode::unalarmed:
      return "No notification service answers, so items with an alarm of their own get the chat "
             "alert instead.";
    case AlertMode::all:
      return "No notification service answers, so alarms come as chat alerts only.";
    case AlertMode::off:
      return "No notification service answers, so the alarms set on your items don't go off.";
  }
  return "";
}

std::string timeLabel(int minutesAfterMidnight) {
  return timeLabel(minutesAfterMidnight, userLocale());
}

std::string timeLabel(int minutesAfterMidnight, std::string_view locale) {
  // A day in UTC has no clock changes: 2:00 and 2:30 always read as such.
  static const Calendar fixed = Calendar::utc();
  // Out-of-range input is pulled to the ends of the day: 1440 becomes 1439, which is 23:59.
  const int m = std::clamp(minutesAfterMidnight, 0, 24 * 60 - 1);
  auto date = fixed.date(2001, 1, 1, m / 60, m % 60);
  if (!date)
    return "";
  return formatLocal(*date, kShortTimeSkeleton, fixed, locale);
}

int digestMinutes(const std::optional<DigestTime>& digest) {
  const DigestTime time = digest.value_or(DigestTime{});
  return time.hour * 60 + time.minute;
}

DigestTime digestTime(int minutesAfterMidnight) {
  // 510 gives 8 and 30. The range isn't checked here; `setDigestMinutes` does that before calling.
  return DigestTime{minutesAfterMidnight / 60, minutesAfterMidnight % 60};
}

std::vector<int> digestOptions(int current) {
  std::vector<int> options;
  for (int m = 0; m < 24 * 60; m += 30)
    options.push_back(m);
  // A value off the half hours, such as 485, is sorted in between 480 and 510, so the menu can
  // show it as chosen. One already listed isn't added twice.
  if (std::find(options.begin(), options.end(), current) == options.end()) {
    options.push_back(current);
    std::sort(options.begin(), options.end());
  }
  return options;
}

int quietHour(const QuietHours& quiet, bool start) {
  return start ? quiet.startHour : quiet.endHour;
}

QuietHours choosingQuietHour(const QuietHours& quiet, bool start, int hour) {
  const int s = start ? hour : quiet.startHour;
  const int e = start ? quiet.endHour : hour;
  // Going through the text form leaves the decision on what is a valid span to `parse`. With 23 to
  // 7, choosing 9 as the end gives "23-9".
  return QuietHours::parse(std::to_string(s) + "-" + std::to_string(e)).value_or(quiet);
}

QuietHours defaultQuietHours() {
  return *QuietHours::parse("23-7");
}

bool leadEditable(const AlertSettings& settings) {
  return settings.mode != AlertMode::off;
}

AlertsEditor::AlertsEditor(std::function<void(const AlertSettings&)> save)
    : save_(std::move(save)) {}

bool AlertsEditor::commit(const AlertSettings& current, const AlertSettings& edited) {
  if (edited == current)
    return false;
  // The callback must not be empty, or this call throws. The true returned afterwards says that
  // the edit was handed over, not that it was stored.
  save_(edited);
  return true;
}

bool AlertsEditor::setMode(const AlertSettings& current, AlertMode mode) {
  AlertSettings edited = current;
  edited.mode = mode;
  return commit(current, edited);
}

bool AlertsEditor::setLead(const AlertSettings& current, std::int64_t minutes) {
  // A lead of 0 is accepted; only negative values are refused.
  if (!leadEditable(current) || minutes < 0)
    return false;
  AlertSettings edited = current;
  edited.leadMinutes = minutes;
  return commit(current, edited);
}

bool AlertsEditor::setAnnounce(const AlertSettings& current, AnnounceMode mode) {
  AlertSettings edited = current;
  edited.announce = mode;
  return commit(current, edited);
}

bool AlertsEditor::setQuiet(const AlertSettings& current, bool on) {
  AlertSettings edited = current;
  // Switching on what is already on keeps the chosen hours, so `commit` sees no difference and
  // saves nothing.
  if (!on)
    edited.quietHours.reset();
  else if (!current.quietHours)
    edited.quietHours = defaultQuietHours();
  return commit(current, edited);
}

bool AlertsEditor::setQuietHour(const AlertSettings& current, bool start, int hour) {
  if (!current.quietHours)
    return false;
  AlertSettings edited = current;
  edited.quietHours = choosingQuietHour(*current.quietHours, start, hour);
  return commit(current, edited);
}

bool AlertsEditor::setDigest(const AlertSettings& current, bool on) {
  AlertSettings edited = current;
  if (!on)
    edited.digestTime.reset();
  else if (!current.digestTime)
    edited.digestTime = DigestTime{8, 0};
  return commit(current, edited);
}

bool AlertsEditor::setDigestMinutes(const AlertSettings& current, int minutes) {
  // The digest must be on already, and 1439 is the last minute accepted, which keeps the hour
  // below 24.
  if (!current.digestTime || minutes < 0 || minutes >= 24 * 60)
    return false;
  AlertSettings edited = current;
  edited.digestTime = digestTime(minutes);
  return commit(current, edited);
}

}  // namespace pavisk::ui
