#include "core/capture/vocabulary.hpp"

#include "core/capture/date_resolver.hpp"
#include "core/support/text.hpp"

namespace pavisk {

std::string_view rawValue(CaptureGuess::Source source) {
  switch (source) {
    case CaptureGuess::Source::model:
      return "model";
    case CaptureGuess::Source::rules:
      return "rules";
    case CaptureGuess::Source::prefix:
      return "prefix";
  }
  return "rules";
}

std::optional<CaptureGuess::Source> captureSourceFromRawValue(std::string_view raw) {
  if (raw == "model")
    return CaptureGuess::Source::model;
  if (raw == "rules")
    return CaptureGuess::Source::rules;
  if (raw == "prefix")
    return CaptureGuess::Source::prefix;
  return std::nullopt;
}

ResolvedCapture ResolvedCapture::resolve(const CaptureGuess& guess, Date now,
                                         const Calendar& calendar) {
  ResolvedCapture result{guess, std::nullopt};
  if (guess.whenPhrase)
    result.date = DateResolver::resolve(*guess.whenPhrase, now, calendar);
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
