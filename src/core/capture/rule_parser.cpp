#include "core/capture/rule_parser.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "core/capture/date_resolver.hpp"
#include "core/capture/link_detector.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// Matched against lower-cased text. The word lists after the patterns are
// their needles (see Regex): the words once more, or what each must hold.
const Regex& taskWords() {
  static const Regex re(
      R"(\b(draft|write|design|build|implement|plan|research|prepare|review|refactor|finish|complete|project|braindump|outline)\b)",
      Regex::kNone,
      {"draft", "write", "design", "build", "implement", "plan", "research", "prepare", "review",
       "refactor", "finish", "complete", "project", "braindump", "outline"});
  return re;
}

const Regex& eventWords() {
  static const Regex re(
      R"(\b(meeting|meet|dinner|lunch|breakfast|brunch|coffee|drinks|appointment|appt|interview|call with|sync|standup|party|class|flight|concert|game|session|date with|doctor|dentist)\b)",
      Regex::kNone, {"meet",    "dinner",    "lunch",       "breakfast", "brunch",    "coffee",
                     "drinks",  "appt",      "appointment", "interview", "call with", "sync",
                     "standup", "party",     "class",       "flight",    "concert",   "game",
                     "session", "date with", "doctor",      "dentist"});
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

const Regex& ruleTagPattern() {
  static const Regex re(R"((?<![\w&])#([\p{L}\p{N}_-]+))", Regex::kNone, {"#"});
  return re;
}

struct PriorityMark {
  Regex pattern;
  Priority priority;
};

const std::array<PriorityMark, 3>& priorityMarks() {
  static const std::array<PriorityMark, 3> marks = {
      PriorityMark{Regex(R"((^|\s)(!!!|!high|!h)(?=\s|$))", Regex::kCaseInsensitive, {"!"}),
                   Priority::high},
      PriorityMark{Regex(R"((^|\s)(!!|!med(ium)?|!m)(?=\s|$))", Regex::kCaseInsensitive, {"!"}),
                   Priority::medium},
      PriorityMark{Regex(R"((^|\s)(!|!low|!l)(?=\s|$))", Regex::kCaseInsensitive, {"!"}),
                   Priority::low},
  };
  return marks;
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
  static const Regex re(R"(\b(is|are|was|were)\b)", Regex::kNone, {"is", "are", "was", "were"});
  return re;
}

const Regex& laterOnlyTitle() {
  static const Regex re(R"(^(read|watch|listen)( this)? later$|^(read|watch|listen|save)$)",
                        Regex::kCaseInsensitive);
  return re;
}

const Regex& rangeWording() {
  static const Regex re(R"([-–]|\bto\b|\buntil\b|\btill\b)", Regex::kCaseInsensitive,
                        {"-", "–", "to", "until", "till"});
  return re;
}

// The text without UTF-16 units [r.location, r.end()).
icu::UnicodeString removing(const icu::UnicodeString& u, Utf16Range r) {
  icu::UnicodeString out(u, 0, r.location);
  out.append(u, r.end(), u.length() - r.end());
  return out;
}

// The kind a kind word names: its leading letters, "idea" a note and "to"
// (of "to-do") a todo.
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
  switch (c) {
    case U' ':
    case U',':
    case U'.':
    case U'-':
    case U'\u2013':
    case U':':
    case U';':
      return true;
    default:
      return false;
  }
}

// Whether ICU's case-insensitive matching of an ASCII literal in this text
// is plain ASCII case-insensitive comparison: no character of it folds to
// ASCII letters other than the ASCII letters themselves (the long s, the
// Kelvin sign, the sharp s and the Latin ligatures do).
bool foldsLikeAscii(const icu::UnicodeString& s) {
  const int32_t n = s.length();
  for (int32_t i = 0; i < n; ++i) {
    const char16_t c = s.charAt(i);
    if (c == 0x00DF || c == 0x017F || c == 0x1E9E || c == 0x212A || (c >= 0xFB00 && c <= 0xFB06))
      return false;
  }
  return true;
}

char16_t asciiLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Where `needle` first occurs in the text, found literally and ignoring case
// as ICU's case-insensitive matching finds it.
std::optional<Utf16Range> firstIgnoringCase(const icu::UnicodeString& text,
                                            const std::string& needle) {
  const bool ascii = std::all_of(needle.begin(), needle.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && foldsLikeAscii(text)) {
    const int32_t n = text.length();
    const auto m = static_cast<int32_t>(needle.size());
    for (int32_t i = 0; i + m <= n; ++i) {
      int32_t k = 0;
      while (k < m &&
             asciiLower(text.charAt(i + k)) == asciiLower(static_cast<char16_t>(needle[k])))
        ++k;
      if (k == m)
        return Utf16Range{i, m};
    }
    return std::nullopt;
  }
  try {
    const Regex literal(regexEscape(needle), Regex::kCaseInsensitive);
    if (const auto m = literal.firstMatchUnicode(text))
      return m->range(0);
  } catch (const std::exception&) {
    // A literal that cannot be searched for is simply not found.
  }
  return std::nullopt;
}

// Every run of white space (\s) one space; spaces and tabs trimmed.
icu::UnicodeString collapsed(const icu::UnicodeString& u) {
  return text::trimSpacesAndTabsUnicode(text::collapsingWhitespaceUnicode(u));
}

// Whether the text ends with a word the trailing date word pattern removes
// (the pattern ignores case, so the end is compared case-folded; after
// collapsing, "$" can only be the end of the text).
bool mayEndWithDateWord(const icu::UnicodeString& s) {
  static constexpr std::array<std::u16string_view, 8> kWords = {u"at",   u"on",   u"by",   u"for",
                                                                u"from", u"this", u"next", u"due"};
  const int32_t tail = std::min<int32_t>(s.length(), 8);
  const icu::UnicodeString folded =
      text::caseFoldedUnicode(s.tempSubString(s.length() - tail, tail));
  const std::u16string_view end(folded.getBuffer(), static_cast<std::size_t>(folded.length()));
  for (const std::u16string_view w : kWords) {
    if (end.size() >= w.size() && end.substr(end.size() - w.size()) == w)
      return true;
  }
  return false;
}

}  // namespace

namespace {

// Takes the kind prefix or kind word off the start of `s`; the kind it forces.
std::optional<ItemKind> takeKindPrefix(icu::UnicodeString& s) {
  if (const auto m = prefixLetter().firstMatchUnicode(s)) {
    const auto kind = itemKindFromPrefix(m->group(1));
    s = removing(s, *m->range(0));
    return kind;
  }
  if (const auto w = kindWord().firstMatchUnicode(s)) {
    const auto kind = kindOfWord(w->group(0));
    s = removing(s, *w->range(0));
    return kind;
  }
  return std::nullopt;
}

}  // namespace

std::string RuleParser::unprefixed(std::string_view input) {
  icu::UnicodeString s = text::trimWhitespaceAndNewlinesUnicode(text::toUnicode(input));
  takeKindPrefix(s);
  return text::toUtf8(text::trimWhitespaceAndNewlinesUnicode(s));
}

RuleParser::Extracted RuleParser::extract(std::string_view input) {
  Extracted e;
  icu::UnicodeString s = text::trimWhitespaceAndNewlinesUnicode(text::toUnicode(input));
  e.forcedKind = takeKindPrefix(s);

  if (auto link = LinkDetector::first(s)) {
    e.url = std::move(link->url);
    if (link->range)
      s = removing(s, *link->range);
  }

  for (const auto& m : ruleTagPattern().allMatchesUnicode(s))
    e.tags.push_back(text::lowercased(m.group(1)));
  s = ruleTagPattern().replaceAllUnicode(s, "");

  for (const auto& mark : priorityMarks()) {
    if (mark.pattern.searchUnicode(s)) {
      e.priority = mark.priority;
      s = mark.pattern.replaceAllUnicode(s, " ");
      break;
    }
  }

  std::vector<std::string> unique;
  for (auto& tag : e.tags) {
    if (std::find(unique.begin(), unique.end(), tag) == unique.end())
      unique.push_back(tag);
  }
  e.tags = std::move(unique);

  e.body = text::toUtf8(collapsed(s));
  return e;
}

std::string RuleParser::collapse(std::string_view text) {
  return text::toUtf8(collapsed(text::toUnicode(text)));
}

namespace {

// `cleanTitle` from its second step on, of a text already in UTF-16.
std::string cleanedTitle(icu::UnicodeString s) {
  s = collapsed(s);
  if (mayEndWithDateWord(s))
    s = trailingDateWord().replaceFirstUnicode(s, "");
  s = leadingReminderPhrase().replaceFirstUnicode(s, "");
  return text::uppercasingFirst(text::toUtf8(text::trimmingUnicode(s, isTitleEdge)));
}

}  // namespace

std::string RuleParser::cleanTitle(std::string_view input,
                                   const std::optional<std::string>& removingText) {
  icu::UnicodeString s = text::toUnicode(input);
  if (removingText && !removingText->empty()) {
    if (const auto r = firstIgnoringCase(s, *removingText))
      s = removing(s, *r);
  }
  return cleanedTitle(std::move(s));
}

bool RuleParser::looksLikeStatement(std::string_view text) {
  const std::string lower = text::lowercased(text);
  if (statementLabel().search(lower))
    return true;
  if (formOfToBe().search(lower))
    return !actionStart().search(lower);
  return false;
}

bool RuleParser::looksLikeAction(std::string_view text) {
  const std::string lower = text::lowercased(text);
  return actionStart().search(lower) || taskWords().search(lower);
}

CaptureGuess RuleParser::parse(std::string_view text, Date now, const Calendar& calendar) {
  Extracted e = extract(text);
  icu::UnicodeString body = text::toUnicode(e.body);
  const auto where = DateResolver::findWhereUnicode(body, now, calendar);
  const ResolvedDate* found = where ? &where->date : nullptr;

  CaptureGuess guess;
  if (where) {
    // The date's words leave the title where they stand, and no others.
    guess.title = cleanedTitle(DateResolver::withoutDate(body, *where));
    guess.whenPhrase = where->date.matchedText;
  } else {
    guess.title = cleanedTitle(std::move(body));
  }
  guess.tags = std::move(e.tags);
  guess.priority = e.priority;
  guess.url = e.url;
  const std::string lower = e.forcedKind ? std::string() : text::lowercased(e.body);
  // The text the phrase was found in, for its date to be read there again.
  if (where)
    guess.whenContext = std::move(e.body);

  if (e.forcedKind) {
    guess.kind = *e.forcedKind;
    guess.confidence = 1.0;
    guess.source = CaptureGuess::Source::prefix;
    return guess;
  }
  guess.source = CaptureGuess::Source::rules;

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

}  // namespace pavisk
