#pragma once

// The Alerts settings page: the texts of its menus and chips, the edits its
// controls make, and which of them are worth saving. Plain rules, no Qt.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/alert_settings.hpp"
#include "model/alarm_path.hpp"

namespace pavisk::ui {

// The page's own menu texts.
std::string_view alertModeText(AlertMode mode);    // "Unalarmed items", ...
std::string_view announceText(AnnounceMode mode);  // "Right away", ...
std::string leadText(std::int64_t minutes);        // "10 min", "1 hour"
std::string hourText(int hour);                    // "12 AM", "7 AM", "11 PM"
std::string_view alertsFooter(AlertMode mode);     // the "Chat alerts" footer
// Which way the items' own alarms go out, under the alerts group.
std::string_view alarmPathText(AlarmPath path, AlertMode mode);
inline constexpr std::array<std::int64_t, 5> kLeadOptions = {5, 10, 15, 30, 60};

// "8:00 AM" for 480 in en_US, "08:00" in en_GB: hour and minute as the
// locale arranges them. They are formatted on a fixed day without clock
// changes, so every choice reads as itself even on a day whose clocks jump
// over it.
std::string timeLabel(int minutesAfterMidnight);
std::string timeLabel(int minutesAfterMidnight, std::string_view locale);

// The digest time as minutes after midnight; 8:00 when none is set.
int digestMinutes(const std::optional<DigestTime>& digest);
DigestTime digestTime(int minutesAfterMidnight);
// Every half hour of the day, with the current value added in order when it
// is not one of them.
std::vector<int> digestOptions(int current);

// The hour a quiet-hours chip shows.
int quietHour(const QuietHours& quiet, bool start);
// The quiet hours after choosing `hour` on the start or end chip; unchanged
// when the choice gives no valid span (the same hour at both ends).
QuietHours choosingQuietHour(const QuietHours& quiet, bool start, int hour);
// The span switching quiet hours on gives: 23 to 7.
QuietHours defaultQuietHours();

// Whether the lead-time row can be changed.
bool leadEditable(const AlertSettings& settings);

// The page's edits. Each takes the settings as shown and hands the edited
// value to `save` only when it differs; values that arrive from elsewhere
// never pass through here, so they are not written back.
class AlertsEditor {
 public:
  explicit AlertsEditor(std::function<void(const AlertSettings&)> save);

  bool setMode(const AlertSettings& current, AlertMode mode);
  bool setLead(const AlertSettings& current, std::int64_t minutes);
  bool setAnnounce(const AlertSettings& current, AnnounceMode mode);
  bool setQuiet(const AlertSettings& current, bool on);
  bool setQuietHour(const AlertSettings& current, bool start, int hour);
  bool setDigest(const AlertSettings& current, bool on);
  bool setDigestMinutes(const AlertSettings& current, int minutes);

 private:
  bool commit(const AlertSettings& current, const AlertSettings& edited);
  std::function<void(const AlertSettings&)> save_;
};

}  // namespace pavisk::ui
