#pragma once

// Health readings kept per calendar day.

#include <cstdint>
#include <optional>
#include <string>

#include "support/date.hpp"

namespace pavisk {

// One day's readings as the health import hands them over.
struct HealthReading {
  std::string day;  // "yyyy-MM-dd"
  std::optional<int64_t> steps;
  std::optional<int64_t> activeKcal;
  std::optional<double> spo2;  // blood oxygen, percent
  Date at;                     // the time the reading stands for
  bool operator==(const HealthReading&) const = default;
};

// One row of "health_days".
struct HealthDay {
  std::string day;  // "yyyy-MM-dd"
  std::optional<int64_t> steps;
  std::optional<int64_t> activeKcal;
  std::optional<double> spo2;
  Date updatedAt;  // the time of the reading that last changed the row
  bool operator==(const HealthDay&) const = default;
};

}  // namespace pavisk
