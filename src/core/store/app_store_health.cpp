// Health days ("health_days").

#include "core/store/app_store_health.hpp"

namespace pavisk {

// Folds readings into a single row per day with an upsert, and lists the days from a given one
// onwards in day order.
void AppStoreHealth::recordHealth(const HealthReading& reading) {
  db_->write([&](Connection& db) {
    // coalesce keeps a stored value where the new reading has none: with 4000 steps stored, a
    // reading that carries only spo2 leaves the 4000 in place. A reading with the same time as the
    // row still merges, because the test is >=.
    db.execute(
        "INSERT INTO health_days (day, steps, active_kcal, spo2, updated_at) VALUES (?, ?, ?, ?, "
        "?)\nON CONFLICT(day) DO UPDATE SET steps = coalesce(excluded.steps, health_days.steps),\n"
        "    active_kcal = coalesce(excluded.active_kcal, health_days.active_kcal),\n"
        "    spo2 = coalesce(excluded.spo2, health_days.spo2), updated_at = excluded.updated_at\n"
        "WHERE excluded.updated_at >= health_days.updated_at",
        {reading.day, reading.steps, reading.activeKcal, reading.spo2, reading.at});
  });
}

std::vector<HealthDay> AppStoreHealth::healthDays(const std::string& since) {
  return db_->read([&](Connection& db) {
    // The bound is inclusive, and days compare as text, so their order holds while they share one
    // sortable form.
    return db.fetchAll("SELECT * FROM health_days WHERE day >= ? ORDER BY day", {since},
                       [](const Row& row) {
                         return HealthDay{.day = row.text("day").value_or(""),
                                          .steps = row.integer("steps"),
                                          .activeKcal = row.integer("active_kcal"),
                                          .spo2 = row.real("spo2"),
                                          .updatedAt = row.date("updated_at").value_or(Date())};
                       });
  });
}

}  // namespace pavisk
