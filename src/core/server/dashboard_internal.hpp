#pragma once

// What the route files of the dashboard API share and nobody else needs.

#include <cstdint>
#include <optional>
#include <string>

#include "core/engine/engine.hpp"
#include "core/server/dashboard_api.hpp"
#include "support/decimal.hpp"

namespace pavisk {

template <typename F>
auto DashboardAPI::onEngine(F work) const {
  SerialQueue& queue = engine_->queue();
  if (queue.isCurrent())
    return work();
  return queue.submit(std::move(work)).get();
}

namespace dashboard {

// The query item's value as a signed 64-bit decimal integer; absent when the
// item is missing, empty or does not read.
inline std::optional<std::int64_t> queryNumber(const DashboardAPI::Query& query,
                                               const std::string& name) {
  const auto it = query.find(name);
  if (it == query.end())
    return std::nullopt;
  return wholeDecimal(it->second);
}

// The query item's value; absent when it is missing.
inline std::optional<std::string> queryText(const DashboardAPI::Query& query,
                                            const std::string& name) {
  const auto it = query.find(name);
  if (it == query.end())
    return std::nullopt;
  return it->second;
}

// A 64-bit count as a database LIMIT: the same sign, at most the int range.
inline int databaseLimit(std::int64_t value) {
  if (value > INT32_MAX)
    return INT32_MAX;
  if (value < 0)
    return -1;
  return static_cast<int>(value);
}

inline DashboardAPI::Response errorAnswer(int status, const std::string& text) {
  return DashboardAPI::json(toJson(APIError{text}), status);
}

}  // namespace dashboard
}  // namespace pavisk
