/*
 * Translates alert preferences between typed fields and the text kept in the settings rows.
 * Loading starts from default-constructed settings and replaces a field when its row yields an
 * acceptable value, so one bad row does not disturb the others. Reading and writing share the same
 * keys and word table, which keeps the two directions in step. Read failures are absorbed in one
 * helper, while write failures pass on to the caller.
 */
#include "core/engine/alert_settings.hpp"

#include <cstdio>
#include <exception>
#include <vector>

#include "core/store/app_store_settings.hpp"
#include "support/core_log.hpp"
#include "support/decimal.hpp"
#include "support/name_table.hpp"

namespace pavisk {

namespace {

// These words are what the row stores: after renaming one, load() no longer recognises rows
// holding the old word and falls back to digest.
constexpr auto kAnnounceModes = nameTable<AnnounceMode>({{AnnounceMode::instant, "instant"},
                                                         {AnnounceMode::digest, "digest"},
                                                         {AnnounceMode::off, "off"}});

// Display text only; save() writes the words of kAnnounceModes, so rewording a label leaves stored
// rows readable.
constexpr auto kAnnounceLabels = nameTable<AnnounceMode>({{AnnounceMode::instant, "Right away"},
                                                          {AnnounceMode::digest, "In the digest"},
                                                          {AnnounceMode::off, "Off"}});

constexpr const char* kModeKey = "alert_mode";
constexpr const char* kLeadKey = "alert_lead";
constexpr const char* kQuietKey = "quiet_hours";
constexpr const char* kDigestKey = "digest_time";
constexpr const char* kAnnounceKey = "announce_new";

// The row's text, or absent when there is none or it cannot be read.
std::optional<std::string> readSetting(AppStoreSettings& store, const std::string& key) {
  try {
    return store.setting(key);
  } catch (const std::exception& error) {
    // From here on load() cannot tell a failed read from a missing row; the log entry is the only
    // trace.
    CoreLog::record("read alert setting " + key, CoreLog::alerts(), error);
    return std::nullopt;
  }
}

}  // namespace

std::string_view rawValue(AnnounceMode mode) {
  return kAnnounceModes.name(mode);
}

std::string_view label(AnnounceMode mode) {
  return kAnnounceLabels.name(mode);
}

std::optional<AnnounceMode> announceModeFromRawValue(std::string_view raw) {
  return kAnnounceModes.value(raw);
}

std::optional<DigestTime> DigestTime::parse(std::string_view text) {
  const std::vector<int64_t> numbers = wholeDecimalPieces(text, ':');
  if (numbers.size() != 2)
    return std::nullopt;
  // Checked while still 64-bit, so the casts below cannot cut a huge number down to a plausible
  // one. "24:00" fails because 24 > 23.
  if (numbers[0] < 0 || numbers[0] > 23 || numbers[1] < 0 || numbers[1] > 59)
    return std::nullopt;
  return DigestTime{static_cast<int>(numbers[0]), static_cast<int>(numbers[1])};
}

std::string DigestTime::text() const {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", hour, minute);
  return buffer;
}

AlertSettings AlertSettings::load(AppStoreSettings& store) {
  AlertSettings settings;
  if (const auto text = readSetting(store, kModeKey)) {
    if (const auto mode = alertModeFromRawValue(*text))
      settings.mode = *mode;
  }
  if (const auto text = readSetting(store, kLeadKey)) {
    // Zero is accepted as a lead, but "-5" is ignored and the default of 10 stays.
    if (const auto lead = wholeDecimal(*text); lead && *lead >= 0)
      settings.leadMinutes = *lead;
  }
  if (const auto text = readSetting(store, kQuietKey))
    settings.quietHours = QuietHours::parse(*text);
  if (const auto text = readSetting(store, kDigestKey))
    settings.digestTime = DigestTime::parse(*text);
  if (const auto text = readSetting(store, kAnnounceKey)) {
    if (const auto announce = announceModeFromRawValue(*text))
      settings.announce = *announce;
  }
  return settings;
}

void AlertSettings::save(AppStoreSettings& store) const {
  store.setSetting(kModeKey, std::string(rawValue(mode)));
  // Since 10 is kept as no row, changing defaultLeadMinutes also changes the lead of users who had
  // chosen 10.
  store.setSetting(kLeadKey, leadMinutes == defaultLeadMinutes
                                 ? std::nullopt
                                 : std::optional<std::string>(std::to_string(leadMinutes)));
  store.setSetting(
      kQuietKey, quietHours ? std::optional<std::string>(quietHours->description()) : std::nullopt);
  store.setSetting(kDigestKey,
                   digestTime ? std::optional<std::string>(digestTime->text()) : std::nullopt);
  store.setSetting(kAnnounceKey, std::string(rawValue(announce)));
}

std::string dayKey(Date date, const Calendar& calendar) {
  const DateComponents c = calendar.components(date);
  char buffer[32];
  // The padding makes keys of four-digit years sort as text in date order, e.g. "2024-03-05"
  // before "2024-11-01".
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", c.year, c.month, c.day);
  return buffer;
}

}  // namespace pavisk
