#pragma once

// The user's alert preferences and the five settings rows that keep them:
// "alert_mode", "alert_lead", "quiet_hours", "digest_time" and
// "announce_new". The "alerts" command, the alert service, the dashboard's
// settings update and the settings pane all read and write them through
// load() and save(), so the rows have one reader and one writer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/quiet_hours.hpp"
#include "model/alert_mode.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"

namespace pavisk {

class AppStoreSettings;

// How items added on other devices are announced.
enum class AnnounceMode {
  instant,  // at once, in the chat
  digest,   // in the morning digest
  off,      // not at all
};

inline constexpr std::array<AnnounceMode, 3> kAllAnnounceModes = {
    AnnounceMode::instant, AnnounceMode::digest, AnnounceMode::off};

// "instant", "digest", "off".
std::string_view rawValue(AnnounceMode mode);
// What the settings pane and the status text call the choice: "Right away",
// "In the digest", "Off".
std::string_view label(AnnounceMode mode);
// The mode whose word equals the text exactly; absent otherwise.
std::optional<AnnounceMode> announceModeFromRawValue(std::string_view raw);

// The clock time of the morning digest.
struct DigestTime {
  int hour = 8;    // 0-23
  int minute = 0;  // 0-59

  // "7:5", "07:05": the text split at ":" (empty pieces dropped), pieces that
  // are no whole decimal number dropped; exactly two numbers must remain, an
  // hour 0-23 and a minute 0-59. Absent otherwise.
  static std::optional<DigestTime> parse(std::string_view text);
  // "%02d:%02d": "07:05".
  std::string text() const;

  bool operator==(const DigestTime&) const = default;
};

struct AlertSettings {
  static constexpr std::int64_t defaultLeadMinutes = 10;

  AlertMode mode = AlertMode::unalarmed;
  // Minutes before an event's start that its alert is sent; never negative.
  std::int64_t leadMinutes = defaultLeadMinutes;
  std::optional<QuietHours> quietHours;
  std::optional<DigestTime> digestTime;
  AnnounceMode announce = AnnounceMode::digest;

  // Reads the five rows in order. A row that is missing, unreadable or holds
  // a text its field does not accept leaves that field at its default; a
  // failed read is logged. Never throws.
  static AlertSettings load(AppStoreSettings& store);
  // Writes the five rows in order, one write each, and throws the first
  // failure (the rows before it stay written). The lead's row is removed when
  // it is the default, the quiet hours' and digest time's rows when absent.
  // Quiet hours are written in their text form, which reads back as the same
  // span (all day as "0-24").
  void save(AppStoreSettings& store) const;

  bool operator==(const AlertSettings&) const = default;
};

// "%04d-%02d-%02d" of the date's year, month and day in `calendar`: the key
// of a day whose digest is done ("digest_last").
std::string dayKey(Date date, const Calendar& calendar);

}  // namespace pavisk
