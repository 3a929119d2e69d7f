// A count of time as people type it ("in 2h", "10m", "In 5 Minutes", "in 3
// days at 9am"), written every way a message may write it and checked
// against a small model of what it resolves to: as a whole phrase (a snooze
// or a move reads it alone, `duration`; the resolver reads it, `resolve`)
// and inside a message (`findWhere`: where it stands, and the title without
// it). A count of minutes or hours said with "in" counts from now and keeps
// the time; one of days or weeks is a day, which a clock time said right
// after it joins.

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture/date_resolver.hpp"
#include "support/calendar.hpp"
#include "support/dates.hpp"

namespace pavisk {
namespace {

using testing::kWednesday10;
using testing::newYork;
using testing::nyText;

enum class CountUnit { minute, hour, day, week };

struct CountSpelling {
  const char* word;
  CountUnit unit;
};

constexpr std::array<CountSpelling, 18> kCountSpellings = {{
    {"m", CountUnit::minute},
    {"min", CountUnit::minute},
    {"mins", CountUnit::minute},
    {"minute", CountUnit::minute},
    {"minutes", CountUnit::minute},
    {"h", CountUnit::hour},
    {"hr", CountUnit::hour},
    {"hrs", CountUnit::hour},
    {"hour", CountUnit::hour},
    {"hours", CountUnit::hour},
    {"d", CountUnit::day},
    {"day", CountUnit::day},
    {"days", CountUnit::day},
    {"w", CountUnit::week},
    {"wk", CountUnit::week},
    {"wks", CountUnit::week},
    {"week", CountUnit::week},
    {"weeks", CountUnit::week},
}};

// The words around the count in a message: where it stands, and what
// follows it (a closing mark takes the blank before the count with it when
// the count leaves the title).
struct CountPlace {
  const char* before;
  const char* after;
};

constexpr std::array<CountPlace, 8> kCountPlaces = {{
    {"", ""},
    {"", " call mum"},
    {"call mum ", ""},
    {"call mum ", " please"},
    {"water the fern ", ", remind me"},
    {"Ping ", " re: invoice."},
    {"\u2615 caf\u00e9 ", " ok"},
    {"pay rent ", "!"},
}};

// A clock time said right after the count.
struct CountClock {
  const char* words;
  int hour;
};

constexpr std::array<CountClock, 3> kCountClocks = {{{"", -1}, {" at 9am", 9}, {" at 7pm", 19}}};

// The word in one of four cases: lower, upper, capitalised, or each letter
// either way.
std::string countInCase(std::string_view word, int which, std::mt19937& random) {
  std::string out(word);
  for (size_t k = 0; k < out.size(); ++k) {
    const bool upper = which == 1 || (which == 2 && k == 0) || (which == 3 && random() % 2 == 0);
    if (upper && out[k] >= 'a' && out[k] <= 'z')
      out[k] = static_cast<char>(out[k] - 'a' + 'A');
  }
  return out;
}

int32_t countUtf16Length(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .length();
}

bool countClosingMark(char c) {
  return c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?' || c == ')';
}

// One generated form, and what the model says of it.
struct CountForm {
  std::string phrase;  // the count, its unit, "in" when said
  bool saidIn = false;
  CountUnit unit = CountUnit::minute;
  int64_t count = 0;
  CountPlace place;
  CountClock clock;

  std::string message() const {
    return std::string(place.before) + phrase + clock.words + place.after;
  }
  bool isDay() const { return unit == CountUnit::day || unit == CountUnit::week; }
  int64_t days() const { return unit == CountUnit::week ? count * 7 : count; }
};

DateDuration countDurationOf(const CountForm& f) {
  DateDuration d;
  switch (f.unit) {
    case CountUnit::minute:
      d.minute = f.count;
      break;
    case CountUnit::hour:
      d.hour = f.count;
      break;
    case CountUnit::day:
    case CountUnit::week:
      d.day = f.days();
      break;
  }
  return d;
}

// The model: the date the words stand for, read at `now`, and the words it
// was read from.
struct CountExpected {
  std::string start;  // nyText
  bool hasTime = false;
  std::string matched;
};

CountExpected countFromNow(const CountForm& f, Date now, const Calendar& calendar) {
  CountExpected e;
  if (!f.isDay()) {
    const int64_t seconds = f.unit == CountUnit::minute ? 60 : 3600;
    e.start = nyText(now.adding(static_cast<double>(f.count * seconds)));
    e.hasTime = true;
    e.matched = f.phrase;
    return e;
  }
  const Date day = *calendar.adding(now, CalendarUnit::day, f.days());
  if (f.clock.hour < 0) {
    e.start = nyText(calendar.startOfDay(day));
    e.matched = f.phrase;
  } else {
    e.start = nyText(*calendar.settingTime(day, f.clock.hour, 0));
    e.hasTime = true;
    e.matched = f.phrase + f.clock.words;
  }
  return e;
}

// A clock time alone, with no day: today, or tomorrow once it has passed.
CountExpected countClockAlone(const CountForm& f, Date now, const Calendar& calendar) {
  Date at = *calendar.settingTime(now, f.clock.hour, 0);
  if (at < now)
    at = *calendar.adding(at, CalendarUnit::day, 1);
  return {nyText(at), true, std::string(f.clock.words).substr(1)};
}

void expectCountDate(const std::optional<ResolvedDate>& r, const std::optional<CountExpected>& e) {
  ASSERT_EQ(r.has_value(), e.has_value()) << (r ? r->matchedText : "(none)");
  if (!e)
    return;
  EXPECT_EQ(nyText(r->start), e->start);
  EXPECT_EQ(r->end, std::nullopt);
  EXPECT_EQ(r->hasTime, e->hasTime);
  EXPECT_EQ(r->matchedText, e->matched);
}

CountForm generatedCountForm(std::mt19937& random) {
  CountForm f;
  const CountSpelling& s = kCountSpellings[random() % kCountSpellings.size()];
  f.unit = s.unit;
  f.count = random() % 8 == 0 ? static_cast<int64_t>(random() % 1000) : random() % 61;
  f.saidIn = random() % 4 != 0;
  const int letterCase = static_cast<int>(random() % 4);
  static constexpr std::array<const char*, 5> kSpaces = {"", " ", " ", "  ", "\t"};
  const std::string unit = countInCase(s.word, letterCase, random);
  const std::string count = std::to_string(f.count) + kSpaces[random() % kSpaces.size()] + unit;
  f.phrase =
      f.saidIn ? countInCase("in", static_cast<int>(random() % 4), random) + " " + count : count;
  f.place = kCountPlaces[random() % kCountPlaces.size()];
  f.clock = kCountClocks[random() % 3 == 0 ? 1 + random() % 2 : 0];
  return f;
}

// Every form, as a whole phrase and inside a message, against the model.
TEST(CountOfTimeForms, EveryWritingReadsAsTheModelSays) {
  const Calendar& calendar = newYork();
  const Date now = kWednesday10;
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    std::mt19937 random(seed);
    const CountForm f = generatedCountForm(random);
    const std::string message = f.message();
    SCOPED_TRACE("seed " + std::to_string(seed) + ": \"" + message + "\"");

    // The phrase alone, as a snooze or a move reads it: with or without
    // "in", blanks around it aside.
    EXPECT_EQ(DateResolver::duration(f.phrase), countDurationOf(f));
    EXPECT_EQ(DateResolver::duration(" \t" + f.phrase + "  "), countDurationOf(f));
    EXPECT_EQ(DateResolver::duration(f.phrase + " please"), std::nullopt);
    EXPECT_EQ(DateResolver::duration("soon " + f.phrase), std::nullopt);

    // The phrase alone, as the resolver reads it: said with "in", a count
    // from now; without it, no date.
    expectCountDate(DateResolver::resolve(f.phrase, now, calendar),
                    f.saidIn ? std::optional<CountExpected>(countFromNow(
                                   CountForm{f.phrase, true, f.unit, f.count, {"", ""}, {"", -1}},
                                   now, calendar))
                             : std::nullopt);

    // Inside a message: said with "in", the count from now (a clock time
    // after a count of days joins it); without it, only the clock time.
    std::optional<CountExpected> expected;
    if (f.saidIn)
      expected = countFromNow(f, now, calendar);
    else if (f.clock.hour >= 0)
      expected = countClockAlone(f, now, calendar);
    const auto found = DateResolver::findWhere(message, now, calendar);
    expectCountDate(found ? std::optional<ResolvedDate>(found->date) : std::nullopt, expected);
    expectCountDate(DateResolver::find(message, now, calendar), expected);
    if (!found || !expected)
      continue;

    // Where the words stand, and the title without them: the text before
    // them, their words, and the text after them.
    std::string lead = f.place.before;
    std::string tail = f.place.after;
    if (!f.saidIn)
      lead += f.phrase + " ";
    else if (!f.isDay())
      tail = f.clock.words + tail;
    const Utf16Range range{countUtf16Length(lead), countUtf16Length(expected->matched)};
    EXPECT_EQ(found->range, range);
    ASSERT_EQ(found->pieces.size(), 1u);
    EXPECT_EQ(found->pieces.front(), range);
    if (!tail.empty() && countClosingMark(tail.front())) {
      while (!lead.empty() && lead.back() == ' ')
        lead.pop_back();
    }
    EXPECT_EQ(DateResolver::withoutDate(message, *found), lead + tail);
  }
}

// The white space between "in" and its count may be any: a no-break space,
// a tab or a line break reads as a space does, in a message and alone, for
// minutes and hours as for days (the duration of a snooze always read it so,
// and the days of a date too).
TEST(CountOfTimeForms, AnyWhiteSpaceAfterInReadsAsASpace) {
  const Calendar& calendar = newYork();
  const Date now = kWednesday10;
  struct Case {
    const char* message;
    const char* phrase;  // where it stands: after "call mum "
    CountExpected expected;
    const char* title;
  };
  const Case cases[] = {
      {"call mum in\u00A02h", "in\u00A02h", {"2025-03-12 12:00", true, "in\u00A02h"}, "call mum "},
      {"call mum in\t20 min please",
       "in\t20 min",
       {"2025-03-12 10:20", true, "in\t20 min"},
       "call mum  please"},
      {"call mum in\n2 hrs, ok",
       "in\n2 hrs",
       {"2025-03-12 12:00", true, "in\n2 hrs"},
       "call mum, ok"},
      {"call mum in\u00A03 days",
       "in\u00A03 days",
       {"2025-03-15 00:00", false, "in\u00A03 days"},
       "call mum "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto found = DateResolver::findWhere(c.message, now, calendar);
    expectCountDate(found ? std::optional<ResolvedDate>(found->date) : std::nullopt, c.expected);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->range, (Utf16Range{9, countUtf16Length(c.phrase)}));
    EXPECT_EQ(DateResolver::withoutDate(std::string_view(c.message), *found), c.title);
    expectCountDate(DateResolver::resolve(c.phrase, now, calendar), c.expected);
  }
}

}  // namespace
}  // namespace pavisk
