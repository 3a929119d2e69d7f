#pragma once

// The six kinds of entry and the four priorities, with their stored and
// shown forms.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "support/json.hpp"

namespace pavisk {

enum class ItemKind { reminder, todo, task, event, bookmark, note };

inline constexpr std::array<ItemKind, 6> kAllItemKinds = {ItemKind::reminder, ItemKind::todo,
                                                          ItemKind::task,     ItemKind::event,
                                                          ItemKind::bookmark, ItemKind::note};

// "reminder", "todo", ... : the kind's text form wherever it is stored or sent.
std::string_view rawValue(ItemKind kind);
// The kind whose raw value equals the text exactly; absent otherwise.
std::optional<ItemKind> itemKindFromRawValue(std::string_view raw);
// The kind whose prefix letter equals the lower-cased text; never `note`.
std::optional<ItemKind> itemKindFromPrefix(std::string_view prefix);
// "r", "t", "k", "e", "b"; absent for a note.
std::optional<std::string_view> prefix(ItemKind kind);
std::string_view emoji(ItemKind kind);
std::string_view label(ItemKind kind);

void to_json(Json& j, ItemKind kind);
// Throws JsonDecodeError ("data corrupted") for any other text.
void from_json(const Json& j, ItemKind& kind);

// Raw values are the reminder priority numbers (1 high, 5 medium, 9 low, 0 none).
enum class Priority : int { none = 0, low = 9, medium = 5, high = 1 };

inline constexpr std::array<Priority, 4> kAllPriorities = {Priority::none, Priority::low,
                                                           Priority::medium, Priority::high};

inline int rawValue(Priority p) {
  return static_cast<int>(p);
}
std::optional<Priority> priorityFromRawValue(int64_t raw);
std::string_view name(Priority p);  // "none", "low", "medium", "high"

void to_json(Json& j, Priority p);
void from_json(const Json& j, Priority& p);

}  // namespace pavisk
