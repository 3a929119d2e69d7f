#pragma once

// One table of names for an enumeration: the word each case is stored, sent or
// shown as, and the way back from the word to the case. Every enumeration with
// a text form keeps its words in one such table instead of a switch one way and
// a loop the other.
//
//   constexpr auto kModes = nameTable<AlertMode>(
//       {{AlertMode::unalarmed, "unalarmed"}, {AlertMode::all, "all"}, {AlertMode::off, "off"}});
//   kModes.name(AlertMode::all) == "all";  kModes.value("off") == AlertMode::off;

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace pavisk {

template <typename E>
struct Named {
  E value;
  std::string_view name;
};

template <typename E, std::size_t N>
struct NameTable {
  std::array<Named<E>, N> entries;

  // The name of the first entry holding `value`; empty when none does.
  constexpr std::string_view name(E value) const {
    for (const auto& entry : entries) {
      if (entry.value == value)
        return entry.name;
    }
    return {};
  }

  // The value whose name equals `name` exactly; absent for any other text.
  constexpr std::optional<E> value(std::string_view name) const {
    for (const auto& entry : entries) {
      if (entry.name == name)
        return entry.value;
    }
    return std::nullopt;
  }

  // Every value, in the table's order.
  constexpr std::array<E, N> values() const {
    std::array<E, N> all{};
    for (std::size_t i = 0; i < N; ++i)
      all[i] = entries[i].value;
    return all;
  }
};

template <typename E, std::size_t N>
constexpr NameTable<E, N> nameTable(const Named<E> (&entries)[N]) {
  NameTable<E, N> table{};
  for (std::size_t i = 0; i < N; ++i)
    table.entries[i] = entries[i];
  return table;
}

}  // namespace pavisk
