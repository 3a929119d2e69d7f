#pragma once

// The words every capture path shares: kinds, priorities, a classifier's
// guess and that guess paired with its resolved date.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/resolved_date.hpp"
#include "core/support/calendar.hpp"
#include "core/support/json.hpp"
#include "core/support/url.hpp"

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

struct CaptureGuess {
  enum class Source { model, rules, prefix };

  ItemKind kind = ItemKind::note;
  std::string title;
  std::optional<std::string> whenPhrase;
  std::vector<std::string> tags;
  Priority priority = Priority::none;
  double confidence = 0;
  std::optional<Url> url;
  Source source = Source::rules;
  std::optional<ItemKind> alternative;
  std::optional<std::string> detail;
  std::optional<std::string> location;

  bool operator==(const CaptureGuess&) const = default;
};

std::string_view rawValue(CaptureGuess::Source source);
std::optional<CaptureGuess::Source> captureSourceFromRawValue(std::string_view raw);

struct ResolvedCapture {
  static constexpr int defaultReminderHour = 9;

  CaptureGuess guess;
  std::optional<ResolvedDate> date;

  // The guess with its `whenPhrase` resolved at `now` in `calendar` (the
  // user's: Calendar::current()). A reminder without a date becomes a todo; a
  // reminder date without a time gets defaultReminderHour:00 of its day.
  static ResolvedCapture resolve(const CaptureGuess& guess, Date now, const Calendar& calendar);

  ItemKind kind() const { return guess.kind; }
  const std::string& title() const { return guess.title; }

  bool operator==(const ResolvedCapture&) const = default;
};

}  // namespace pavisk
