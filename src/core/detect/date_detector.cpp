// Date detection: a small hand-written reader of English calendar language,
// and the only reader of date phrases in the program.
//
// A message has one date, made of its firm phrases: those whose form marks
// them as a date. A phrase is firm when it writes a day or a clock time
// ("friday", "the 22nd", "7pm", "at 6"), when it says a word that stands
// for a day or a time (marked * below) or a part of the day with a word
// that introduces a date ("at noon", "by eod", "@ midnight", "this
// weekend", "by the end of the week", "in the morning", "at night"), or
// when two date words stand side by side in it ("sat 10am", "noon
// friday"). The first firm phrase is the date, and every later one within
// a message's reach that brings what the date still lacks and nothing it
// has joins it (a day, a clock time, a part of the day: "7pm pilates
// thursday", "tomorrow call mum at noon", "in the evening call mum
// tomorrow", "tomorrow at 7 call mum in the evening"): a date has at most
// three pieces. A phrase that brings a second day, a second clock time or
// a second part of the day is passed over whole and stays words of the
// text; so the first of each is kept. A part of the day read apart from a
// clock time gives it its half where the clock does not say its own; said
// without its day, it and a clock that says its own half join only where
// they agree, and otherwise the first of them is kept ("tomorrow at 7am
// call mum in the evening" keeps its part in the text, "in the evening
// call mum at 7am" its time). A bare word that may as
// well be an ordinary word ("noon", "midnight", "eod", "weekend",
// "morning", a short weekday such as "sat" that is read as a day only for
// standing at the end of the text) is a phrase of its own that joins
// nothing from afar (it may as well name the thing: "eod report", "morning
// run", "noon lunch") and is taken only when the text holds no firm phrase.
//
// Here is how a message's phrases make its one date (join) and the scan of
// the text for them, and the finding of a count of time for the resolver
// (readCountOfTime, findCountOfTime, over the reading of date_days.cpp);
// the tokens are in date_tokens.hpp, the grammar of one phrase in
// date_phrase.cpp (with date_days.cpp and date_clock.cpp), the rules for
// the ambiguous cases in date_choices.cpp.

#include "core/detect/date_detector.hpp"

#include <unicode/utf16.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/detect/date_reader.hpp"
#include "core/detect/date_tokens.hpp"
#include "support/text.hpp"

// The reader's parts, compiled here as one translation unit (see
// date_reader.hpp).
#include "core/detect/date_choices.cpp"
#include "core/detect/date_clock.cpp"
#include "core/detect/date_days.cpp"
#include "core/detect/date_phrase.cpp"
#include "core/detect/date_tokens.cpp"

namespace pavisk {

namespace date_reading {
namespace {

// Joins the firm phrase `later` to the date read so far (`date`, the
// first firm phrase and what joined it) when it brings what the date
// lacks and nothing it has: a day, a clock time, a part of the day, or
// several of them. A second day, a second clock time or a second part of
// the day stays words of the text. A part of the day read apart from a
// clock time gives it its half when the clock does not say its own
// ("tomorrow at 8 call mum in the evening" is 20:00); a part said
// without its day and a clock that says its half join only where they
// agree, whichever comes first ("tomorrow at 7pm call mum in the
// evening"). The night of either goes with the day ("tonight … at 2").
// False, leaving `date` as it was, when it does not join.
bool Reader::join(PhraseReading& date, const PhraseReading& later) const {
  if (!later.firm)
    return false;
  const bool bringsDay = later.day.named;
  const bool bringsClock = later.clock.has_value();
  const bool bringsPart = hasPart(later);
  if ((bringsDay && date.day.named) || (bringsClock && date.clock) ||
      (bringsPart && hasPart(date)) || (!bringsDay && !bringsClock && !bringsPart)) {
    return false;
  }
  DayReading day = bringsDay ? later.day : date.day;
  day.tonight = date.day.tonight || later.day.tonight;
  const DayPart part = later.part != DayPart::none ? later.part : date.part;
  std::optional<TimeReading> clock = bringsClock ? later.clock : date.clock;
  // The phrase that holds the part of the day read apart from the clock
  // time, if any. A part said without its day meets a clock time that
  // says its own half only where they agree, whichever comes first: "in
  // the evening call mum at 7am" keeps 7am in the text, as "at 7am call
  // mum in the evening" keeps the evening.
  const PhraseReading& partPhrase = bringsClock ? date : later;
  const DayPart apart = partPhrase.part;
  if (clock && apart != DayPart::none) {
    clock = withPart(*clock, apart);
    if (!clock)
      return false;
    if (!partPhrase.day.named && !agrees(*clock, apart, partPhrase.day.tonight))
      return false;
  }
  std::optional<DetectedDate> both = settle(day, clock ? &*clock : nullptr, part);
  if (!both)
    return false;
  both->pieces = date.date.pieces;
  both->pieces.add(later.date.range);
  both->range = {date.date.range.location, later.date.range.end() - date.date.range.location};
  date.date = std::move(*both);
  date.day = day;
  date.clock = clock;
  date.part = part;
  date.next = later.next;
  return true;
}

// Reads tokens into `tokens` until it holds `size` of them or the text
// ends (then `atEnd`). Every reading of a text goes through here, so that
// Tokenizer::next has this one caller and is inlined into its loop: called
// from the count readings below as well, it was left out of line, and
// detect_bench read its hostile texts about 10 % slower.
void readTokens(Tokenizer& tokenizer, std::vector<Token>& tokens, size_t size, bool& atEnd) {
  Token t;
  while (!atEnd && tokens.size() < size) {
    if (tokenizer.next(t))
      tokens.push_back(std::move(t));
    else
      atEnd = true;
  }
}

// Whether a count of time may start the text: its first character but
// white space (and the marks on it) is a digit, "i" or "I".
bool mayStartCount(const icu::UnicodeString& s) {
  const int32_t n = s.length();
  int32_t k = 0;
  while (k < n) {
    const UChar32 c = s.char32At(k);
    if (!isDateSpace(c) && !isMarkOnSpace(c))
      return isAsciiDigit(c) || c == u'i' || c == u'I';
    k += U16_LENGTH(c);
  }
  return false;
}

// Whether the text may hold a count of time said with "in": "in" (either
// case), white space as the tokens take it, then a digit. A quick look, as
// most texts hold none, before a text is read as tokens for one.
bool mayHoldCountAfterIn(const icu::UnicodeString& s) {
  const int32_t n = s.length();
  for (int32_t i = 0; i + 3 < n; ++i) {
    const char16_t a = s.charAt(i);
    const char16_t b = s.charAt(i + 1);
    if ((a != u'i' && a != u'I') || (b != u'n' && b != u'N') || !isDateSpace(s.char32At(i + 2)))
      continue;
    int32_t k = i + 2;
    while (k < n) {
      const UChar32 c = s.char32At(k);
      if (!isDateSpace(c) && !isMarkOnSpace(c))
        break;
      k += U16_LENGTH(c);
    }
    if (k < n && isAsciiDigit(s.charAt(k)))
      return true;
  }
  return false;
}

// The count of time read at the tokens of `text`.
CountOfTime countOfTime(const icu::UnicodeString& text, const std::vector<Token>& t,
                        const CountReading& r) {
  CountOfTime c;
  c.unit = r.unit;
  c.saidIn = r.saidIn;
  const Token& first = t[r.saidIn ? r.number - 1 : r.number];
  c.range = {first.start, t[r.next - 1].end - first.start};
  const Token& number = t[r.number];
  if (number.value >= 0) {
    c.count = number.value;
    return c;
  }
  // Longer than a token keeps: read from the text, as far as it fits.
  int64_t value = 0;
  for (int32_t k = number.start; k < number.end; ++k) {
    const int digit = text.charAt(k) - u'0';
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
      return c;
    value = value * 10 + digit;
  }
  c.count = value;
  return c;
}

}  // namespace
}  // namespace date_reading

std::optional<CountOfTime> readCountOfTime(const icu::UnicodeString& text) {
  using date_reading::Token;
  try {
    if (text.isBogus())
      return std::nullopt;
    // "in", the count and its unit, and nothing after them: most texts are
    // told apart by their first letter.
    if (!date_reading::mayStartCount(text))
      return std::nullopt;
    date_reading::Tokenizer tokenizer(text);
    std::vector<Token> tokens;
    bool atEnd = false;
    date_reading::readTokens(tokenizer, tokens, 4, atEnd);
    const auto r = date_reading::countAt(tokens, 0);
    if (!r || r->next != tokens.size())
      return std::nullopt;
    return date_reading::countOfTime(text, tokens, *r);
  } catch (...) {
    // An allocation failure means no count.
  }
  return std::nullopt;
}

std::optional<CountOfTime> findCountOfTime(const icu::UnicodeString& text) {
  using date_reading::Token;
  using date_reading::TokenKind;
  try {
    if (text.isBogus() || !date_reading::mayHoldCountAfterIn(text))
      return std::nullopt;
    date_reading::Tokenizer tokenizer(text);
    constexpr size_t kWindow = 64;
    std::vector<Token> tokens;
    tokens.reserve(kWindow + 4);
    bool atEnd = false;
    size_t i = 0;
    for (;;) {
      // "in" at i, its count, its unit and the token after them.
      date_reading::readTokens(tokenizer, tokens, i + 4, atEnd);
      if (i >= tokens.size())
        return std::nullopt;
      const bool afterDigit = i > 0 && !tokens[i].gap && tokens[i - 1].kind == TokenKind::number;
      if (const auto r = afterDigit ? std::nullopt : date_reading::countAt(tokens, i);
          r && r->saidIn) {
        const size_t next = r->next;
        if (next >= tokens.size() || tokens[next].gap || tokens[next].kind != TokenKind::number)
          return date_reading::countOfTime(text, tokens, *r);
      }
      ++i;
      // Keep only the token before i, for a long text.
      if (i > kWindow) {
        tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(i - 1));
        i = 1;
      }
    }
  } catch (...) {
    // An allocation failure means no count.
  }
  return std::nullopt;
}

std::optional<DetectedDate> detectFirstDate(std::string_view text, Date now,
                                            const Calendar& calendar) {
  return detectFirstDateUnicode(text::toUnicode(text), now, calendar);
}

std::optional<DetectedDate> detectFirstDateUnicode(const icu::UnicodeString& text, Date now,
                                                   const Calendar& calendar) {
  // The reader looks at most this many tokens past the one a phrase starts
  // at (the longest phrase, "on the 14th of March, 2027 at 10:30 a.m. - 11:30
  // a.m.", spans about thirty), and one or two before it.
  constexpr size_t kLookahead = 64;
  constexpr size_t kBehind = 2;
  constexpr size_t kWindow = 1024;
  // A day and a clock time are joined when the later one starts within this
  // many tokens after the end of the first (about thirty words): a message's
  // reach, not a long text's.
  constexpr size_t kJoinReach = 64;
  using date_reading::PhraseReading;
  using date_reading::Reader;
  using date_reading::Token;
  using date_reading::Tokenizer;
  try {
    if (text.isBogus())
      return std::nullopt;
    Tokenizer tokenizer(text);
    std::vector<Token> tokens;
    tokens.reserve(std::min<size_t>(kWindow, static_cast<size_t>(text.length()) + 1));
    bool atEnd = false;
    auto fill = [&] { date_reading::readTokens(tokenizer, tokens, kWindow, atEnd); };
    fill();
    Reader reader(tokens, atEnd, now, calendar);
    // The first bare phrase, for a text that holds no firm one.
    std::optional<DetectedDate> standIn;
    // The first firm phrase, and every later one that brought what it
    // lacked: the date.
    std::optional<PhraseReading> first;
    size_t dropped = 0;  // the tokens the window has moved past
    size_t reach = 0;    // no phrase that joins the first starts at this token or later
    size_t i = 0;
    while (i < tokens.size()) {
      if (!atEnd && i + kLookahead >= tokens.size()) {
        // Slide the window: keep the tokens a reading may look back at.
        const size_t drop = i - kBehind;
        tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(drop));
        i -= drop;
        dropped += drop;
        fill();
        continue;
      }
      if (first && dropped + i >= reach)
        break;
      if (!reader.canStart(i)) {
        ++i;
        continue;
      }
      // A date with its day and its clock time can only be joined by a part
      // of the day said with "in the" or "at": other words are passed over
      // without a reading.
      if (first && Reader::lacksOnlyPart(*first) && !reader.markedPartAt(i)) {
        ++i;
        continue;
      }
      std::optional<PhraseReading> r = reader.at(i);
      if (!r) {
        ++i;
        continue;
      }
      if (!r->firm) {
        standIn = std::move(r->date);
        reader.wantStandIn(false);
        ++i;
        continue;
      }
      if (!first) {
        first = std::move(r);
        first->date.pieces.add(first->date.range);
        if (Reader::whole(*first))
          break;
        reader.wantStandIn(false);
        i = first->next;
        reach = dropped + i + kJoinReach;
        continue;
      }
      // A phrase that brings a second day, time or part of the day stays
      // words of the text, all of it.
      const size_t next = r->next;
      if (reader.join(*first, *r) && Reader::whole(*first))
        break;
      i = next;
    }
    if (first)
      return std::move(first->date);
    if (standIn)
      standIn->pieces.add(standIn->range);
    return standIn;
  } catch (...) {
    // Detection is best effort: an allocation failure means no date.
  }
  return std::nullopt;
}

}  // namespace pavisk
