#include "platform/speech/spoken_numbers.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace pavisk {

namespace {

// One word of the transcript: where it stands and its ASCII lower case.
struct SpokenWord {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string lower;
};

bool isTranscriptSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

std::vector<SpokenWord> spokenWords(std::string_view text) {
  std::vector<SpokenWord> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (isTranscriptSpace(text[i])) {
      ++i;
      continue;
    }
    SpokenWord w;
    w.begin = i;
    while (i < text.size() && !isTranscriptSpace(text[i])) {
      const char c = text[i];
      w.lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      ++i;
    }
    w.end = i;
    words.push_back(std::move(w));
  }
  return words;
}

// The position of `w` in `names` plus `first`, or -1.
template <std::size_t N>
int spokenValue(std::string_view w, const std::array<std::string_view, N>& names, int first,
                int step = 1) {
  const auto found = std::find(names.begin(), names.end(), w);
  if (found == names.end())
    return -1;
  return first + step * static_cast<int>(found - names.begin());
}

constexpr std::array<std::string_view, 10> kSpokenUnits = {
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
constexpr std::array<std::string_view, 10> kSpokenTeens = {
    "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
    "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::array<std::string_view, 8> kSpokenTens = {"twenty", "thirty",  "forty",  "fifty",
                                                         "sixty",  "seventy", "eighty", "ninety"};
constexpr std::array<std::string_view, 19> kSpokenOrdinals = {
    "first",      "second",     "third",       "fourth",     "fifth",
    "sixth",      "seventh",    "eighth",      "ninth",      "tenth",
    "eleventh",   "twelfth",    "thirteenth",  "fourteenth", "fifteenth",
    "sixteenth",  "seventeenth", "eighteenth", "nineteenth"};
constexpr std::array<std::string_view, 8> kSpokenTensOrdinals = {
    "twentieth", "thirtieth", "fortieth", "fiftieth", "sixtieth", "seventieth", "eightieth",
    "ninetieth"};
constexpr std::array<std::string_view, 12> kSpokenMonths = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<std::string_view, 7> kSpokenWeekdays = {
    "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

int spokenUnit(std::string_view w) {
  return spokenValue(w, kSpokenUnits, 0);
}
int spokenTeen(std::string_view w) {
  return spokenValue(w, kSpokenTeens, 10);
}
int spokenTens(std::string_view w) {
  return spokenValue(w, kSpokenTens, 20, 10);
}
int spokenOrdinal(std::string_view w) {
  const int v = spokenValue(w, kSpokenOrdinals, 1);
  return v > 0 ? v : spokenValue(w, kSpokenTensOrdinals, 20, 10);
}

// "1st", "2nd", "3rd", "4th", "11th", "21st".
std::string ordinalInDigits(int n) {
  const char* suffix = "th";
  if (n % 100 < 11 || n % 100 > 13) {
    if (n % 10 == 1)
      suffix = "st";
    if (n % 10 == 2)
      suffix = "nd";
    if (n % 10 == 3)
      suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

std::string spokenTwoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// A number read from words.
struct SpokenNumber {
  std::size_t next = 0;  // the word after it
  int value = 0;
  bool ordinal = false;   // "first", "twenty first"
  bool compound = false;  // more than one number word ("twenty five", "one hundred")
};

// What a run of words becomes.
struct SpokenRewrite {
  std::size_t next = 0;  // the word after the run
  std::string text;
};

class SpokenNumberReader {
 public:
  explicit SpokenNumberReader(std::string_view text) : text_(text), words_(spokenWords(text)) {}

  std::string digits() const {
    std::string out;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < words_.size()) {
      const std::optional<SpokenRewrite> r = rewriteAt(i);
      if (!r) {
        ++i;
        continue;
      }
      out.append(text_.substr(copied, words_[i].begin - copied));
      out += r->text;
      copied = words_[r->next - 1].end;
      i = r->next;
    }
    out.append(text_.substr(copied));
    return out;
  }

 private:
  std::optional<SpokenRewrite> rewriteAt(std::size_t i) const {
    if (auto r = twelveNoon(i))
      return r;
    if (auto r = pastOrTo(i))
      return r;
    if (auto r = clockTime(i))
      return r;
    if (auto r = duration(i))
      return r;
    if (auto r = monthDay(i))
      return r;
    if (auto r = dayOfMonth(i))
      return r;
    return plainNumber(i);
  }

  // --- words ------------------------------------------------------------
  std::string_view word(std::size_t i) const {
    return i < words_.size() ? std::string_view(words_[i].lower) : std::string_view();
  }
  bool is(std::size_t i, std::string_view w) const { return i < words_.size() && word(i) == w; }
  bool isAny(std::size_t i, std::initializer_list<std::string_view> ws) const {
    return i < words_.size() && std::find(ws.begin(), ws.end(), word(i)) != ws.end();
  }
  bool atEnd(std::size_t i) const { return i >= words_.size(); }
  std::string heard(std::size_t i) const {
    return std::string(text_.substr(words_[i].begin, words_[i].end - words_[i].begin));
  }
  // The word before word i ("" at the start).
  std::string_view before(std::size_t i) const { return i == 0 ? std::string_view() : word(i - 1); }
  bool isWeekday(std::size_t i) const {
    return i < words_.size() &&
           std::find(kSpokenWeekdays.begin(), kSpokenWeekdays.end(), word(i)) !=
               kSpokenWeekdays.end();
  }
  bool isDayWord(std::size_t i) const {
    return isWeekday(i) || isAny(i, {"today", "tonight", "tomorrow"});
  }
  int month(std::size_t i) const {
    const int m = spokenValue(word(i), kSpokenMonths, 1);
    return m > 0 ? m : 0;
  }
  // A word that is part of a cardinal number.
  bool isCardinalWord(std::size_t i) const {
    if (atEnd(i))
      return false;
    const std::string_view w = word(i);
    if (spokenUnit(w) >= 0 || spokenTeen(w) >= 0 || spokenTens(w) >= 0 || w == "hundred" ||
        w == "thousand")
      return true;
    const auto dash = w.find('-');
    return dash != std::string_view::npos && spokenTens(w.substr(0, dash)) >= 0;
  }

  // --- numbers ----------------------------------------------------------
  // A number below one hundred, cardinal or ordinal: "seven", "twenty five",
  // "twenty-five", "twenty first", "thirtieth".
  std::optional<SpokenNumber> below100(std::size_t i) const {
    if (atEnd(i))
      return std::nullopt;
    const std::string_view w = word(i);
    if (const auto dash = w.find('-'); dash != std::string_view::npos) {
      const int tens = spokenTens(w.substr(0, dash));
      const std::string_view rest = w.substr(dash + 1);
      if (tens < 0)
        return std::nullopt;
      if (const int u = spokenUnit(rest); u >= 1)
        return SpokenNumber{i + 1, tens + u, false, true};
      if (const int o = spokenOrdinal(rest); o >= 1 && o <= 9)
        return SpokenNumber{i + 1, tens + o, true, true};
      return std::nullopt;
    }
    if (const int tens = spokenTens(w); tens >= 0) {
      if (const int u = spokenUnit(word(i + 1)); u >= 1)
        return SpokenNumber{i + 2, tens + u, false, true};
      if (const int o = spokenOrdinal(word(i + 1)); o >= 1 && o <= 9)
        return SpokenNumber{i + 2, tens + o, true, true};
      return SpokenNumber{i + 1, tens, false, false};
    }
    if (const int v = spokenTeen(w); v >= 0)
      return SpokenNumber{i + 1, v, false, false};
    if (const int v = spokenUnit(w); v >= 0)
      return SpokenNumber{i + 1, v, false, false};
    if (const int v = spokenOrdinal(w); v >= 0)
      return SpokenNumber{i + 1, v, true, false};
    return std::nullopt;
  }

  // A cardinal number below a million: "twelve", "one hundred and five",
  // "two thousand twenty seven".
  std::optional<SpokenNumber> cardinal(std::size_t i) const {
    const std::optional<SpokenNumber> first = below100(i);
    if (!first || first->ordinal)
      return std::nullopt;
    SpokenNumber n = *first;
    // The rest after "hundred" or "thousand": "and five", "five".
    auto addRest = [this, &n](std::size_t k) {
      const std::size_t from = is(k, "and") ? k + 1 : k;
      if (const auto r = below100(from); r && !r->ordinal && r->value >= 1) {
        n.value += r->value;
        n.next = r->next;
      }
    };
    if (is(n.next, "hundred") && n.value >= 1) {
      n.value *= 100;
      ++n.next;
      n.compound = true;
      addRest(n.next);
    }
    if (is(n.next, "thousand") && n.value >= 1 && n.value <= 999) {
      n.value *= 1000;
      ++n.next;
      n.compound = true;
      if (const auto h = below100(n.next);
          h && !h->ordinal && h->value >= 1 && h->value <= 9 && is(h->next, "hundred")) {
        n.value += h->value * 100;
        n.next = h->next + 1;
      }
      addRest(n.next);
    }
    return n;
  }

  // An hour from `low` to `high`, said as one number.
  std::optional<SpokenNumber> hour(std::size_t i, int low, int high) const {
    const auto h = below100(i);
    if (!h || h->ordinal || h->value < low || h->value > high)
      return std::nullopt;
    return h;
  }

  // The minutes after an hour: "oh five", "fifteen", "forty five".
  std::optional<std::pair<std::size_t, int>> minutesAt(std::size_t i) const {
    if (isAny(i, {"oh", "o"})) {
      if (const int u = spokenUnit(word(i + 1)); u >= 1)
        return std::make_pair(i + 2, u);
      return std::nullopt;
    }
    if (const auto m = below100(i); m && !m->ordinal && m->value >= 10 && m->value <= 59)
      return std::make_pair(m->next, m->value);
    return std::nullopt;
  }

  // The half of the day after an hour from 1 to 12: "am", "p.m." as heard,
  // or "in the morning", "in the evening", "at night" as "am" or "pm" where
  // they fit the hour.
  std::optional<SpokenRewrite> meridiemAt(std::size_t i, int h) const {
    if (isAny(i, {"am", "pm", "a.m.", "p.m."}))
      return SpokenRewrite{i + 1, heard(i)};
    if (is(i, "in") && is(i + 1, "the")) {
      if (is(i + 2, "morning") && h <= 11)
        return SpokenRewrite{i + 3, "am"};
      if (is(i + 2, "afternoon") && (h == 12 || h <= 6))
        return SpokenRewrite{i + 3, "pm"};
      if (is(i + 2, "evening") && h >= 4 && h <= 11)
        return SpokenRewrite{i + 3, "pm"};
    }
    if (is(i, "at") && is(i + 1, "night")) {
      if (h >= 6 && h <= 11)
        return SpokenRewrite{i + 2, "pm"};
      if (h == 12 || h <= 4)
        return SpokenRewrite{i + 2, "am"};
    }
    return std::nullopt;
  }

  // --- times ------------------------------------------------------------
  // "twelve noon" is noon, "twelve midnight" midnight.
  std::optional<SpokenRewrite> twelveNoon(std::size_t i) const {
    if (is(i, "twelve") && isAny(i + 1, {"noon", "midnight"}))
      return SpokenRewrite{i + 2, heard(i + 1)};
    return std::nullopt;
  }

  // "half past three", "a quarter to five", "ten past six", "twenty
  // minutes to nine", "at ten to five", each perhaps with "o'clock" and the
  // half of the day.
  std::optional<SpokenRewrite> pastOrTo(std::size_t i) const {
    std::size_t k = i;
    if (is(k, "a") && is(k + 1, "quarter"))
      ++k;
    int minutes = 0;
    bool back = false;
    if (is(k, "half") && isAny(k + 1, {"past", "after"})) {
      minutes = 30;
      k += 2;
    } else if (is(k, "quarter") && isAny(k + 1, {"past", "after"})) {
      minutes = 15;
      k += 2;
    } else if (is(k, "quarter") && isAny(k + 1, {"to", "till", "before"})) {
      minutes = 15;
      back = true;
      k += 2;
    } else if (k == i) {
      const auto m = cardinal(k);
      if (!m || m->value < 1 || m->value > 59)
        return std::nullopt;
      std::size_t j = m->next;
      const bool unit = isAny(j, {"minute", "minutes"});
      if (unit)
        ++j;
      if (is(j, "past") || (unit && is(j, "after"))) {
        minutes = m->value;
      } else if ((unit && isAny(j, {"to", "till", "before"})) ||
                 (is(j, "to") && m->value < 30 && (before(i) == "at" || before(i) == "@"))) {
        // "twenty minutes to nine"; "at ten to five", where "at" makes it a
        // time and not a count or a range.
        minutes = m->value;
        back = true;
      } else {
        return std::nullopt;
      }
      k = j + 1;
    } else {
      return std::nullopt;
    }
    const auto h = hour(k, 1, 12);
    if (!h)
      return std::nullopt;
    std::size_t next = h->next;
    if (is(next, "o'clock"))
      ++next;
    int shownHour = h->value;
    int shownMinutes = minutes;
    if (back) {
      shownMinutes = 60 - minutes;
      shownHour = h->value == 1 ? 12 : h->value - 1;
    }
    std::string text = std::to_string(shownHour) + ":" + spokenTwoDigits(shownMinutes);
    if (auto m = meridiemAt(next, h->value)) {
      // A quarter to twelve pm is a quarter before noon.
      std::string half = m->text;
      if (back && h->value == 12) {
        for (char& c : half) {
          if (c == 'a' || c == 'A')
            c = static_cast<char>(c + ('p' - 'a'));
          else if (c == 'p' || c == 'P')
            c = static_cast<char>(c - ('p' - 'a'));
        }
      }
      text += " " + half;
      next = m->next;
    }
    return SpokenRewrite{next, text};
  }

  // An hour with its minutes, "o'clock" or half of the day ("ten am", "five
  // thirty pm", "nine o'clock"), a range ("two to four pm"), an hour and
  // minutes after "at" or a day ("at five thirty", "tomorrow ten fifteen"),
  // a bare hour after "at" where a time ends ("at nine tomorrow").
  std::optional<SpokenRewrite> clockTime(std::size_t i) const {
    const auto h = hour(i, 0, 23);
    if (!h)
      return std::nullopt;
    const bool twelveHour = h->value >= 1 && h->value <= 12;
    std::size_t j = h->next;
    bool oclock = false;
    std::optional<std::pair<std::size_t, int>> minutes;
    if (is(j, "o'clock")) {
      oclock = true;
      ++j;
    } else if ((minutes = minutesAt(j))) {
      j = minutes->first;
    }
    std::optional<SpokenRewrite> half = twelveHour ? meridiemAt(j, h->value) : std::nullopt;
    const std::string_view prior = before(i);
    const bool timeWordBefore =
        i > 0 && (isDayWord(i - 1) || prior == "at" || prior == "@" || prior == "by" ||
                  prior == "from" || prior == "until" || prior == "till" || prior == "around" ||
                  prior == "about" || prior == "before" || prior == "after" || prior == "between");
    // "which one am I": "one" before the verb "am" is a time only after a
    // word that leads to one.
    if (half && !minutes && !oclock && word(i) == "one" && word(j) == "am" && !timeWordBefore &&
        prior != "to" && prior != "and" && prior != "till" && prior != "until")
      half.reset();
    std::string first = std::to_string(h->value);
    if (oclock)
      first += ":00";
    else if (minutes)
      first += ":" + spokenTwoDigits(minutes->second);
    const std::size_t end = half ? half->next : j;
    if (twelveHour) {
      if (auto r = rangeAfter(end, half.has_value(), prior)) {
        r->text = first + (half ? " " + half->text : "") + r->text;
        return r;
      }
    }
    if (half)
      return SpokenRewrite{end, first + " " + half->text};
    if (oclock)
      return SpokenRewrite{end, first};
    if (minutes && (timeWordBefore || isDayWord(j)))
      return SpokenRewrite{j, first};
    if (!minutes && twelveHour && (prior == "at" || prior == "@") && i > 0 &&
        bareHourEndsHere(j, word(i) == "one"))
      return SpokenRewrite{j, first};
    return std::nullopt;
  }

  // The second end of a range that starts before word i ("to four pm"), its
  // text from the joining word on; only when one end has its half of the day
  // or "from" leads the range ("from ten to twelve").
  std::optional<SpokenRewrite> rangeAfter(std::size_t i, bool firstHasHalf,
                                          std::string_view beforeFirst) const {
    const bool joined = isAny(i, {"to", "till", "until", "through"}) ||
                        (is(i, "and") && beforeFirst == "between");
    if (!joined)
      return std::nullopt;
    const auto h = hour(i + 1, 1, 12);
    if (!h)
      return std::nullopt;
    std::size_t j = h->next;
    std::string second = std::to_string(h->value);
    if (is(j, "o'clock")) {
      second += ":00";
      ++j;
    } else if (const auto m = minutesAt(j)) {
      second += ":" + spokenTwoDigits(m->second);
      j = m->first;
    }
    const auto half = meridiemAt(j, h->value);
    if (!firstHasHalf && !half && beforeFirst != "from")
      return std::nullopt;
    if (half) {
      second += " " + half->text;
      j = half->next;
    }
    return SpokenRewrite{j, " " + heard(i) + " " + second};
  }

  // Whether a bare hour after "at" ends a time here: at the end, before a
  // day or a word that goes with a time; "one" only before a day or the end
  // ("at one point", "at one with").
  bool bareHourEndsHere(std::size_t j, bool one) const {
    if (atEnd(j) || isDayWord(j) || isAny(j, {"on", "this", "next", "every", "sharp"}))
      return true;
    return !one && isAny(j, {"with", "for", "please", "then"});
  }

  // --- durations --------------------------------------------------------
  // A count of minutes, hours, days, weeks, months or years: "in ten
  // minutes", "for two weeks". "one" only after a word that asks for a
  // length ("in one hour", not "one day I will").
  std::optional<SpokenRewrite> duration(std::size_t i) const {
    const auto c = cardinal(i);
    if (!c)
      return std::nullopt;
    if (!isAny(c->next, {"minute", "minutes", "min", "mins", "hour", "hours", "hr", "hrs", "day",
                         "days", "week", "weeks", "month", "months", "year", "years", "second",
                         "seconds"}))
      return std::nullopt;
    if (c->value == 1 && !c->compound &&
        (i == 0 || !isAny(i - 1, {"in", "for", "every", "within", "after", "about", "around"})))
      return std::nullopt;
    return SpokenRewrite{c->next, std::to_string(c->value)};
  }

  // --- dates ------------------------------------------------------------
  // A month and its day, perhaps with a year: "march third" → "march 3rd",
  // "june twenty one twenty twenty seven" → "june 21 2027". A cardinal day
  // only where a date ends, and never after "may" ("may one day").
  std::optional<SpokenRewrite> monthDay(std::size_t i) const {
    if (month(i) == 0)
      return std::nullopt;
    const auto d = below100(i + 1);
    if (!d || d->value < 1 || d->value > 31)
      return std::nullopt;
    const auto year = yearAt(d->next);
    if (!d->ordinal) {
      if (word(i) == "may")
        return std::nullopt;
      if (!year && !atEnd(d->next) &&
          !isAny(d->next, {"at", "from", "by", "until", "till", "this", "next"}))
        return std::nullopt;
    }
    std::string text =
        heard(i) + " " + (d->ordinal ? ordinalInDigits(d->value) : std::to_string(d->value));
    std::size_t next = d->next;
    if (year) {
      text += " " + std::to_string(year->second);
      next = year->first;
    }
    return SpokenRewrite{next, text};
  }

  // A year: "twenty twenty seven", "nineteen ninety", "twenty oh five",
  // "two thousand twenty seven".
  std::optional<std::pair<std::size_t, int>> yearAt(std::size_t i) const {
    if (const auto c = cardinal(i); c && c->compound && c->value >= 1900 && c->value <= 2199)
      return std::make_pair(c->next, c->value);
    const auto century = below100(i);
    if (!century || century->ordinal || century->compound || century->value < 19 ||
        century->value > 21)
      return std::nullopt;
    const std::size_t j = century->next;
    if (isAny(j, {"oh", "o"})) {
      if (const int u = spokenUnit(word(j + 1)); u >= 1)
        return std::make_pair(j + 2, century->value * 100 + u);
      return std::nullopt;
    }
    if (const auto rest = below100(j); rest && !rest->ordinal && rest->value >= 10)
      return std::make_pair(rest->next, century->value * 100 + rest->value);
    return std::nullopt;
  }

  // An ordinal day of the month: before "of" and a month or a month ("the
  // third of may", "third march"), or after "the" where a date goes ("on the
  // twenty first", "friday the thirteenth", "by the fifth at noon"), not
  // where it counts something ("the first floor", "a second opinion").
  std::optional<SpokenRewrite> dayOfMonth(std::size_t i) const {
    const auto d = below100(i);
    if (!d || !d->ordinal || d->value < 1 || d->value > 31)
      return std::nullopt;
    const std::size_t j = d->next;
    const SpokenRewrite day{j, ordinalInDigits(d->value)};
    if ((is(j, "of") && month(j + 1) != 0) || month(j) != 0)
      return day;
    if (i == 0 || !is(i - 1, "the"))
      return std::nullopt;
    const bool afterWeekday = i >= 2 && isWeekday(i - 2);
    const bool led = i == 1 || afterWeekday ||
                     isAny(i - 2, {"on", "by", "until", "till", "before", "after", "from", "due"});
    const bool ends = atEnd(j) || isDayWord(j) ||
                      isAny(j, {"at", "from", "by", "before", "after", "until", "till"}) ||
                      (is(j, "of") && isAny(j + 1, {"this", "next"}) && is(j + 2, "month"));
    if (led && (ends || afterWeekday))
      return day;
    return std::nullopt;
  }

  // --- other numbers ----------------------------------------------------
  // A number of ten or more, or of several words ("twelve", "twenty five",
  // "one hundred"), standing alone: numbers under ten stay words, and number
  // words that run on into other number words are left as heard.
  std::optional<SpokenRewrite> plainNumber(std::size_t i) const {
    const auto c = cardinal(i);
    if (!c || (c->value < 10 && !c->compound))
      return std::nullopt;
    if ((i > 0 && isCardinalWord(i - 1)) || isCardinalWord(c->next))
      return std::nullopt;
    return SpokenRewrite{c->next, std::to_string(c->value)};
  }

  std::string_view text_;
  std::vector<SpokenWord> words_;
};

}  // namespace

std::string spokenNumbersInDigits(std::string_view transcript) {
  return SpokenNumberReader(transcript).digits();
}

}  // namespace pavisk
