#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/item_kind.hpp"
#include "support/date.hpp"
#include "support/name_table.hpp"

namespace pavisk {

// The program's last-seen copy of one reminder, todo, task or event: one row
// of the item index.
struct IndexRow {
  // Where the item stood at the last comparison with the calendar store:
  // among the watched items, completed, gone, or still there but outside the
  // watched lists or window.
  enum class State { open, completed, deleted, outside };

  std::string itemID;
  std::optional<std::string> externalID;
  ItemKind kind = ItemKind::reminder;  // an unknown stored word reads as reminder
  std::string title;                   // NULL reads as ""
  std::optional<std::string> listName;
  std::optional<Date> due;
  std::optional<Date> start;
  std::optional<Date> end;
  bool completed = false;
  std::optional<Date> lastModified;
  std::string origin = "external";  // "external" or "app"
  State state = State::open;        // an unknown stored word reads as open
  std::optional<Date> firstSeen;

  // The program itself created the item.
  bool isFromApp() const { return origin == "app"; }

  bool operator==(const IndexRow&) const = default;
};

inline constexpr auto kIndexRowStateNames =
    nameTable<IndexRow::State>({{IndexRow::State::open, "open"},
                                {IndexRow::State::completed, "completed"},
                                {IndexRow::State::deleted, "deleted"},
                                {IndexRow::State::outside, "outside"}});

inline constexpr std::array<IndexRow::State, 4> kAllIndexRowStates = kIndexRowStateNames.values();

// "open", "completed", "deleted", "outside".
constexpr std::string_view rawValue(IndexRow::State state) {
  return kIndexRowStateNames.name(state);
}

constexpr std::optional<IndexRow::State> indexRowStateFromRawValue(std::string_view raw) {
  return kIndexRowStateNames.value(raw);
}

}  // namespace pavisk
