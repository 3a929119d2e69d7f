/*
 * Checks the texts that the activity page shows: the outcome counts, the day groups and their
 * titles, and the one or two lines of a row. The functions under test are handed the current time,
 * time zone and locale where they need them, so fixed dates give fixed answers. Rows are built in
 * memory by row().
 */
#include "ui/presenters/activity_page.hpp"

#include <gtest/gtest.h>

#include "support/dates.hpp"
#include "ui/presenters/alerts_page.hpp"

namespace pavisk::ui {
namespace {

using testing::newYork;
using testing::nyTime;

// An input or result that is left out is std::nullopt, which the row texts treat as missing.
Activity row(std::int64_t id, Date at, Activity::Outcome outcome,
             std::optional<std::string> input = std::nullopt,
             std::optional<std::string> result = std::nullopt) {
  return Activity{id, at, std::move(input), std::move(result), outcome};
}

// Serves as the current time in the tests of day titles and groups.
const Date kThursdayAfternoon = nyTime(2026, 12, 10, 15, 0);  // a Thursday

// The skipped rows come first and the saved ones second, yet the saved chip leads: the order is
// that of the outcomes, not of the rows.
TEST(ActivityPage, ChipsCountOnlyOutcomesThatOccurInFixedOrder) {
  std::vector<Activity> rows;
  for (int i = 0; i < 3; ++i)
    rows.push_back(row(i, kThursdayAfternoon, Activity::Outcome::ignored));
  for (int i = 3; i < 8; ++i)
    rows.push_back(row(i, kThursdayAfternoon, Activity::Outcome::saved));
  auto chips = outcomeChips(rows);
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0].text, "5 saved");
  EXPECT_EQ(chips[1].text, "3 skipped");
  EXPECT_TRUE(outcomeChips({}).empty());
  EXPECT_EQ(outcomeChips({row(1, kThursdayAfternoon, Activity::Outcome::handled)})[0].text,
            "1 answered");
}

TEST(ActivityPage, DayTitles) {
  // Calendar days in the given time zone decide, not elapsed hours: 23:59 on the 9th is about 15
  // hours before the current time and is still Yesterday.
  EXPECT_EQ(dayTitle(nyTime(2026, 12, 10, 0, 5), kThursdayAfternoon, newYork(), "en_US"), "Today");
  EXPECT_EQ(dayTitle(nyTime(2026, 12, 9, 23, 59), kThursdayAfternoon, newYork(), "en_US"),
            "Yesterday");
  // A week back to the day falls on a Thursday too; it gets its date and is not taken for today.
  EXPECT_EQ(dayTitle(nyTime(2026, 12, 3, 9, 0), kThursdayAfternoon, newYork(), "en_US"),
            "Thursday, Dec 3");
}

TEST(ActivityPage, AlternatingDaysFormSeparateGroupsWithTheirOwnKeys) {
  const Date today = nyTime(2026, 12, 10, 9, 0);
  const Date yesterday = nyTime(2026, 12, 9, 9, 0);
  std::vector<Activity> rows = {
      row(8, today, Activity::Outcome::saved), row(7, today, Activity::Outcome::saved),
      row(6, yesterday, Activity::Outcome::saved), row(5, today, Activity::Outcome::saved),
      row(4, yesterday, Activity::Outcome::saved)};
  // Neighbouring rows of the same day are joined and nothing is sorted, so rows 8 and 7 share a
  // group while 6, 5 and 4 get one each.
  auto groups = dayGroups(rows, kThursdayAfternoon, newYork(), "en_US");
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].title, "Today");
  EXPECT_EQ(groups[0].rows.size(), 2u);
  EXPECT_EQ(groups[2].title, "Today");
  EXPECT_EQ(groups[3].title, "Yesterday");
  std::set<std::string> keys;
  for (const auto& g : groups)
    keys.insert(g.key);
  EXPECT_EQ(keys.size(), groups.size()) << "repeated titles must not share an identity";
  // The key comes from the id of the group's first row, which keeps two groups titled Today apart.
  EXPECT_EQ(groups[0].key, "day-8");
}

TEST(ActivityPage, InputLines) {
  // A missing input and an empty one both show nothing. The [image] mark becomes the word Photo,
  // and the text after it is kept.
  const std::pair<std::optional<std::string>, std::optional<std::string>> rows[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"[image]", "Photo"},
      {"[image] receipt for lunch", "Photo receipt for lunch"},
      {"milk tomorrow", "milk tomorrow"},
  };
  for (const auto& [input, shown] : rows)
    EXPECT_EQ(activityInput(row(1, kThursdayAfternoon, Activity::Outcome::saved, input)), shown);
}

TEST(ActivityPage, SummaryDropsSignatureHintAndLaterLines) {
  auto a = row(1, kThursdayAfternoon, Activity::Outcome::saved, "call mom",
               "\U0001F4D3 Quenbo: Added reminder \u201CCall mom\u201D. Reply t if it's a "
               "todo.\nDue tomorrow\nSecond line");
  // The signature at the front goes, then the lines after the first, then the hint that begins
  // with Reply.
  EXPECT_EQ(activitySummary(a), "Added reminder \u201CCall mom\u201D.");
  EXPECT_EQ(activityLines(a), (ActivityLines{"call mom", "Added reminder \u201CCall mom\u201D."}));

  a.result = "\U0001F4D3 Quenbo: call mom";  // equals the input: one line
  EXPECT_EQ(activityLines(a), (ActivityLines{"call mom", std::nullopt}));

  // With neither input nor result, the name of the outcome takes the first line, so the row is not
  // blank.
  a = row(2, kThursdayAfternoon, Activity::Outcome::failed);
  EXPECT_EQ(activityLines(a), (ActivityLines{"Failed", std::nullopt}));
}

TEST(ActivityPage, SkippedMessages) {
  const std::pair<std::optional<std::string>, std::string> labels[] = {
      {std::nullopt, ""},
      {"tapback ignored", "Tapback"},
      {"sticker ignored", "Sticker"},
      {"attachment only", "Attachment with nothing to read"},
      {"\U0001F4D3 Quenbo: other", "\U0001F4D3 Quenbo: other"},
  };
  // A result outside the known ones is passed through unchanged, signature included, unlike in
  // activitySummary.
  for (const auto& [result, label] : labels)
    EXPECT_EQ(ignoredLabel(result), label);
  EXPECT_EQ(activityLines(row(1, kThursdayAfternoon, Activity::Outcome::ignored, std::nullopt,
                              "sticker ignored")),
            (ActivityLines{"Skipped", "Sticker"}));
  // Without a result the label is empty, and the second line is left out instead of being shown
  // blank.
  EXPECT_EQ(activityLines(row(1, kThursdayAfternoon, Activity::Outcome::ignored)),
            (ActivityLines{"Skipped", std::nullopt}));
}

TEST(ActivityPage, RowTime) {
  EXPECT_EQ(activityTime(nyTime(2026, 12, 10, 9, 5), newYork(), "en_US"), "9:05 AM");
}

// The digest's times, the rows' times and the day titles take the locale's
// own arrangement: en_US keeps its texts, a 24-hour locale reads 08:00 and
// 14:05, and a day title puts its parts where the locale does.
TEST(ActivityPage, TimesAndDayTitlesFollowTheLocale) {
  struct LocaleRow {
    const char* locale;
    const char* digest;    // 8:00
    const char* halfPast;  // 7:30, the morning's other choice
    const char* time;      // 14:05
    const char* day;       // Monday the 7th of December
  };
  // The 7th is three days before the current time used here, so the title is a date and not Today
  // or Yesterday.
  const LocaleRow rows[] = {
      {"en_US", "8:00 AM", "7:30 AM", "2:05 PM", "Monday, Dec 7"},
      {"en_GB", "08:00", "07:30", "14:05", "Monday, 7 Dec"},
      {"de_DE", "08:00", "07:30", "14:05", "Montag, 7. Dez."},
      {"fr_FR", "08:00", "07:30", "14:05", "lundi 7 d\u00e9c."},
  };
  for (const LocaleRow& r : rows) {
    SCOPED_TRACE(r.locale);
    // The argument counts minutes from midnight: 480 is 8 × 60, and 450 below is 7 × 60 + 30.
    EXPECT_EQ(timeLabel(480, r.locale), r.digest);
    EXPECT_EQ(timeLabel(450, r.locale), r.halfPast);
    EXPECT_EQ(activityTime(nyTime(2026, 12, 7, 14, 5), newYork(), r.locale), r.time);
    EXPECT_EQ(dayTitle(nyTime(2026, 12, 7, 14, 5), kThursdayAfternoon, newYork(), r.locale), r.day);
  }
}

}  // namespace
}  // namespace pavisk::ui
