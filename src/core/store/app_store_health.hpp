#pragma once

// Health days of the app database: one row of readings per day ("health_days").

#include <string>
#include <vector>

#include "core/store/database.hpp"
#include "core/store/health_day.hpp"

namespace pavisk {

class AppStoreHealth {
 public:
  using HealthDay = pavisk::HealthDay;

  // `db` must outlive the table.
  explicit AppStoreHealth(Database& db) : db_(&db) {}

  // A reading older than the day's row changes nothing.
  void recordHealth(const HealthReading& reading);
  std::vector<HealthDay> healthDays(const std::string& since);

 private:
  Database* db_;
};

}  // namespace pavisk
