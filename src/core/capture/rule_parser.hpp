#pragma once

// Reads one message without the language model: takes out what the user
// marked explicitly (a prefix letter or kind word that forces the kind, the
// first link, "#" tags, "!" priority marks), finds the date phrase, cleans the
// rest into a title and decides the kind by a fixed, ordered set of rules.
//
// Pure, thread-safe and total: any text gives a guess.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/vocabulary.hpp"
#include "support/calendar.hpp"
#include "support/date.hpp"
#include "support/url.hpp"

namespace pavisk {

class RuleParser {
 public:
  RuleParser() = delete;

  struct Extracted {
    std::optional<ItemKind> forcedKind;
    std::vector<std::string> tags;  // lower case, without "#", first appearance first
    Priority priority = Priority::none;
    std::optional<Url> url;
    std::string body;  // the rest, white space collapsed
    bool operator==(const Extracted&) const = default;
  };

  // The guess for a message at `now`; dates are read in `calendar` (the
  // user's: Calendar::current()).
  static CaptureGuess parse(std::string_view text, Date now, const Calendar& calendar);
  static Extracted extract(std::string_view text);
  // The text trimmed, without the kind prefix or kind word that forces a
  // kind; everything else (tags, links, line breaks) stays as written.
  static std::string unprefixed(std::string_view text);
  // The text without `removing` (first occurrence, ignoring case), a trailing
  // preposition, a leading "remind me to" and edge punctuation, with a
  // capital first letter.
  static std::string cleanTitle(std::string_view text,
                                const std::optional<std::string>& removing = std::nullopt);
  static bool looksLikeStatement(std::string_view text);
  static bool looksLikeAction(std::string_view text);
  // Every run of white space becomes one space; spaces and tabs trimmed.
  static std::string collapse(std::string_view text);
};

}  // namespace pavisk
