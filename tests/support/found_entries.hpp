#pragma once

// Catalog entries for the tests of answers: a Found made directly, with an
// item reference named after its title unless the test gives another.

#include <optional>
#include <string>

#include "core/ask/ask_types.hpp"
#include "support/date.hpp"

namespace pavisk::testing {

inline Found foundEntry(const std::string& title, Found::Kind kind = Found::Kind::reminder,
                        std::optional<Found::Status> status = Found::Status::open,
                        std::optional<Date> day = std::nullopt,
                        std::optional<std::string> time = std::nullopt) {
  Found f;
  f.ref = EngineRef::item("id-" + title);
  f.kind = kind;
  f.title = title;
  f.status = status;
  f.day = day;
  f.time = std::move(time);
  return f;
}

// An event: no status.
inline Found foundEvent(const std::string& title, std::optional<Date> day,
                        std::optional<std::string> time = std::nullopt) {
  return foundEntry(title, Found::Kind::event, std::nullopt, day, std::move(time));
}

}  // namespace pavisk::testing
