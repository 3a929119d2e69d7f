#include "core/capture/date_resolver.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/detect/date_detector.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// The count of time as a duration, weeks in days; absent when its count
// does not fit.
std::optional<DateDuration> durationOf(const CountOfTime& c) {
  if (!c.count)
    return std::nullopt;
  DateDuration d;
  switch (c.unit) {
    case TimeUnit::minute:
      d.minute = *c.count;
      break;
    case TimeUnit::hour:
      d.hour = *c.count;
      break;
    case TimeUnit::day:
      d.day = *c.count;
      break;
    case TimeUnit::week:
      if (*c.count > std::numeric_limits<int64_t>::max() / 7)
        return std::nullopt;
      d.day = *c.count * 7;
      break;
  }
  return d;
}

// A relative duration resolved against `now`: absent when the calendar cannot
// add it.
std::optional<ResolvedDate> relativeDate(const DateDuration& d, std::string matchedText, Date now,
                                         const Calendar& calendar) {
  const std::optional<Date> t = DateResolver::adding(d, now, calendar);
  if (!t)
    return std::nullopt;
  ResolvedDate result;
  result.start = d.day ? calendar.startOfDay(*t) : *t;
  result.hasTime = !d.day.has_value();
  result.matchedText = std::move(matchedText);
  return result;
}

}  // namespace

std::optional<Date> DateResolver::adding(const DateDuration& d, Date from,
                                         const Calendar& calendar) {
  if (d.minute)
    return calendar.adding(from, CalendarUnit::minute, *d.minute);
  if (d.hour)
    return calendar.adding(from, CalendarUnit::hour, *d.hour);
  if (d.day)
    return calendar.adding(from, CalendarUnit::day, *d.day);
  return std::nullopt;
}

std::optional<DateDuration> DateResolver::duration(std::string_view input) {
  const std::optional<CountOfTime> count = readCountOfTime(text::toUnicode(input));
  return count ? durationOf(*count) : std::nullopt;
}

namespace {

// `resolve` of a text already in UTF-16, with where the phrase stands in it.
std::optional<DateResolver::Found> resolveUnicode(const icu::UnicodeString& input, Date now,
                                                  const Calendar& calendar) {
  // White space and line breaks off both ends.
  int32_t offset = 0;
  int32_t stop = input.length();
  while (offset < stop && text::isWhitespaceOrNewline(input.char32At(offset)))
    offset = input.moveIndex32(offset, 1);
  while (stop > offset && text::isWhitespaceOrNewline(input.char32At(stop - 1)))
    stop = input.moveIndex32(stop, -1);
  if (offset == stop)
    return std::nullopt;
  const icu::UnicodeString trimmed = input.tempSubString(offset, stop - offset);

  // The whole text a count of time said with "in": counted from now.
  if (const auto count = readCountOfTime(trimmed); count && count->saidIn) {
    if (const auto d = durationOf(*count)) {
      if (auto r = relativeDate(*d, text::toUtf8(trimmed), now, calendar)) {
        const Utf16Range whole{offset, trimmed.length()};
        return DateResolver::Found{std::move(*r), whole, {whole}};
      }
    }
  }

  const auto detected = detectFirstDateUnicode(trimmed, now, calendar);
  if (!detected || !detected->date)
    return std::nullopt;
  const Date date = *detected->date;

  std::optional<Date> end;
  if (detected->duration && *detected->duration > 0)
    end = date.adding(*detected->duration);

  ResolvedDate result;
  result.hasTime = detected->hasTime;
  if (!detected->hasTime) {
    result.start = calendar.startOfDay(date);
    result.end = end;
  } else if (date < now && !detected->namesDay) {
    // A time that has passed today, with no day named, means tomorrow.
    result.start = calendar.addingDays(date, 1).value_or(date);
    result.end = end ? calendar.addingDays(*end, 1) : std::nullopt;
  } else {
    result.start = date;
    result.end = end;
  }
  // The words of every piece, joined by a space.
  std::vector<Utf16Range> pieces;
  for (const Utf16Range& piece : detected->pieces) {
    if (!result.matchedText.empty())
      result.matchedText += ' ';
    result.matchedText += text::toUtf8(trimmed, piece.location, piece.length);
    pieces.push_back({offset + piece.location, piece.length});
  }
  const Utf16Range range = detected->range;
  return DateResolver::Found{
      std::move(result), {offset + range.location, range.length}, std::move(pieces)};
}

}  // namespace

std::optional<ResolvedDate> DateResolver::resolve(std::string_view input, Date now,
                                                  const Calendar& calendar) {
  auto found = resolveUnicode(text::toUnicode(input), now, calendar);
  return found ? std::optional<ResolvedDate>(std::move(found->date)) : std::nullopt;
}

std::optional<ResolvedDate> DateResolver::find(std::string_view input, Date now,
                                               const Calendar& calendar) {
  auto found = findWhere(input, now, calendar);
  return found ? std::optional<ResolvedDate>(std::move(found->date)) : std::nullopt;
}

std::optional<DateResolver::Found> DateResolver::findWhere(std::string_view input, Date now,
                                                           const Calendar& calendar) {
  return findWhereUnicode(text::toUnicode(input), now, calendar);
}

std::optional<DateResolver::Found> DateResolver::findWhereUnicode(const icu::UnicodeString& text,
                                                                  Date now,
                                                                  const Calendar& calendar) {
  // The first count of time said with "in", counted from now.
  if (const auto count = findCountOfTime(text)) {
    if (const auto d = durationOf(*count)) {
      const Utf16Range r = count->range;
      // A count of days or weeks is a day, which the detector reads as one
      // and joins to a time said with it ("in 2 days at 9am").
      if (d->day) {
        if (auto joined = resolveUnicode(text, now, calendar);
            joined &&
            std::any_of(joined->pieces.begin(), joined->pieces.end(), [&](const Utf16Range& piece) {
              return piece.location <= r.location && r.end() <= piece.end();
            })) {
          return joined;
        }
      }
      if (auto found = relativeDate(*d, text::toUtf8(text, r.location, r.length), now, calendar))
        return Found{std::move(*found), r, {r}};
    }
  }
  return resolveUnicode(text, now, calendar);
}

namespace {

// The marks that follow a word without a blank before them.
bool isClosingMark(UChar32 c) {
  switch (c) {
    case U',':
    case U'.':
    case U';':
    case U':':
    case U'!':
    case U'?':
    case U')':
    case U']':
    case U'\u2026':
      return true;
    default:
      return false;
  }
}

}  // namespace

icu::UnicodeString DateResolver::withoutDate(const icu::UnicodeString& text, const Found& found) {
  icu::UnicodeString out = text;
  // From the last piece back, so that the earlier ones keep their place.
  for (auto piece = found.pieces.rbegin(); piece != found.pieces.rend(); ++piece) {
    int32_t from = std::clamp(piece->location, 0, out.length());
    const int32_t to = std::clamp(piece->end(), from, out.length());
    if (to < out.length() && isClosingMark(out.char32At(to))) {
      while (from > 0 && text::isWhitespaceOrNewline(out.char32At(from - 1)))
        from = out.moveIndex32(from, -1);
    }
    out.remove(from, to - from);
  }
  return out;
}

std::string DateResolver::withoutDate(std::string_view text, const Found& found) {
  return text::toUtf8(withoutDate(text::toUnicode(text), found));
}

}  // namespace pavisk
