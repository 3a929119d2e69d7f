#pragma once

// What every capture path shares: a classifier's guess and that guess paired
// with its resolved date.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/item_kind.hpp"
#include "model/resolved_date.hpp"
#include "support/calendar.hpp"
#include "support/json.hpp"
#include "support/url.hpp"

namespace pavisk {

struct CaptureGuess {
  enum class Source { model, rules, prefix };

  ItemKind kind = ItemKind::note;
  std::string title;
  std::optional<std::string> whenPhrase;
  // The text the rule parser found `whenPhrase` in: the date is read from it
  // again, so that the words beside the phrase that settle its date ("parents
  // evening at 8": the evening's half of the day) count as they did.
  std::optional<std::string> whenContext;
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

  // The guess with its date resolved at `now` in `calendar` (the user's:
  // Calendar::current()). A reminder without a date becomes a todo; a
  // reminder date without a time gets defaultReminderHour:00 of its day.
  static ResolvedCapture resolve(const CaptureGuess& guess, Date now, const Calendar& calendar);
  // The date of the guess's phrase as the rule parser read it: the phrase
  // found again in its context, or the phrase alone when the guess has no
  // context (or the context no longer gives that phrase).
  static std::optional<ResolvedDate> dateOf(const CaptureGuess& guess, Date now,
                                            const Calendar& calendar);

  ItemKind kind() const { return guess.kind; }
  const std::string& title() const { return guess.title; }

  bool operator==(const ResolvedCapture&) const = default;
};

}  // namespace pavisk
