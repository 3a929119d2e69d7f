/*
 * Converts entry kinds and priorities between enum values, their stored text or numbers, and the
 * forms shown to the user. One table holds every form of a kind: a kind finds its row by index,
 * while text finds it by a scan. The JSON readers build on the same lookups, turn an absent result
 * into a JsonDecodeError, and assign their target only after the value has been accepted.
 */
#include "model/item_kind.hpp"

#include "support/name_table.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

struct KindInfo {
  ItemKind kind;
  std::string_view raw;
  std::string_view prefix;  // empty: none
  std::string_view emoji;
  std::string_view label;
};

// Rows must stand in the order of the ItemKind enumerators, because info() uses the enum value as
// the index. A row out of place would give one kind the text of another.
constexpr std::array<KindInfo, 6> kKinds = {{
    {ItemKind::reminder, "reminder", "r", "\u23F0", "Reminder"},
    {ItemKind::todo, "todo", "t", "\u2610", "Todo"},
    {ItemKind::task, "task", "k", "\U0001F5C2", "Task"},
    {ItemKind::event, "event", "e", "\U0001F4C5", "Event"},
    {ItemKind::bookmark, "bookmark", "b", "\U0001F516", "Bookmark"},
    {ItemKind::note, "note", "", "\U0001F4DD", "Note"},
}};

const KindInfo& info(ItemKind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}

}  // namespace

std::string_view rawValue(ItemKind kind) {
  return info(kind).raw;
}

std::optional<ItemKind> itemKindFromRawValue(std::string_view raw) {
  for (const auto& k : kKinds) {
    if (k.raw == raw)
      return k.kind;
  }
  return std::nullopt;
}

std::optional<ItemKind> itemKindFromPrefix(std::string_view prefixText) {
  const std::string lower = text::lowercased(prefixText);
  for (const auto& k : kKinds) {
    // The empty check keeps an empty prefixText from matching the note row, whose prefix is empty.
    // "R" is lowered to "r" and gives reminder.
    if (!k.prefix.empty() && k.prefix == lower)
      return k.kind;
  }
  return std::nullopt;
}

std::optional<std::string_view> prefix(ItemKind kind) {
  const auto p = info(kind).prefix;
  if (p.empty())
    return std::nullopt;
  return p;
}

std::string_view emoji(ItemKind kind) {
  return info(kind).emoji;
}
std::string_view label(ItemKind kind) {
  return info(kind).label;
}

void to_json(Json& j, ItemKind kind) {
  j = std::string(rawValue(kind));
}

void from_json(const Json& j, ItemKind& kind) {
  if (!j.is_string())
    throw JsonDecodeError("data corrupted: item kind is not a text");
  const auto parsed = itemKindFromRawValue(j.get_ref<const std::string&>());
  if (!parsed) {
    throw JsonDecodeError("data corrupted: unknown item kind \"" + j.get<std::string>() + "\"");
  }
  kind = *parsed;
}

std::optional<Priority> priorityFromRawValue(int64_t raw) {
  // The numbers do not rise with urgency: 1 is high and 9 is low. Values in between, such as 2,
  // are refused rather than rounded to a neighbour.
  switch (raw) {
    case 0:
      return Priority::none;
    case 1:
      return Priority::high;
    case 5:
      return Priority::medium;
    case 9:
      return Priority::low;
    default:
      return std::nullopt;
  }
}

std::string_view name(Priority p) {
  static constexpr auto kNames = nameTable<Priority>({{Priority::none, "none"},
                                                      {Priority::low, "low"},
                                                      {Priority::medium, "medium"},
                                                      {Priority::high, "high"}});
  return kNames.name(p);
}

void to_json(Json& j, Priority p) {
  j = rawValue(p);
}

void from_json(const Json& j, Priority& p) {
  // A JSON 5.0 is a floating-point number and is refused here, as is the text "5".
  if (!j.is_number_integer())
    throw JsonDecodeError("data corrupted: priority is not an integer");
  const auto parsed = priorityFromRawValue(j.get<int64_t>());
  if (!parsed)
    throw JsonDecodeError("data corrupted: unknown priority " + j.dump());
  p = *parsed;
}

}  // namespace pavisk
