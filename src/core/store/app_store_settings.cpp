// Settings: key/value texts in "settings".

#include "core/store/app_store_settings.hpp"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace pavisk {

std::optional<std::string> AppStoreSettings::setting(const std::string& key) {
  return db_->read([&](Connection& db) {
    return db
        .fetchOne("SELECT value FROM settings WHERE key = ?", {key},
                  [](const Row& row) { return row.text("value"); })
        .value_or(std::nullopt);
  });
}

void AppStoreSettings::setSetting(const std::string& key, const std::optional<std::string>& value) {
  db_->write([&](Connection& db) {
    if (value) {
      db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", {key, *value});
    } else {
      db.execute("DELETE FROM settings WHERE key = ?", {key});
    }
  });
}

namespace {

// The whole text as a decimal number of seconds: no blank, no trailing text,
// an optional sign; not infinite or NaN.
std::optional<double> secondsText(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  std::string_view digits = text;
  if (digits.front() == '+')
    digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && digits.size() == 1)) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::general);
  if (error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  if (!std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<Date> AppStoreSettings::dateSetting(const std::string& key) {
  const auto text = setting(key);
  if (!text)
    return std::nullopt;
  const auto seconds = secondsText(*text);
  if (!seconds)
    return std::nullopt;
  return Date::fromSecondsSince1970(*seconds);
}

void AppStoreSettings::setDateSetting(const std::string& key, const std::optional<Date>& date) {
  if (date) {
    setSetting(key, shortestDecimal(date->secondsSince1970(), true));
  } else {
    setSetting(key, std::nullopt);
  }
}

bool AppStoreSettings::capturesGetReplies() {
  return setting("capture_replies") == "on";
}

}  // namespace pavisk
