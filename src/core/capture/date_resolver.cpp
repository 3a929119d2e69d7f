#include "core/capture/date_resolver.hpp"

#include <unicode/utf16.h>

#include <array>
#include <limits>

#include "core/detect/date_detector.hpp"
#include "core/support/decimal.hpp"
#include "core/support/text.hpp"

namespace pavisk {

namespace {

const Regex& relativeRegex() {
  static const Regex re(
      R"(\bin\s+\d+\s*(?:m|mins?|minutes?|h|hrs?|hours?|d|days?|w|wks?|weeks?)\b)",
      Regex::kCaseInsensitive);
  return re;
}

// Only ever applied to lower-cased text, hence case-sensitive.
const Regex& durationRegex() {
  static const Regex re(
      R"(^(?:in\s+)?(\d+)\s*(m|mins?|minutes?|h|hrs?|hours?|d|days?|w|wks?|weeks?)$)");
  return re;
}

// A phrase that gave a clock time (or "tonight").
const Regex& timeRegex() {
  static const Regex re(R"(\d\s*(am|pm|a\.m\.|p\.m\.)|\d{1,2}:\d{2}|tonight)",
                        Regex::kCaseInsensitive);
  return re;
}

// A phrase that names its day: a time in it is never moved to the next day.
const Regex& dayRegex() {
  static const Regex re(
      R"(today|tomorrow|tonight|monday|tuesday|wednesday|thursday|friday|saturday|sunday|\bfri\b|jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec|\d{1,2}/\d{1,2})",
      Regex::kCaseInsensitive);
  return re;
}

struct Expansion {
  Regex pattern;
  icu::UnicodeString replacement;  // "$1"-style template
};

// Shorthand turned into phrases the date detector reads, applied in this
// order, each to the text the one before produced. Bare hours after "at" are
// afternoon for 1-7 and 12, morning for 8-11; a bare single-digit range is
// afternoon; midnight is the last minute of the day.
const std::array<Expansion, 18>& expansions() {
  static const std::array<Expansion, 18> rules = [] {
    auto rule = [](const char* pattern, const char* replacement) {
      return Expansion{Regex(pattern, Regex::kCaseInsensitive),
                       icu::UnicodeString::fromUTF8(replacement)};
    };
    return std::array<Expansion, 18>{
        rule(R"(\b(tmrw|tmr|tmrow|2moro)\b)", "tomorrow"),
        rule(R"(\bmon\b)", "monday"),
        rule(R"(\btues?\b)", "tuesday"),
        rule(R"(\bwed\b)", "wednesday"),
        rule(R"(\bthu(rs?)?\b)", "thursday"),
        rule(R"(\bsat\b)", "saturday"),
        rule(R"(\bsun\b)", "sunday"),
        rule(R"(\b(this )?weekend\b)", "saturday 10am"),
        rule(R"(\bnoon\b)", "12pm"),
        rule(R"(\bmidnight\b)", "11:59pm"),
        rule(R"(\b(in the )?morning\b)", "9am"),
        rule(R"(\b(in the )?afternoon\b)", "2pm"),
        rule(R"(\b(in the )?evening\b)", "6pm"),
        rule(R"(\beod\b)", "5pm"),
        rule(R"(\b(by )?(the )?end of (the )?week\b)", "friday"),
        rule(R"(\bat ([1-7]|12)\b(?!\s*(am|pm|a\.m|p\.m|:|\d|%|/)))", "at $1pm"),
        rule(R"(\bat (8|9|10|11)\b(?!\s*(am|pm|a\.m|p\.m|:|\d|%|/)))", "at $1am"),
        rule(R"(\b([1-7])\s*-\s*([1-8])\b(?!\s*(am|pm|:)))", "$1-$2pm"),
    };
  }();
  return rules;
}

// The template with "$N" replaced by the text of group N of the match (empty
// when the group took no part).
icu::UnicodeString fillTemplate(const icu::UnicodeString& tmpl, const RegexMatch& match,
                                const icu::UnicodeString& subject) {
  icu::UnicodeString out;
  const int32_t n = tmpl.length();
  for (int32_t i = 0; i < n; ++i) {
    const char16_t c = tmpl.charAt(i);
    if (c == u'$' && i + 1 < n && tmpl.charAt(i + 1) >= u'0' && tmpl.charAt(i + 1) <= u'9') {
      const int group = tmpl.charAt(i + 1) - u'0';
      ++i;
      if (group <= match.groupCount()) {
        if (const auto r = match.range(group))
          out.append(subject, r->location, r->length);
      }
      continue;
    }
    out.append(c);
  }
  return out;
}

icu::UnicodeString trimmedWhitespaceAndNewlines(const icu::UnicodeString& s) {
  int32_t start = 0;
  int32_t end = s.length();
  while (start < end) {
    const UChar32 c = s.char32At(start);
    if (!text::isWhitespaceOrNewline(c))
      break;
    start += U16_LENGTH(c);
  }
  while (end > start) {
    const UChar32 c = s.char32At(end - 1);
    if (!text::isWhitespaceOrNewline(c))
      break;
    end -= U16_LENGTH(c);
  }
  return icu::UnicodeString(s, start, end - start);
}

bool startsWithIn(const std::string& lower) {
  return lower.rfind("in ", 0) == 0;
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
  const std::string s = text::trimSpacesAndTabs(text::lowercased(input));
  const auto match = durationRegex().firstMatch(s);
  if (!match)
    return std::nullopt;
  const auto count = wholeDecimal(match->group(1));
  if (!count)
    return std::nullopt;
  const std::string unit = match->group(2);
  if (unit.empty())
    return std::nullopt;
  DateDuration d;
  switch (unit.front()) {
    case 'm':
      d.minute = *count;
      break;
    case 'h':
      d.hour = *count;
      break;
    case 'd':
      d.day = *count;
      break;
    case 'w':
      if (*count > std::numeric_limits<int64_t>::max() / 7)
        return std::nullopt;
      d.day = *count * 7;
      break;
    default:
      return std::nullopt;
  }
  return d;
}

DateResolver::Expansion DateResolver::expandWithMap(std::string_view input) {
  return expandWithMap(text::toUnicode(input));
}

DateResolver::Expansion DateResolver::expandWithMap(const icu::UnicodeString& input) {
  Expansion result{input, {}};
  result.map.reserve(static_cast<std::size_t>(input.length()));
  for (int32_t i = 0; i < input.length(); ++i)
    result.map.push_back({i, 1});

  for (const auto& rule : expansions()) {
    const auto matches = rule.pattern.allMatchesUnicode(result.text);
    if (matches.empty())
      continue;
    const icu::UnicodeString& cur = result.text;
    const auto& map = result.map;
    icu::UnicodeString next;
    std::vector<Utf16Range> nextMap;
    nextMap.reserve(map.size());
    int32_t copied = 0;
    for (const auto& m : matches) {
      const auto r = m.range(0);
      if (!r || r->location < copied || r->end() > cur.length())
        continue;
      next.append(cur, copied, r->location - copied);
      nextMap.insert(nextMap.end(), map.begin() + copied, map.begin() + r->location);
      // The replacement stands for the whole user text its match covered.
      Utf16Range entry;
      if (r->length > 0) {
        const int32_t s = map[static_cast<std::size_t>(r->location)].location;
        const int32_t e = map[static_cast<std::size_t>(r->end() - 1)].end();
        entry = {s, e - s};
      } else {
        // No expansion pattern matches empty text; kept total regardless.
        const int32_t at = r->location < cur.length()
                               ? map[static_cast<std::size_t>(r->location)].location
                               : (map.empty() ? 0 : map.back().end());
        entry = {at, 0};
      }
      const icu::UnicodeString replacement = fillTemplate(rule.replacement, m, cur);
      next.append(replacement);
      nextMap.insert(nextMap.end(), static_cast<std::size_t>(replacement.length()), entry);
      copied = r->end();
    }
    next.append(cur, copied, cur.length() - copied);
    nextMap.insert(nextMap.end(), map.begin() + copied, map.end());
    result.text = std::move(next);
    result.map = std::move(nextMap);
  }
  return result;
}

std::optional<std::string> DateResolver::originalSpan(Utf16Range range,
                                                      const std::vector<Utf16Range>& origin,
                                                      const icu::UnicodeString& text) {
  if (range.length <= 0 || range.location < 0)
    return std::nullopt;
  const int64_t end = int64_t{range.location} + range.length;
  if (end > static_cast<int64_t>(origin.size()))
    return std::nullopt;
  const Utf16Range first = origin[static_cast<std::size_t>(range.location)];
  const Utf16Range last = origin[static_cast<std::size_t>(end - 1)];
  const int32_t from = first.location;
  const int32_t to = last.end();
  if (from < 0 || to < from || to > text.length())
    return std::nullopt;
  return text::toUtf8(text, from, to - from);
}

std::optional<ResolvedDate> DateResolver::resolve(std::string_view input, Date now,
                                                  const Calendar& calendar) {
  const icu::UnicodeString trimmed = trimmedWhitespaceAndNewlines(text::toUnicode(input));
  if (trimmed.isEmpty())
    return std::nullopt;
  const std::string trimmedUtf8 = text::toUtf8(trimmed);

  if (startsWithIn(text::lowercased(trimmedUtf8))) {
    if (const auto d = duration(trimmedUtf8)) {
      if (auto r = relativeDate(*d, trimmedUtf8, now, calendar))
        return r;
    }
  }

  const Expansion expanded = expandWithMap(trimmed);
  const auto detected = detectFirstDateUnicode(expanded.text, now, calendar);
  if (!detected || !detected->date)
    return std::nullopt;
  const Date date = *detected->date;

  const Utf16Range range = detected->range;
  const icu::UnicodeString phrase = expanded.text.tempSubString(range.location, range.length);
  const bool hasTime = timeRegex().searchUnicode(phrase);

  std::optional<Date> end;
  if (detected->duration && *detected->duration > 0)
    end = date.adding(*detected->duration);

  ResolvedDate result;
  result.hasTime = hasTime;
  if (!hasTime) {
    result.start = calendar.startOfDay(date);
    result.end = end;
  } else if (!dayRegex().searchUnicode(phrase) && date < now) {
    // A time that has passed today, with no day named, means tomorrow.
    result.start = calendar.addingDays(date, 1).value_or(date);
    result.end = end ? calendar.addingDays(*end, 1) : std::nullopt;
  } else {
    result.start = date;
    result.end = end;
  }
  result.matchedText = originalSpan(range, expanded.map, trimmed).value_or(text::toUtf8(phrase));
  return result;
}

std::optional<ResolvedDate> DateResolver::find(std::string_view input, Date now,
                                               const Calendar& calendar) {
  const icu::UnicodeString text = text::toUnicode(input);
  if (const auto match = relativeRegex().firstMatchUnicode(text)) {
    if (const auto r = match->range(0)) {
      const std::string p = text::toUtf8(text, r->location, r->length);
      if (startsWithIn(text::lowercased(p))) {
        if (const auto d = duration(p)) {
          if (auto found = relativeDate(*d, p, now, calendar))
            return found;
        }
      }
    }
  }
  return resolve(input, now, calendar);
}

}  // namespace pavisk
