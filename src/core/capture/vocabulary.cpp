/*
 * Maps guess sources to and from their stored names and turns a guess into a capture with a
 * concrete date. resolve works on a copy of the guess: dateOf reads the date first, and the kind
 * and time are then adjusted to what it found.
 */
#include "core/capture/vocabulary.hpp"

#include "core/capture/date_resolver.hpp"
#include "support/name_table.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

constexpr auto kSources =
    nameTable<CaptureGuess::Source>({{CaptureGuess::Source::model, "model"},
                                     {CaptureGuess::Source::rules, "rules"},
                                     {CaptureGuess::Source::prefix, "prefix"}});

}  // namespace

std::string_view rawValue(CaptureGuess::Source source) {
  return kSources.name(source);
}

std::optional<CaptureGuess::Source> captureSourceFromRawValue(std::string_view raw) {
  return kSources.value(raw);
}

std::optional<ResolvedDate> ResolvedCapture::dateOf(const CaptureGuess& guess, Date now,
                                                    const Calendar& calendar) {
  if (!guess.whenPhrase)
    return std::nullopt;
  // The phrase is read again in its surrounding text first, as the words around it can affect the
  // reading. If the search there settles on other words, that date is dropped and the phrase is
  // read alone.
  if (guess.whenContext) {
    if (auto found = DateResolver::find(*guess.whenContext, now, calendar);
        found && found->matchedText == *guess.whenPhrase) {
      return found;
    }
  }
  return DateResolver::resolve(*guess.whenPhrase, now, calendar);
}

ResolvedCapture ResolvedCapture::resolve(const CaptureGuess& guess, Date now,
                                         const Calendar& calendar) {
  ResolvedCapture result{guess, dateOf(guess, now, calendar)};
  if (guess.kind == ItemKind::reminder) {
    if (!result.date) {
      result.guess.kind = ItemKind::todo;
    } else if (!result.date->hasTime) {
      // The first existing 09:00 of the day (the next valid time in a
      // daylight-saving gap); the start stays when it cannot be formed.
      if (const auto at = calendar.settingTime(result.date->start, defaultReminderHour, 0, 0)) {
        result.date->start = *at;
      }
      result.date->hasTime = true;
    }
  }
  return result;
}

}  // namespace pavisk
