#pragma once

// The words of a catalogued entry's kind and status: their raw texts (what
// tools and stored answers carry) and the status words people and the model
// read.

#include <optional>
#include <string_view>

#include "core/ask/ask_types.hpp"
#include "support/name_table.hpp"

namespace pavisk {

// "event", "reminder", "todo", "task", "link", "note": the kinds in order.
inline constexpr auto kFoundKinds = nameTable<Found::Kind>({{Found::Kind::event, "event"},
                                                            {Found::Kind::reminder, "reminder"},
                                                            {Found::Kind::todo, "todo"},
                                                            {Found::Kind::task, "task"},
                                                            {Found::Kind::link, "link"},
                                                            {Found::Kind::note, "note"}});

// "open", "overdue", "done".
inline constexpr auto kFoundStatuses =
    nameTable<Found::Status>({{Found::Status::open, "open"},
                              {Found::Status::overdue, "overdue"},
                              {Found::Status::done, "done"}});

// How a status reads: "not done", "overdue", "done".
inline constexpr auto kFoundStatusWords =
    nameTable<Found::Status>({{Found::Status::open, "not done"},
                              {Found::Status::overdue, "overdue"},
                              {Found::Status::done, "done"}});

inline std::string_view rawValue(Found::Kind kind) {
  return kFoundKinds.name(kind);
}
inline std::string_view rawValue(Found::Status status) {
  return kFoundStatuses.name(status);
}
inline std::string_view statusWord(Found::Status status) {
  return kFoundStatusWords.name(status);
}

}  // namespace pavisk
