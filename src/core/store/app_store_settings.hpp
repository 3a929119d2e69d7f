#pragma once

// The settings of the app database: key/value texts in "settings".

#include <optional>
#include <string>

#include "core/store/database.hpp"
#include "support/date.hpp"

namespace pavisk {

class AppStoreSettings {
 public:
  // `db` must outlive the table.
  explicit AppStoreSettings(Database& db) : db_(&db) {}

  // The value of `key`; absent when there is no row.
  std::optional<std::string> setting(const std::string& key);
  // Stores the value; an absent value removes the row.
  void setSetting(const std::string& key, const std::optional<std::string>& value);
  // The setting read as seconds since 1970 ("90.25"); absent when there is no
  // row or its text is not such a number (a leading blank included).
  std::optional<Date> dateSetting(const std::string& key);
  // Stores the date as seconds since 1970 with a fraction ("90.0"); absent
  // removes the row.
  void setDateSetting(const std::string& key, const std::optional<Date>& date);
  // The "capture_replies" switch: true exactly when its row holds "on".
  bool capturesGetReplies();

 private:
  Database* db_;
};

}  // namespace pavisk
