// Settings: key/value texts in "settings".

#include "core/store/app_store_settings.hpp"

#include "support/decimal.hpp"

namespace pavisk {

std::optional<std::string> AppStoreSettings::setting(const std::string& key) {
  return db_->read([&](Connection& db) {
    // fetchOne wraps the nullable column in a second optional; value_or flattens the two, so a
    // missing row and a NULL value both come out absent.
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

// Reads back what setDateSetting wrote, going through the plain text setting.
std::optional<Date> AppStoreSettings::dateSetting(const std::string& key) {
  const auto text = setting(key);
  if (!text)
    return std::nullopt;
  const auto seconds = decimalNumber(*text);
  if (!seconds)
    return std::nullopt;
  return Date::fromSecondsSince1970(*seconds);
}

void AppStoreSettings::setDateSetting(const std::string& key, const std::optional<Date>& date) {
  if (date) {
    // The text form keeps the fraction of a second, which dateSetting parses again.
    setSetting(key, shortestDecimal(date->secondsSince1970(), true));
  } else {
    setSetting(key, std::nullopt);
  }
}

bool AppStoreSettings::capturesGetReplies() {
  // An absent optional never equals a text, so a missing row means off, as does any other spelling
  // such as "ON".
  return setting("capture_replies") == "on";
}

}  // namespace pavisk
