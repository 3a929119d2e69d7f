#include "core/capture/date_resolver.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "core/detect/date_detector.hpp"
#include "support/decimal.hpp"
#include "support/text.hpp"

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

// A phrase that gave a clock time (or "tonight"): whether it holds a match of
//   \d\s*(am|pm|a\.m\.|p\.m\.)|\d{1,2}:\d{2}|tonight
// ignoring case (ICU's classes: \d any decimal digit, \s any white space).
// The letters involved have no other case forms than the ASCII ones.
bool holdsClockTime(const icu::UnicodeString& s) {
  const int32_t n = s.length();
  auto lower = [&s, n](int32_t i) -> char16_t {
    if (i >= n)
      return 0;
    const char16_t c = s.charAt(i);
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
  };
  auto digitAt = [&s, n](int32_t i) { return i < n && u_isdigit(s.char32At(i)); };
  for (int32_t i = 0; i < n; i = s.moveIndex32(i, 1)) {
    if (lower(i) == u't') {
      static constexpr std::u16string_view kTonight = u"tonight";
      int32_t k = 0;
      while (k < 7 && lower(i + k) == kTonight[static_cast<std::size_t>(k)])
        ++k;
      if (k == 7)
        return true;
      continue;
    }
    const UChar32 c = s.char32At(i);
    if (!u_isdigit(c))
      continue;
    const int32_t after = i + U16_LENGTH(c);
    // A digit, white space, then am or pm.
    int32_t k = after;
    while (k < n && u_isUWhiteSpace(s.char32At(k)))
      k = s.moveIndex32(k, 1);
    const char16_t a = lower(k);
    if ((a == u'a' || a == u'p') &&
        (lower(k + 1) == u'm' ||
         (lower(k + 1) == u'.' && lower(k + 2) == u'm' && lower(k + 3) == u'.'))) {
      return true;
    }
    // One digit (the last of one or two) before ":" and two after.
    if (after < n && s.charAt(after) == u':') {
      const int32_t first = after + 1;
      if (digitAt(first)) {
        const int32_t second = s.moveIndex32(first, 1);
        if (digitAt(second))
          return true;
      }
    }
  }
  return false;
}

// A phrase that names its day: a time in it is never moved to the next day.
const Regex& dayRegex() {
  static const Regex re(
      R"(today|tomorrow|tonight|monday|tuesday|wednesday|thursday|friday|saturday|sunday|\bfri\b|jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec|\d{1,2}/\d{1,2})",
      Regex::kCaseInsensitive,
      {"today",    "tomorrow", "tonight", "monday", "tuesday", "wednesday", "thursday", "friday",
       "saturday", "sunday",   "fri",     "jan",    "feb",     "mar",       "apr",      "may",
       "jun",      "jul",      "aug",     "sep",    "oct",     "nov",       "dec",      "/"});
  return re;
}

struct Expansion {
  Regex pattern;
  icu::UnicodeString replacement;  // "$1"-style template
  // Wherever the pattern matches, the case-folded text holds one of these: a
  // pattern runs only on a text that does.
  std::vector<std::u16string_view> needles;
};

// The pattern of bare hours `hours` not followed by `unlessFollowedBy`,
// nor next to a part of the day: the detector reads those in that part's
// half of the day, the part said right before them ("evening at 8",
// "tomorrow morning 9-11"), before the day that follows it ("in the evening
// tomorrow at 8") or right after them ("at 8 in the evening", "at 8
// tomorrow evening").
std::string bareHours(std::string_view hours, std::string_view unlessFollowedBy) {
  std::string pattern = R"((?<!\b(?:morning|afternoon|evening),?\s{1,3}(?:at\s)?))";
  pattern += R"((?<!\bin the (?:morning|afternoon|evening),?\s{1,3}(?:on\s)?)";
  pattern += R"((?:\w{3,6}day|fri|tomorrow),?\s{1,3}(?:at\s)?))";
  pattern += hours;
  pattern += "(?!";
  pattern += unlessFollowedBy;
  pattern += R"(|\s+(?:in the |(?:on )?(?:\w+day|fri|tomorrow) )(?:morning|afternoon|evening)\b))";
  return pattern;
}

// Shorthand turned into phrases the date detector reads, applied in this
// order, each to the text the one before produced. Bare hours after "at" are
// afternoon for 1-7 and 12, morning for 8-11; a bare single-digit range is
// afternoon, unless a part of the day goes with them; midnight is the last
// minute of the day. The parts of the day ("morning", "in the evening") stay
// words: the detector tells a part that goes with a date from one that
// names the thing ("morning run"), and "this morning" names today.
const std::array<Expansion, 16>& expansions() {
  static const std::array<Expansion, 16> rules = [] {
    auto rule = [](std::string_view pattern, const char* replacement,
                   std::initializer_list<std::u16string_view> needles) {
      return Expansion{Regex(pattern, Regex::kCaseInsensitive),
                       icu::UnicodeString::fromUTF8(replacement), needles};
    };
    return std::array<Expansion, 16>{
        rule(R"(\b(tmrw|tmr|tmrow|2moro)\b)", "tomorrow", {u"tmr", u"2moro"}),
        rule(R"(\bmon\b)", "monday", {u"mon"}),
        rule(R"(\btues?\b)", "tuesday", {u"tue"}),
        rule(R"(\bwed\b)", "wednesday", {u"wed"}),
        rule(R"(\bthu(rs?)?\b)", "thursday", {u"thu"}),
        rule(R"(\bsat\b)", "saturday", {u"sat"}),
        rule(R"(\bsun\b)", "sunday", {u"sun"}),
        rule(R"(\b(this )?weekend\b)", "saturday 10am", {u"weekend"}),
        rule(R"(\bnoon\b)", "12pm", {u"noon"}),
        rule(R"(\bmidnight\b)", "11:59pm", {u"midnight"}),
        rule(R"(\bthis (morning|afternoon|evening)\b)", "today $1",
             {u"morning", u"afternoon", u"evening"}),
        rule(R"(\beod\b)", "5pm", {u"eod"}),
        rule(R"(\b(by )?(the )?end of (the )?week\b)", "friday", {u"end of "}),
        rule(bareHours(R"(\bat ([1-7]|12)\b)", R"(\s*(am|pm|a\.m|p\.m|:|\d|%|/))"), "at $1pm",
             {u"at 1", u"at 2", u"at 3", u"at 4", u"at 5", u"at 6", u"at 7"}),
        rule(bareHours(R"(\bat (8|9|10|11)\b)", R"(\s*(am|pm|a\.m|p\.m|:|\d|%|/))"), "at $1am",
             {u"at 8", u"at 9", u"at 1"}),
        rule(bareHours(R"(\b([1-7])\s*-\s*([1-8])\b)", R"(\s*(am|pm|:))"), "$1-$2pm", {u"-"}),
    };
  }();
  return rules;
}

// The expansions whose needles the case-folded text holds, as a bit mask:
// one pass over the text, trying at each character only the needles that
// start with it.
uint32_t candidates(const icu::UnicodeString& folded) {
  struct Needle {
    std::u16string_view text;
    uint32_t rule;
  };
  static const auto byFirst = [] {
    std::array<std::vector<Needle>, 128> table;
    const auto& rules = expansions();
    for (std::size_t r = 0; r < rules.size(); ++r) {
      for (const std::u16string_view needle : rules[r].needles) {
        auto& list = table[needle.front()];
        const Needle entry{needle, 1u << r};
        if (std::find_if(list.begin(), list.end(), [&](const Needle& n) {
              return n.text == entry.text && n.rule == entry.rule;
            }) == list.end()) {
          list.push_back(entry);
        }
      }
    }
    return table;
  }();
  uint32_t mask = 0;
  const std::u16string_view text(folded.getBuffer(), static_cast<std::size_t>(folded.length()));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 128)
      continue;
    for (const Needle& n : byFirst[text[i]]) {
      if ((mask & n.rule) == 0 && text.substr(i, n.text.size()) == n.text)
        mask |= n.rule;
    }
  }
  return mask;
}

// Whether the text may hold a relative duration ("in 2h"): "in" (either
// case), white space, then a digit, as the duration pattern needs.
bool mayHoldRelative(const icu::UnicodeString& s) {
  const int32_t n = s.length();
  for (int32_t i = 0; i + 2 < n; ++i) {
    const char16_t a = s.charAt(i);
    const char16_t b = s.charAt(i + 1);
    if ((a != u'i' && a != u'I') || (b != u'n' && b != u'N'))
      continue;
    int32_t k = i + 2;
    bool space = false;
    while (k < n) {
      const UChar32 c = s.char32At(k);
      if (!u_isUWhiteSpace(c))
        break;
      space = true;
      k += U16_LENGTH(c);
    }
    if (space && k < n && u_isdigit(s.char32At(k)))
      return true;
  }
  return false;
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

  const auto& rules = expansions();
  uint32_t mask = candidates(text::caseFoldedUnicode(result.text));
  for (std::size_t r = 0; r < rules.size(); ++r) {
    if ((mask & (1u << r)) == 0)
      continue;
    const auto& rule = rules[r];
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
    mask = candidates(text::caseFoldedUnicode(result.text));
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

namespace {

// `resolve` of a text already in UTF-16.
std::optional<ResolvedDate> resolveUnicode(const icu::UnicodeString& input, Date now,
                                           const Calendar& calendar) {
  const icu::UnicodeString trimmed = text::trimWhitespaceAndNewlinesUnicode(input);
  if (trimmed.isEmpty())
    return std::nullopt;

  // Only a text starting with "I", "i" or "İ" lower-cases to one starting
  // with "in ".
  const char16_t first = trimmed.charAt(0);
  if (first == u'i' || first == u'I' || first == u'\u0130') {
    const std::string trimmedUtf8 = text::toUtf8(trimmed);
    if (startsWithIn(text::lowercased(trimmedUtf8))) {
      if (const auto d = DateResolver::duration(trimmedUtf8)) {
        if (auto r = relativeDate(*d, trimmedUtf8, now, calendar))
          return r;
      }
    }
  }

  const DateResolver::Expansion expanded = DateResolver::expandWithMap(trimmed);
  const auto detected = detectFirstDateUnicode(expanded.text, now, calendar);
  if (!detected || !detected->date)
    return std::nullopt;
  const Date date = *detected->date;

  const Utf16Range range = detected->range;
  const icu::UnicodeString phrase = expanded.text.tempSubString(range.location, range.length);
  // A part of the day gives a time too: its own hour, or the half of the
  // day of a bare hour beside it.
  const bool hasTime = holdsClockTime(phrase) || detected->dayPart != DayPart::none;

  std::optional<Date> end;
  if (detected->duration && *detected->duration > 0)
    end = date.adding(*detected->duration);

  ResolvedDate result;
  result.hasTime = hasTime;
  if (!hasTime) {
    result.start = calendar.startOfDay(date);
    result.end = end;
  } else if (date < now && !dayRegex().searchUnicode(phrase)) {
    // A time that has passed today, with no day named, means tomorrow.
    result.start = calendar.addingDays(date, 1).value_or(date);
    result.end = end ? calendar.addingDays(*end, 1) : std::nullopt;
  } else {
    result.start = date;
    result.end = end;
  }
  if (auto span = DateResolver::originalSpan(range, expanded.map, trimmed))
    result.matchedText = std::move(*span);
  else
    result.matchedText = text::toUtf8(phrase);
  return result;
}

}  // namespace

std::optional<ResolvedDate> DateResolver::resolve(std::string_view input, Date now,
                                                  const Calendar& calendar) {
  return resolveUnicode(text::toUnicode(input), now, calendar);
}

std::optional<ResolvedDate> DateResolver::find(std::string_view input, Date now,
                                               const Calendar& calendar) {
  const icu::UnicodeString text = text::toUnicode(input);
  if (!mayHoldRelative(text))
    return resolveUnicode(text, now, calendar);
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
  return resolveUnicode(text, now, calendar);
}

}  // namespace pavisk
