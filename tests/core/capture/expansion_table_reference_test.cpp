// The date detector reads the shorthand people type ("tmrw", "weekend",
// "at 3", "3-5") itself, as words of the phrase. The resolver's expansion
// table, which rewrote that shorthand into the phrases it stands for before
// anything read the text, stays the reference for what it covers: here the
// resolver as it was (the table's rewrites, then the reader over the
// rewritten text, the checks of the phrase for a time and a day, and the map
// back to the user's words) is run beside today's resolver on thousands of
// realistic and generated messages. They agree, except where today's
// resolver departs from the table on purpose (docs/differences.md, "Date
// phrases"), and each such message must show which departure it is.

#include <gtest/gtest.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <array>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/capture/date_resolver.hpp"
#include "core/capture/link_detector.hpp"
#include "core/capture/rule_parser.hpp"
#include "core/detect/date_detector.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/dates.hpp"

namespace pavisk {
namespace {

namespace reference {

// --- the reference: the resolver with the expansion table ------------------

struct Rule {
  Regex pattern;
  icu::UnicodeString replacement;
};

const std::array<Rule, 16>& rules() {
  static const std::array<Rule, 16> all = [] {
    auto rule = [](const char* pattern, const char* replacement) {
      return Rule{Regex(pattern, Regex::kCaseInsensitive),
                  icu::UnicodeString::fromUTF8(replacement)};
    };
    return std::array<Rule, 16>{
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
        rule(R"(\bthis (morning|afternoon|evening)\b)", "today $1"),
        rule(R"(\beod\b)", "5pm"),
        rule(R"(\b(by )?(the )?end of (the )?week\b)", "friday"),
        rule(
            R"((?<!\b(?:morning|afternoon|evening),?\s{1,3}(?:at\s)?)\bat ([1-7]|12)\b(?!\s*(am|pm|a\.m|p\.m|:|\d|%|/)|\s+(?:in the |(?:on )?(?:\w+day|fri|tomorrow) )(?:morning|afternoon|evening)\b))",
            "at $1pm"),
        rule(
            R"((?<!\b(?:morning|afternoon|evening),?\s{1,3}(?:at\s)?)\bat (8|9|10|11)\b(?!\s*(am|pm|a\.m|p\.m|:|\d|%|/)|\s+(?:in the |(?:on )?(?:\w+day|fri|tomorrow) )(?:morning|afternoon|evening)\b))",
            "at $1am"),
        rule(
            R"((?<!\b(?:morning|afternoon|evening),?\s{1,3}(?:at\s)?)\b([1-7])\s*-\s*([1-8])\b(?!\s*(am|pm|:)|\s+(?:in the |(?:on )?(?:\w+day|fri|tomorrow) )(?:morning|afternoon|evening)\b))",
            "$1-$2pm"),
    };
  }();
  return all;
}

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

struct Expansion {
  icu::UnicodeString text;
  std::vector<Utf16Range> map;
};

Expansion expandWithMap(const icu::UnicodeString& input) {
  Expansion result{input, {}};
  for (int32_t i = 0; i < input.length(); ++i)
    result.map.push_back({i, 1});
  for (const auto& rule : rules()) {
    const auto matches = rule.pattern.allMatchesUnicode(result.text);
    if (matches.empty())
      continue;
    const icu::UnicodeString& cur = result.text;
    const auto& map = result.map;
    icu::UnicodeString next;
    std::vector<Utf16Range> nextMap;
    int32_t copied = 0;
    for (const auto& m : matches) {
      const auto r = m.range(0);
      if (!r || r->location < copied || r->end() > cur.length())
        continue;
      next.append(cur, copied, r->location - copied);
      nextMap.insert(nextMap.end(), map.begin() + copied, map.begin() + r->location);
      Utf16Range entry;
      if (r->length > 0) {
        const int32_t s = map[static_cast<std::size_t>(r->location)].location;
        const int32_t e = map[static_cast<std::size_t>(r->end() - 1)].end();
        entry = {s, e - s};
      } else {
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

std::optional<std::string> originalSpan(Utf16Range range, const std::vector<Utf16Range>& origin,
                                       const icu::UnicodeString& text) {
  if (range.length <= 0 || range.location < 0)
    return std::nullopt;
  const int64_t end = int64_t{range.location} + range.length;
  if (end > static_cast<int64_t>(origin.size()))
    return std::nullopt;
  const int32_t from = origin[static_cast<std::size_t>(range.location)].location;
  const int32_t to = origin[static_cast<std::size_t>(end - 1)].end();
  if (from < 0 || to < from || to > text.length())
    return std::nullopt;
  return text::toUtf8(text, from, to - from);
}

const Regex& relativeRegex() {
  static const Regex re(
      R"(\bin\s+\d+\s*(?:m|mins?|minutes?|h|hrs?|hours?|d|days?|w|wks?|weeks?)\b)",
      Regex::kCaseInsensitive);
  return re;
}

const Regex& timeRegex() {
  static const Regex re(R"(\d\s*(am|pm|a\.m\.|p\.m\.)|\d{1,2}:\d{2}|tonight)",
                        Regex::kCaseInsensitive);
  return re;
}

const Regex& dayRegex() {
  static const Regex re(
      R"(today|tomorrow|tonight|monday|tuesday|wednesday|thursday|friday|saturday|sunday|\bfri\b|jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec|\d{1,2}/\d{1,2})",
      Regex::kCaseInsensitive);
  return re;
}

icu::UnicodeString trimmed(const icu::UnicodeString& s) {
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

std::optional<ResolvedDate> relativeDate(const DateDuration& d, std::string matchedText, Date now,
                                         const Calendar& calendar) {
  std::optional<Date> t;
  if (d.minute)
    t = calendar.adding(now, CalendarUnit::minute, *d.minute);
  if (d.hour)
    t = calendar.adding(now, CalendarUnit::hour, *d.hour);
  if (d.day)
    t = calendar.adding(now, CalendarUnit::day, *d.day);
  if (!t)
    return std::nullopt;
  ResolvedDate result;
  result.start = d.day ? calendar.startOfDay(*t) : *t;
  result.hasTime = !d.day.has_value();
  result.matchedText = std::move(matchedText);
  return result;
}

struct Found {
  ResolvedDate date;
  // Where the words of the date stand in the text given: one piece, or two
  // for a day and a time apart.
  std::vector<Utf16Range> pieces;
};

std::optional<Found> resolveWhere(std::string_view input, Date now, const Calendar& calendar) {
  const icu::UnicodeString whole = text::toUnicode(input);
  const icu::UnicodeString trim = trimmed(whole);
  if (trim.isEmpty())
    return std::nullopt;
  const int32_t offset = whole.indexOf(trim);
  const std::string trimmedUtf8 = text::toUtf8(trim);
  if (startsWithIn(text::lowercased(trimmedUtf8))) {
    if (const auto d = DateResolver::duration(trimmedUtf8)) {
      if (auto r = relativeDate(*d, trimmedUtf8, now, calendar))
        return Found{std::move(*r), {{offset, trim.length()}}};
    }
  }
  const auto expanded = expandWithMap(trim);
  const auto detected = detectFirstDateUnicode(expanded.text, now, calendar);
  if (!detected || !detected->date)
    return std::nullopt;
  const Date date = *detected->date;
  // The phrase: the words of its pieces, a space between two.
  icu::UnicodeString phrase;
  std::string matched;
  std::vector<Utf16Range> pieces;
  for (const Utf16Range& piece : detected->pieces) {
    const icu::UnicodeString words = expanded.text.tempSubString(piece.location, piece.length);
    if (!phrase.isEmpty()) {
      phrase += u' ';
      matched += ' ';
    }
    phrase += words;
    matched += originalSpan(piece, expanded.map, trim).value_or(text::toUtf8(words));
    const Utf16Range first = expanded.map[static_cast<std::size_t>(piece.location)];
    const Utf16Range last = expanded.map[static_cast<std::size_t>(piece.end() - 1)];
    pieces.push_back({offset + first.location, last.end() - first.location});
  }
  const bool hasTime = timeRegex().searchUnicode(phrase) || detected->dayPart != DayPart::none;
  std::optional<Date> end;
  if (detected->duration && *detected->duration > 0)
    end = date.adding(*detected->duration);
  ResolvedDate result;
  result.hasTime = hasTime;
  if (!hasTime) {
    result.start = calendar.startOfDay(date);
    result.end = end;
  } else if (!dayRegex().searchUnicode(phrase) && date < now) {
    result.start = calendar.addingDays(date, 1).value_or(date);
    result.end = end ? calendar.addingDays(*end, 1) : std::nullopt;
  } else {
    result.start = date;
    result.end = end;
  }
  result.matchedText = std::move(matched);
  return Found{std::move(result), std::move(pieces)};
}

std::optional<Found> findWhere(std::string_view input, Date now, const Calendar& calendar) {
  const icu::UnicodeString t = text::toUnicode(input);
  if (const auto match = relativeRegex().firstMatchUnicode(t)) {
    if (const auto r = match->range(0)) {
      const std::string p = text::toUtf8(t, r->location, r->length);
      if (startsWithIn(text::lowercased(p))) {
        if (const auto d = DateResolver::duration(p)) {
          if (auto found = relativeDate(*d, p, now, calendar))
            return Found{std::move(*found), {*r}};
        }
      }
    }
  }
  return resolveWhere(input, now, calendar);
}

std::optional<ResolvedDate> find(std::string_view input, Date now, const Calendar& calendar) {
  auto found = findWhere(input, now, calendar);
  return found ? std::optional<ResolvedDate>(std::move(found->date)) : std::nullopt;
}

std::optional<ResolvedDate> resolve(std::string_view input, Date now, const Calendar& calendar) {
  auto found = resolveWhere(input, now, calendar);
  return found ? std::optional<ResolvedDate>(std::move(found->date)) : std::nullopt;
}

// --- the reference: the rule parser over it -------------------------------

struct PriorityMark {
  Regex pattern;
  Priority priority;
};

const Regex& taskWords() {
  static const Regex re(
      R"(\b(draft|write|design|build|implement|plan|research|prepare|review|refactor|finish|complete|project|braindump|outline)\b)");
  return re;
}
const Regex& eventWords() {
  static const Regex re(
      R"(\b(meeting|meet|dinner|lunch|breakfast|brunch|coffee|drinks|appointment|appt|interview|call with|sync|standup|party|class|flight|concert|game|session|date with|doctor|dentist)\b)");
  return re;
}
const Regex& actionStart() {
  static const Regex re(
      R"(^(buy|get|call|text|email|pay|book|check|find|ask|tell|send|pick|make|fix|clean|order|return|renew|cancel|remember|remind)\b)");
  return re;
}
const Regex& prefixLetter() {
  static const Regex re(R"(^([rtkeb])\s+)", Regex::kCaseInsensitive);
  return re;
}
const Regex& kindWord() {
  static const Regex re(R"(^(reminder|todo|to-do|task|event|bookmark|note|idea)s?\s*:\s*)",
                        Regex::kCaseInsensitive);
  return re;
}
const Regex& tagPattern() {
  static const Regex re(R"((?<![\w&])#([\p{L}\p{N}_-]+))");
  return re;
}
const std::array<PriorityMark, 3>& priorityMarks() {
  static const std::array<PriorityMark, 3> marks = {
      PriorityMark{Regex(R"((^|\s)(!!!|!high|!h)(?=\s|$))", Regex::kCaseInsensitive),
                   Priority::high},
      PriorityMark{Regex(R"((^|\s)(!!|!med(ium)?|!m)(?=\s|$))", Regex::kCaseInsensitive),
                   Priority::medium},
      PriorityMark{Regex(R"((^|\s)(!|!low|!l)(?=\s|$))", Regex::kCaseInsensitive), Priority::low},
  };
  return marks;
}
const Regex& whitespaceRun() {
  static const Regex re(R"(\s+)");
  return re;
}
const Regex& trailingDateWord() {
  static const Regex re(R"(\s+(at|on|by|for|from|this|next|due)$)", Regex::kCaseInsensitive);
  return re;
}
const Regex& leadingReminderPhrase() {
  static const Regex re(R"(^(remind me to|remember to|reminder:?|todo:?|i need to|need to)\s+)",
                        Regex::kCaseInsensitive);
  return re;
}
const Regex& statementLabel() {
  static const Regex re(R"(^(idea|note|fyi|til|quote|thought|fact)( of the day)?\s*:)");
  return re;
}
const Regex& formOfToBe() {
  static const Regex re(R"(\b(is|are|was|were)\b)");
  return re;
}
const Regex& laterOnlyTitle() {
  static const Regex re(R"(^(read|watch|listen)( this)? later$|^(read|watch|listen|save)$)",
                        Regex::kCaseInsensitive);
  return re;
}
const Regex& rangeWording() {
  static const Regex re(R"([-–]|\bto\b|\buntil\b|\btill\b)", Regex::kCaseInsensitive);
  return re;
}

std::string removing(std::string_view text, Utf16Range r) {
  const icu::UnicodeString u = text::toUnicode(text);
  icu::UnicodeString out(u, 0, r.location);
  out.append(u, r.end(), u.length() - r.end());
  return text::toUtf8(out);
}

// The text without the pieces of a date, each with the blanks before it
// when a closing mark follows it.
std::string removingPieces(std::string_view text, const std::vector<Utf16Range>& pieces) {
  icu::UnicodeString u = text::toUnicode(text);
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    int32_t from = piece->location;
    const int32_t to = piece->end();
    static const Regex closingMark(R"(^[,.;:!?)\]\u2026])");
    if (to < u.length() && closingMark.searchUnicode(u.tempSubString(to, 1))) {
      while (from > 0 && text::isWhitespaceOrNewline(u.charAt(from - 1)))
        --from;
    }
    u.remove(from, to - from);
  }
  return text::toUtf8(u);
}

std::optional<ItemKind> kindOfWord(std::string_view matched) {
  std::string letters;
  for (const UChar32 c : text::codePoints(text::lowercased(matched))) {
    if (!text::isLetter(c))
      break;
    letters += text::fromCodePoint(c);
  }
  if (letters == "idea")
    return ItemKind::note;
  if (letters == "to")
    return ItemKind::todo;
  return itemKindFromRawValue(letters);
}

bool isTitleEdge(UChar32 c) {
  return c == U' ' || c == U',' || c == U'.' || c == U'-' || c == U'\u2013' || c == U':' ||
         c == U';';
}

std::string trimmingTitleEdges(std::string_view text) {
  const std::vector<UChar32> cps = text::codePoints(text);
  std::size_t begin = 0;
  std::size_t end = cps.size();
  while (begin < end && isTitleEdge(cps[begin]))
    ++begin;
  while (end > begin && isTitleEdge(cps[end - 1]))
    --end;
  std::string out;
  for (std::size_t i = begin; i < end; ++i)
    out += text::fromCodePoint(cps[i]);
  return out;
}

std::string removingFirstIgnoringCase(const std::string& text, const std::string& needle) {
  try {
    const Regex literal(regexEscape(needle), Regex::kCaseInsensitive);
    if (const auto m = literal.firstMatch(text)) {
      if (const auto r = m->range(0))
        return removing(text, *r);
    }
  } catch (const std::exception&) {
  }
  return text;
}

std::string collapse(std::string_view text) {
  return text::trimSpacesAndTabs(whitespaceRun().replaceAll(text, " "));
}

RuleParser::Extracted extract(std::string_view input) {
  RuleParser::Extracted e;
  std::string s = text::trimWhitespaceAndNewlines(text::sanitizeUtf8(input));
  if (const auto m = prefixLetter().firstMatch(s)) {
    e.forcedKind = itemKindFromPrefix(m->group(1));
    s = removing(s, *m->range(0));
  } else if (const auto w = kindWord().firstMatch(s)) {
    e.forcedKind = kindOfWord(w->group(0));
    s = removing(s, *w->range(0));
  }
  e.url = LinkDetector::firstURL(s);
  if (e.url) {
    if (const auto r = LinkDetector::range(s))
      s = removing(s, *r);
  }
  for (const auto& m : tagPattern().allMatches(s))
    e.tags.push_back(text::lowercased(m.group(1)));
  s = tagPattern().replaceAll(s, "");
  for (const auto& mark : priorityMarks()) {
    if (mark.pattern.search(s)) {
      e.priority = mark.priority;
      s = mark.pattern.replaceAll(s, " ");
      break;
    }
  }
  std::vector<std::string> unique;
  for (auto& tag : e.tags) {
    if (std::find(unique.begin(), unique.end(), tag) == unique.end())
      unique.push_back(tag);
  }
  e.tags = std::move(unique);
  e.body = collapse(s);
  return e;
}

std::string cleanTitle(std::string_view input, const std::optional<std::string>& removingText) {
  std::string s = text::sanitizeUtf8(input);
  if (removingText && !removingText->empty())
    s = removingFirstIgnoringCase(s, *removingText);
  s = collapse(s);
  s = trailingDateWord().replaceFirst(s, "");
  s = leadingReminderPhrase().replaceFirst(s, "");
  s = trimmingTitleEdges(s);
  return text::uppercasingFirst(s);
}

bool looksLikeStatement(std::string_view text) {
  const std::string lower = text::lowercased(text);
  if (statementLabel().search(lower))
    return true;
  if (formOfToBe().search(lower))
    return !actionStart().search(lower);
  return false;
}

CaptureGuess parse(std::string_view text, Date now, const Calendar& calendar) {
  const RuleParser::Extracted e = extract(text);
  const auto where = findWhere(e.body, now, calendar);
  const ResolvedDate* found = where ? &where->date : nullptr;
  CaptureGuess guess;
  if (where) {
    // The date's words leave the title where they stand.
    guess.title = cleanTitle(removingPieces(e.body, where->pieces), std::nullopt);
    guess.whenPhrase = found->matchedText;
    guess.whenContext = e.body;
  } else {
    guess.title = cleanTitle(e.body, std::nullopt);
  }
  guess.tags = e.tags;
  guess.priority = e.priority;
  guess.url = e.url;
  if (e.forcedKind) {
    guess.kind = *e.forcedKind;
    guess.confidence = 1.0;
    guess.source = CaptureGuess::Source::prefix;
    return guess;
  }
  guess.source = CaptureGuess::Source::rules;
  const std::string lower = text::lowercased(e.body);
  auto decide = [&guess](ItemKind kind, double confidence) {
    guess.kind = kind;
    guess.confidence = confidence;
  };
  if (e.url && (guess.title.empty() || lower.find("read later") != std::string::npos ||
                lower.find("watch later") != std::string::npos || !found)) {
    decide(ItemKind::bookmark, 0.9);
    if (laterOnlyTitle().search(guess.title))
      guess.title.clear();
  } else if (!found) {
    if (looksLikeStatement(lower)) {
      decide(ItemKind::note, 0.7);
    } else if (taskWords().search(lower) || e.priority != Priority::none) {
      decide(ItemKind::task, 0.8);
    } else {
      decide(ItemKind::todo, 0.8);
    }
  } else if (found->end && rangeWording().search(found->matchedText)) {
    decide(ItemKind::event, 0.9);
  } else if (eventWords().search(lower)) {
    decide(ItemKind::event, 0.9);
  } else if (found->hasTime) {
    decide(ItemKind::reminder, 0.9);
  } else if (taskWords().search(lower)) {
    decide(ItemKind::task, 0.9);
  } else {
    decide(ItemKind::todo, 0.9);
  }
  return guess;
}

}  // namespace reference

// --- messages ---------------------------------------------------------------

const std::vector<std::string> kOpenings = {
    "",
    "r ",
    "t ",
    "k ",
    "e ",
    "todo: ",
    "Reminder: ",
    "idea: ",
    "fyi ",
    "note:",
    "remind me to ",
    "I need to ",
    "TODO ",
    "b ",
};
const std::vector<std::string> kWhat = {
    "call mom",
    "buy oat milk and eggs",
    "dentist appt",
    "team sync",
    "dinner with sam",
    "draft the quarterly plan",
    "meeting with Ann",
    "the wifi is on the fridge",
    "pay rent",
    "pick up dry cleaning",
    "flight to denver",
    "renew passport",
    "coffee",
    "Review the PR",
    "what a day",
    "that is it",
    "look at the month's money",
    "sat on the mat",
    "tue-thu offsite",
    "monday.com demo",
    "Thursday notes",
    "sunset at the beach",
    "at-home workout",
    "chat at 10% speed",
    "walk in the evening sun",
    "book the weekend getaway",
    "midnight snack list",
    "parents evening",
};
const std::vector<std::string> kWhen = {
    "",
    "tmrw at 3",
    "tomorrow 3pm",
    "fri 4pm",
    "mon 3-5",
    "this weekend",
    "by the end of the week",
    "at noon",
    "at midnight",
    "in the morning",
    "eod",
    "in 2h",
    "in 20 min",
    "in 3 days",
    "3/14",
    "march 14 at 9am",
    "the 3rd",
    "next friday",
    "tonight",
    "tonight at 9",
    "sat at 10",
    "sun",
    "thurs",
    "tues 11",
    "at 12",
    "at 8",
    "3-5pm",
    "10pm-2am",
    "9am to 10:30am",
    "on 2025-03-14",
    "2moro",
    "TMR",
    "Noon",
    "at 7:30",
    "from 2 to 4pm",
    "in 2 weeks",
    "IN 5 MINS",
    "at 11 tomorrow",
    "wed at 5",
    "Feb 29",
    "12/31/2026",
    "the day after tomorrow",
    "last sat",
    "at 3 pm",
    "4-8",
    "in the evening",
    "afternoon",
    "at 10am on mon",
    "7 - 8",
    "until 5pm",
    "tomorrow morning at 6",
    "this afternoon at 4",
    "at 8 tomorrow evening",
    "at 8 next friday evening",
    "at 9 on friday in the evening",
    "at 8, tomorrow evening",
    "tomorrow night at 9",
    "friday night",
    "eod friday",
    "noon tomorrow",
    "this weekend at 3",
};
const std::vector<std::string> kExtras = {
    "",
    " #work",
    " #Home #work",
    " !!",
    " !h",
    " !",
    " https://example.com/a",
    " www.example.org",
    " example.com/page",
    " ann@example.com",
    " \U0001F389",
    " caf\u00e9",
    " read later",
};

// Letters that fold or case oddly, marks, other scripts' digits and spaces.
const std::vector<std::string> kOdd = {
    "\u017f", "\u212a", "\u00df", "\ufb00", "\ufb06", "\u0130", "\u0131",     "\u0301",
    "\u0663", "\u00a0", "\u2003", "\t",     "\n",     "\u200b", "\U0001F600", "\u1e9e",
};

const std::vector<std::string> kSoup = {
    "at",   " ",      "3",      "12",     "-",      ":",      "am",     "pm",         "tm",
    "rw",   "mon",    "day",    "sat",    "sun",    "in",     "2",      "h",          "min",
    "the",  "end",    "of",     "week",   "noon",   "/",      ".",      ",",          "tonight",
    "a.m.", "p.m",    "8",      "10",     "7",      "wed",    "thu",    "rs",         "tue",
    "s",    "2moro",  "@",      "#",      "!",      "to",     "till",   "eod",        "morning",
    "x",    "\u017f", "\u212a", "\u00df", "\u0301", "\u0663", "\u00a0", "\U0001F600",
};

std::string mutated(std::string s, std::mt19937_64& random) {
  std::uniform_int_distribution<int> coin(0, 9);
  if (coin(random) < 3) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z' && coin(random) < 3)
        c = static_cast<char>(c - 'a' + 'A');
    }
  }
  if (coin(random) < 2) {
    // Long s and Kelvin sign for some "s" and "k".
    std::string out;
    for (const char c : s) {
      if (c == 's' && coin(random) < 5)
        out += "\u017f";
      else if (c == 'k' && coin(random) < 5)
        out += "\u212a";
      else
        out += c;
    }
    s = out;
  }
  const int odd = coin(random) < 4 ? 1 + coin(random) % 3 : 0;
  for (int i = 0; i < odd; ++i) {
    std::uniform_int_distribution<std::size_t> where(0, s.size());
    std::size_t at = where(random);
    // Keep UTF-8 sequences whole.
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
      ++at;
    s.insert(at, kOdd[static_cast<std::size_t>(coin(random)) % kOdd.size()]);
  }
  return s;
}

std::vector<std::string> messages() {
  std::mt19937_64 random(12345);
  auto pick = [&random](const std::vector<std::string>& from) {
    std::uniform_int_distribution<std::size_t> i(0, from.size() - 1);
    return from[i(random)];
  };
  std::vector<std::string> out;
  for (const auto& when : kWhen) {
    out.push_back(when);
    out.push_back("call mom " + when);
  }
  for (int i = 0; i < 2200; ++i) {
    std::string m = pick(kOpenings);
    const bool whenFirst = random() % 4 == 0;
    if (whenFirst)
      m += pick(kWhen) + " " + pick(kWhat);
    else
      m += pick(kWhat) + " " + pick(kWhen);
    m += pick(kExtras);
    out.push_back(mutated(m, random));
  }
  for (int i = 0; i < 1200; ++i) {
    std::string m;
    const int n = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < n; ++k)
      m += pick(kSoup);
    out.push_back(m);
  }
  return out;
}

std::string describe(const std::optional<ResolvedDate>& r) {
  if (!r)
    return "(none)";
  return std::to_string(r->start.secondsSince1970()) + " " +
         (r->end ? std::to_string(r->end->secondsSince1970()) : "-") + " " +
         (r->hasTime ? "time " : "day ") + "\"" + r->matchedText + "\"";
}

struct Setting {
  const char* zone;
  int year, month, day, hour, minute;
};
const Setting kSettings[] = {
    {"America/New_York", 2025, 3, 12, 10, 0},
    {"Asia/Kathmandu", 2025, 12, 31, 23, 50},
    {"Pacific/Apia", 2011, 12, 29, 18, 0},
};

// --- where the resolver departs from the table on purpose -------------------

bool startsWithDayWord(std::string_view text, std::string_view word) {
  return text.substr(0, word.size()) == word &&
         (text.size() == word.size() || !std::isalpha(static_cast<unsigned char>(text[word.size()])));
}

// Which departure from the table, if any, makes today's resolver read
// `message` as `got` where the table's expansion is read as `table`.
std::optional<std::string> tableDeparture(const std::string& message,
                                     const std::optional<ResolvedDate>& got,
                                     const std::optional<ResolvedDate>& table) {
  const std::string folded = text::caseFolded(message);
  const std::string tablePhrase = table ? text::caseFolded(table->matchedText) : "";
  const std::string gotPhrase = got ? text::caseFolded(got->matchedText) : "";
  // Shorthand gives way to a day or time the text writes elsewhere.
  for (const std::string_view word : {"weekend", "noon", "midnight", "eod", "end of"}) {
    if (got && tablePhrase.find(word) != std::string::npos &&
        gotPhrase.find(word) == std::string::npos) {
      return "shorthand gives way";
    }
  }
  // A weekday's abbreviation right after "the" or a part of the day is a
  // word of the text ("in the evening sun").
  static const Regex dayAsWord(R"(\b(the|morning|afternoon|evening)\s+(sun|sat|mon|wed)\b)");
  if (dayAsWord.search(tablePhrase))
    return "a weekday that is a word";
  for (const std::string_view day : {"sun", "sat", "mon", "wed"}) {
    const Regex afterWord("\\b(the|morning|afternoon|evening)\\s+" + std::string(day) + "\\b");
    if (startsWithDayWord(tablePhrase, day) && afterWord.search(folded))
      return "a weekday that is a word";
  }
  // A time the text writes joins the phrase before it: over the hour of
  // shorthand ("this weekend at 3"), or where the table's rewrite of
  // shorthand after it hid it ("tonight at 9 midnight snack").
  if (got && !tablePhrase.empty() && gotPhrase.size() > tablePhrase.size() &&
      gotPhrase.compare(0, tablePhrase.size(), tablePhrase) == 0) {
    return "a written time joins the phrase";
  }
  // A time on a date the phrase writes ("2025-03-14 midnight") is not moved
  // to the next day.
  if (got && table && got->matchedText == table->matchedText && got->start < table->start &&
      std::abs(table->start.secondsSince(got->start) - 24 * 3600) <= 3600) {
    return "a written day is not moved";
  }
  // A bare hour takes the half of the part of the day beside it, wherever
  // the part stands ("at 8 next friday evening").
  static const Regex partWord(R"(\b(morning|afternoon|evening|night)\b)");
  if (got && table && got->matchedText == table->matchedText && partWord.search(tablePhrase) &&
      std::abs(got->start.secondsSince(table->start)) == 12 * 3600) {
    return "the half of its part of the day";
  }
  // "night" with a day or an hour is the evening.
  if (got && gotPhrase.find("night") != std::string::npos &&
      tablePhrase.find("night") == std::string::npos) {
    return "night is the evening";
  }
  // A time the phrase gives counts whatever it is written with ("@2",
  // "7p.m").
  if (got && table && got->matchedText == table->matchedText && got->hasTime && !table->hasTime)
    return "a time written otherwise";
  // A short weekday that is also a word ("sun", "sat", "mon", "weds",
  // "thurs") is a day only beside another date word, after "on", "this",
  // "next" or "last", or at the end of the text: the table makes it a day
  // wherever it stands ("sat on the mat", "sun #home").
  static const Regex shortDay(R"(\b(sun|sat|mon|wed|weds|thurs)\b)");
  if (const auto m = shortDay.firstMatch(tablePhrase)) {
    // The message holds the weekday where the resolver does not read it.
    const Regex same("\\b" + m->group(1) + "\\b");
    if (same.allMatches(folded).size() > same.allMatches(gotPhrase).size())
      return "a short weekday that is a word";
  }
  // The table writes "weekend" out as a day with an hour of its own, which
  // cuts it from the time that follows ("this weekend at 3": "saturday 10am
  // at 3pm"); that time then joins another day of the message, where the
  // resolver reads "weekend at 3" whole, a second day, and keeps the first
  // day alone.
  static const Regex weekendThenTime(R"(\bweekend\s+(at|@))");
  if (got && table && tablePhrase.size() > gotPhrase.size() &&
      tablePhrase.compare(0, gotPhrase.size(), gotPhrase) == 0 && weekendThenTime.search(folded)) {
    return "shorthand keeps its time";
  }
  // A count of days or weeks is a day, joined by a time or a part of the
  // day said with it ("call the bank in 2 days at 9am", "walk in the
  // evening in 3 days"), where the table took the count alone.
  static const Regex relativeDays(R"(^in\s+\d+\s*(d|days?|w|wks?|weeks?)$)");
  if (got && table && relativeDays.search(tablePhrase) &&
      gotPhrase.find(tablePhrase) != std::string::npos && got->hasTime && !table->hasTime) {
    return "a count of days joins its time";
  }
  // A count of time is read by the date reader, whose white space is any
  // (a no-break space, a tab, a line break) and takes a combining mark on a
  // blank with it, where the table took "in" and a plain space only.
  static const Regex countAnySpace(
      R"(^in(\s|\p{M})+\d+(\s|\p{M})*(m|mins?|minutes?|h|hrs?|hours?|d|days?|w|wks?|weeks?)$)",
      Regex::kCaseInsensitive);
  static const Regex countPlainSpace(
      R"(^in \s*\d+\s*(m|mins?|minutes?|h|hrs?|hours?|d|days?|w|wks?|weeks?)$)",
      Regex::kCaseInsensitive);
  if (got && countAnySpace.search(got->matchedText) && !countPlainSpace.search(got->matchedText))
    return "a count of time after any white space";
  // An abbreviation's full stop belongs to it ("wed.", as "fri.").
  if (got && table && got->matchedText == table->matchedText + ".")
    return "an abbreviation's full stop";
  // Digits glued after a decimal point are the middle of a number ("8.2moro").
  static const Regex decimal(R"(\d[./:,]2moro)");
  if (!got && decimal.search(folded))
    return "the middle of a number";
  return std::nullopt;
}

TEST(ExpansionTableReference, ResolveAndFindReadTheShorthandAsTheTable) {
  const auto all = messages();
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.zone);
    const Calendar calendar = *Calendar::inZone(s.zone);
    const Date now = *calendar.date(s.year, s.month, s.day, s.hour, s.minute);
    int dated = 0;
    int departed = 0;
    // Short weekdays read as words, counted apart: the generated messages
    // hold many ("sat on the mat", "call mom sun #work").
    int shortWeekdays = 0;
    for (const std::string& m : all) {
      SCOPED_TRACE(m);
      const auto table = reference::find(m, now, calendar);
      const auto found = DateResolver::find(m, now, calendar);
      if (describe(found) != describe(table)) {
        const auto why = tableDeparture(m, found, table);
        EXPECT_TRUE(why.has_value())
            << "read as " << describe(found) << "; the table reads " << describe(table);
        if (why == "a short weekday that is a word")
          ++shortWeekdays;
        else
          ++departed;
      }
      const auto tableWhole = reference::resolve(m, now, calendar);
      const auto resolved = DateResolver::resolve(m, now, calendar);
      if (describe(resolved) != describe(tableWhole)) {
        EXPECT_TRUE(tableDeparture(m, resolved, tableWhole).has_value())
            << "read as " << describe(resolved) << "; the table reads " << describe(tableWhole);
      }
      dated += table.has_value();
    }
    // The messages exercise both outcomes; the departures are the few
    // messages that call for them.
    EXPECT_GT(dated, 1000);
    EXPECT_LT(dated, static_cast<int>(all.size()) - 500);
    EXPECT_LT(departed, static_cast<int>(all.size()) / 10);
    EXPECT_LT(shortWeekdays, static_cast<int>(all.size()) / 20);
  }
}

TEST(ExpansionTableReference, ParseGivesTheSameGuessesWhereTheDatesAgree) {
  const Calendar calendar = *Calendar::inZone("America/New_York");
  const Date now = *calendar.date(2025, 3, 12, 10, 0);
  int compared = 0;
  for (const std::string& m : messages()) {
    SCOPED_TRACE(m);
    ASSERT_EQ(RuleParser::extract(m), reference::extract(m));
    ASSERT_EQ(RuleParser::looksLikeStatement(m), reference::looksLikeStatement(m));
    const std::string body = reference::extract(m).body;
    // The same date, read from the same words ("wed,wed": the table makes
    // the first a day, the resolver the last, which ends the text).
    const auto found = DateResolver::findWhere(body, now, calendar);
    const auto table = reference::findWhere(body, now, calendar);
    if (describe(found ? std::optional<ResolvedDate>(found->date) : std::nullopt) !=
            describe(table ? std::optional<ResolvedDate>(table->date) : std::nullopt) ||
        (found && found->pieces != table->pieces)) {
      continue;
    }
    const CaptureGuess expected = reference::parse(m, now, calendar);
    const CaptureGuess actual = RuleParser::parse(m, now, calendar);
    ASSERT_EQ(actual.title, expected.title);
    ASSERT_EQ(actual.whenPhrase, expected.whenPhrase);
    ASSERT_EQ(actual, expected);
    ++compared;
  }
  EXPECT_GT(compared, 3000);
}

// Titles with the phrase to take out written in other cases and scripts:
// the literal search ignores case as the pattern search did.
TEST(ExpansionTableReference, CleanTitleRemovesThePhraseAsBefore) {
  std::mt19937_64 random(99);
  const std::vector<std::string> needles = {"tomorrow", "fri 4pm", "at 3", "3/14", "s",
                                            "k",        "SS",      "ﬀ",    "st",   "i"};
  for (const std::string& m : messages()) {
    for (std::size_t k = 0; k < 2; ++k) {
      const std::string needle = needles[static_cast<std::size_t>(random() % needles.size())];
      SCOPED_TRACE(m + " / " + needle);
      ASSERT_EQ(RuleParser::cleanTitle(m, needle), reference::cleanTitle(m, needle));
    }
  }
}

}  // namespace
}  // namespace pavisk
