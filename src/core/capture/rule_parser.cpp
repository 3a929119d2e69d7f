#include "core/capture/rule_parser.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/capture/date_resolver.hpp"
#include "core/capture/link_detector.hpp"
#include "core/support/regex.hpp"
#include "core/support/text.hpp"

namespace pavisk {

namespace {

// Matched against lower-cased text.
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

struct PriorityMark {
  Regex pattern;
  Priority priority;
};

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

// The text without UTF-16 units [r.location, r.end()).
std::string removing(std::string_view text, Utf16Range r) {
  const icu::UnicodeString u = text::toUnicode(text);
  icu::UnicodeString out(u, 0, r.location);
  out.append(u, r.end(), u.length() - r.end());
  return text::toUtf8(out);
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

// The text without the first occurrence of `needle`, found literally and
// ignoring case.
std::string removingFirstIgnoringCase(const std::string& text, const std::string& needle) {
  try {
    const Regex literal(regexEscape(needle), Regex::kCaseInsensitive);
    if (const auto m = literal.firstMatch(text)) {
      if (const auto r = m->range(0))
        return removing(text, *r);
    }
  } catch (const std::exception&) {
    // A literal that cannot be searched for is simply not removed.
  }
  return text;
}

}  // namespace

namespace {

// Takes the kind prefix or kind word off the start of `s`; the kind it forces.
std::optional<ItemKind> takeKindPrefix(std::string& s) {
  if (const auto m = prefixLetter().firstMatch(s)) {
    const auto kind = itemKindFromPrefix(m->group(1));
    s = removing(s, *m->range(0));
    return kind;
  }
  if (const auto w = kindWord().firstMatch(s)) {
    const auto kind = kindOfWord(w->group(0));
    s = removing(s, *w->range(0));
    return kind;
  }
  return std::nullopt;
}

}  // namespace

std::string RuleParser::unprefixed(std::string_view input) {
  std::string s = text::trimWhitespaceAndNewlines(text::sanitizeUtf8(input));
  takeKindPrefix(s);
  return text::trimWhitespaceAndNewlines(s);
}

RuleParser::Extracted RuleParser::extract(std::string_view input) {
  Extracted e;
  std::string s = text::trimWhitespaceAndNewlines(text::sanitizeUtf8(input));
  e.forcedKind = takeKindPrefix(s);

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

std::string RuleParser::collapse(std::string_view text) {
  return text::trimSpacesAndTabs(text::collapsingWhitespace(text));
}

std::string RuleParser::cleanTitle(std::string_view input,
                                   const std::optional<std::string>& removingText) {
  std::string s = text::sanitizeUtf8(input);
  if (removingText && !removingText->empty())
    s = removingFirstIgnoringCase(s, *removingText);
  s = collapse(s);
  s = trailingDateWord().replaceFirst(s, "");
  s = leadingReminderPhrase().replaceFirst(s, "");
  s = text::trimming(s, isTitleEdge);
  return text::uppercasingFirst(s);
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
  const Extracted e = extract(text);
  const auto found = DateResolver::find(e.body, now, calendar);
  const std::optional<std::string> whenPhrase =
      found ? std::optional<std::string>(found->matchedText) : std::nullopt;

  CaptureGuess guess;
  guess.title = cleanTitle(e.body, whenPhrase);
  guess.whenPhrase = whenPhrase;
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

}  // namespace pavisk
