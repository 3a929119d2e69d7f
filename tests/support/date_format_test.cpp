/*
 * Checks the date formatting and parsing functions against literal texts and, in the last test,
 * against ICU itself. Explicit patterns go straight to formatDate, while skeletons are first
 * turned into a locale's own pattern by localPattern and then written by formatLocal. The calendar
 * passed in supplies the time zone, so one instant gives different texts in different zones. The
 * last test sends many instants through formatDate and compares each text with one from a fresh
 * ICU formatter, so a remembered text that is reused wrongly shows up as a mismatch.
 */
#include "support/date_format.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/dates.hpp"

namespace pavisk {
namespace {

TEST(DateFormatTest, ExplicitEnglishPatternsUsePlainSpaces) {
  const Calendar& ny = testing::newYork();
  const Date d = *ny.date(2026, 12, 11, 15, 0);  // a Friday
  struct Case {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"h:mm a", "3:00 PM"},
      {"h:mm", "3:00"},
      {"EEE", "Fri"},
      {"EEE, MMM d", "Fri, Dec 11"},
      {"EEE MMM d", "Fri Dec 11"},
      {"EEEE, MMMM d", "Friday, December 11"},
      {"EEEE, MMMM d, yyyy, h:mm a", "Friday, December 11, 2026, 3:00 PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The comparison is by bytes, so a no-break or narrow no-break space before PM, as ICU's own
    // locale patterns can have, would fail although it looks the same when printed.
    EXPECT_EQ(formatDate(d, c.pattern, ny), c.expected);
  }
  // Five past midnight checks that "h" counts 12, 1 to 11: hour 0 is written as 12, not 0.
  EXPECT_EQ(formatDate(*ny.date(2026, 12, 11, 0, 5), "h:mm a", ny), "12:05 AM");
}

TEST(DateFormatTest, SkeletonsTakeTheLocalesArrangementWithPlainSpaces) {
  // In a skeleton the order of letters carries no layout: "j" asks for the hour in the locale's
  // preferred cycle, and the locale sets order and punctuation. So "jmm" becomes "h:mm a" in en_US
  // but "HH:mm" in de_DE, and "EEEEMMMd" puts the day before the month in German.
  struct Case {
    const char* skeleton;
    const char* locale;
    const char* pattern;
    const char* text;
  } cases[] = {
      {"jmm", "en_US", "h:mm a", "3:00 PM"},
      {"jmm", "en_GB", "HH:mm", "15:00"},
      {"jmm", "de_DE", "HH:mm", "15:00"},
      {"EEEEMMMd", "en_US", "EEEE, MMM d", "Friday, Dec 11"},
      {"EEEEMMMd", "de_DE", "EEEE, d. MMM", "Freitag, 11. Dez."},
  };
  const Calendar& ny = testing::newYork();
  const Date d = *ny.date(2026, 12, 11, 15, 0);  // a Friday
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.skeleton) + " " + c.locale);
    EXPECT_EQ(localPattern(c.skeleton, c.locale), c.pattern);
    EXPECT_EQ(formatLocal(d, c.skeleton, ny, c.locale), c.text);
  }
  // Asked again (from the kept patterns), the same.
  EXPECT_EQ(localPattern("jmm", "en_US"), "h:mm a");
  // A NaN instant gives empty text here too, even though the pattern for this skeleton and locale
  // has already been found.
  EXPECT_EQ(formatLocal(Date::fromSecondsSince1970(NAN), "jmm", ny, "en_US"), "");
}

TEST(DateFormatTest, TheCalendarsZoneDecidesTheWallTime) {
  // The same instant is midnight in UTC and nine hours later on Tokyo's clock, so a formatter that
  // kept the zone of an earlier call would fail one of the two lines.
  const Date d = Date::fromSecondsSince1970(0);
  EXPECT_EQ(formatDate(d, "yyyy-MM-dd HH:mm", *Calendar::inZone("Asia/Tokyo")), "1970-01-01 09:00");
  EXPECT_EQ(formatDate(d, "yyyy-MM-dd HH:mm", Calendar::utc()), "1970-01-01 00:00");
}

TEST(DateFormatTest, ParsesOnlyTheWholeText) {
  const Calendar utc = Calendar::utc();
  const auto d =
      parseDate("2026-12-11 15:04:05.123", "yyyy-MM-dd HH:mm:ss.SSS", utc, kLocaleEnUSPosix);
  // An ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(d);
  EXPECT_DOUBLE_EQ(d->secondsSince1970(), 1797001445.123);
  // One letter after a complete match makes the whole parse fail; the fields read before it are
  // not returned.
  EXPECT_FALSE(parseDate("2026-12-11 15:04:05.123x", "yyyy-MM-dd HH:mm:ss.SSS", utc));
  EXPECT_FALSE(parseDate("garbage", "yyyy-MM-dd", utc));
  // Out-of-range fields must be refused, not carried over: a lenient parser would take month 13,
  // day 45 of 2026 as 14 February 2027.
  EXPECT_FALSE(parseDate("2026-13-45", "yyyy-MM-dd", utc));
}

TEST(DateFormatTest, NonFiniteInstantsFormatAsNothing) {
  const Calendar utc = Calendar::utc();
  // HUGE_VAL is positive infinity for IEEE doubles, so the loop covers NaN and both infinities.
  for (const double s : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(formatDate(Date::fromSecondsSince1970(s), "h:mm a", utc), "");
  }
}

TEST(DateFormatTest, OtherLocales) {
  const Calendar utc = Calendar::utc();
  EXPECT_EQ(formatDate(Date::fromSecondsSince1970(0), "EEEE", utc, "de_DE"), "Donnerstag");
}

// A clock time as the user's locale writes it, with plain spaces.
TEST(DateFormatTest, ClockTimesFollowTheLocale) {
  const Calendar& ny = testing::newYork();
  const Date evening = *ny.date(2026, 12, 11, 21, 14);
  const struct {
    const char* locale;
    const char* expected;
  } cases[] = {{"en_US", "9:14 PM"}, {"de_DE", "21:14"}, {"en_GB", "21:14"}, {"fr_FR", "21:14"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(formatDate(evening, clockTimePattern(c.locale), ny, c.locale), c.expected);
  }
}

// What ICU writes for the instant, with a formatter of its own.
std::string icuFormatted(Date date, const char* pattern, const Calendar& calendar,
                         const char* locale) {
  // ICU reports errors through this status, which must start as success, since ICU calls return at
  // once when handed a failure. The check below is an EXPECT because GoogleTest's ASSERT macros
  // cannot be used in a function that returns a value.
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), icu::Locale(locale), status);
  EXPECT_TRUE(U_SUCCESS(status));
  // Without this the formatter would use ICU's default zone, and the comparison would depend on
  // the machine's settings.
  format.setTimeZone(calendar.icuTimeZone());
  icu::UnicodeString out;
  // ICU counts time in milliseconds since 1970, hence the factor of 1000.
  format.format(date.secondsSince1970() * 1000.0, out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

// Texts of the same wall-time fields are remembered; every text is still the
// one ICU writes for the instant: across zones and their changes of the
// clocks, in calendars other than the Gregorian, with quoted letters, with
// fields that are not remembered (seconds, zones), and far outside the
// usual years.
TEST(DateFormatTest, RememberedTextsAreThoseOfTheInstant) {
  struct Style {
    const char* pattern;
    const char* locale;
  };
  const Style styles[] = {
      {"h:mm a", "en_US"},
      {"EEE", "en_US"},
      {"EEE, MMM d", "en_US"},
      {"EEE MMM d", "en_US"},
      {"h 'o''clock' a, MMM", "en_US"},
      {"'day' d 'of' MMM", "en_US"},
      {"HH:mm:ss", "en_US"},
      {"h:mm a zzzz", "en_US"},
      {"MMM d y", "he_IL@calendar=hebrew"},
      {"EEE d MMM y", "th_TH"},
      {"c e EEE", "de_DE"},
  };
  // The fixed seed gives the same instants on each run with a given standard library, so a
  // reported failure can be repeated.
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> anywhere(-4.0e9, 8.0e9);  // 1843 to 2223
  std::vector<Date> dates;
  for (int i = 0; i < 300; ++i)
    dates.push_back(Date::fromSecondsSince1970(std::floor(anywhere(random))));
  // The same wall times again, and an hour either side of New York's and
  // Lord Howe's changes of the clocks in 2026.
  for (int i = 0; i < 300; ++i)
    dates.push_back(dates[static_cast<std::size_t>(i)]);
  // Steps of 900 seconds from an hour before to an hour after give nine instants per change, 36 in
  // all. Near a change, one wall time can belong to two instants, which is where texts kept by
  // wall time could go wrong for patterns that write the zone.
  for (const double change : {1772953200.0, 1793512800.0, 1775314800.0, 1791043200.0}) {
    for (double t = change - 3600; t <= change + 3600; t += 900)
      dates.push_back(Date::fromSecondsSince1970(t));
  }
  for (const char* zone : {"America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu"}) {
    const Calendar calendar = *Calendar::inZone(zone);
    for (const Style& style : styles) {
      // Counted anew for each zone and style. The fifth mismatch ends the whole test, so a broken
      // formatter does not print thousands of lines.
      int failures = 0;
      for (const Date date : dates) {
        if (formatDate(date, style.pattern, calendar, style.locale) !=
            icuFormatted(date, style.pattern, calendar, style.locale)) {
          ADD_FAILURE() << zone << " " << style.pattern << " " << style.locale << " "
                        << date.secondsSince1970();
          ++failures;
        }
        ASSERT_LT(failures, 5);
      }
    }
  }
}

}  // namespace
}  // namespace pavisk
