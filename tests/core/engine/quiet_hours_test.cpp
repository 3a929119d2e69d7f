#include "core/engine/quiet_hours.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dates.hpp"

namespace pavisk {
namespace {

using std::nullopt;

TEST(QuietHoursTest, ParsesRanges) {
  struct Case {
    std::string text;
    std::optional<QuietHours> expected;
  };
  const std::vector<Case> cases = {
      {"23-7", QuietHours{23, 7}},
      {"9 - 17", QuietHours{9, 17}},
      {"\t9\u00A0-\u2003 17 ", QuietHours{9, 17}},
      {"22-24", QuietHours{22, 0}},
      {"0-24", QuietHours{0, 0}},
      {"22-0", QuietHours{22, 0}},
      {"0-23", QuietHours{0, 23}},
      {"09-07", QuietHours{9, 7}},
      // Pieces that are no number are left out before counting; empty pieces too.
      {"x-23-7", QuietHours{23, 7}},
      {"-23-7", QuietHours{23, 7}},
      {"23--7", QuietHours{23, 7}},
      {"23-7-", QuietHours{23, 7}},
      {"+8-+18", QuietHours{8, 18}},
      // Not ranges.
      {"7-7", nullopt},
      {"0-0", nullopt},
      {"24-6", nullopt},
      {"5-25", nullopt},
      {"5", nullopt},
      {"1-2-3", nullopt},
      {"", nullopt},
      {"-", nullopt},
      {"9am-5pm", nullopt},
      {"23\n-7", nullopt},  // line breaks are not trimmed
      {"++8-18", nullopt},
      {"8.0-18", nullopt},
      {"\uFF18-18", nullopt},  // full-width digit
      {"99999999999999999999-7", nullopt},
      {"23-99999999999999999999", nullopt},
      {"9223372036854775807-7", nullopt},
      {"\xff-7", nullopt},
      {"\xff"
       "23-7",
       nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuietHours::parse(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(QuietHoursTest, BadInputNeverThrows) {
  EXPECT_EQ(QuietHours::parse(std::string(100 * 1024, '-')), nullopt);
  std::string many;
  for (int i = 0; i < 20000; ++i)
    many += "1-";
  EXPECT_EQ(QuietHours::parse(many), nullopt);
  EXPECT_EQ(QuietHours::parse(std::string(100 * 1024, '7')), nullopt);
  EXPECT_EQ(QuietHours::parse("\U0001F319-\U0001F31E"), nullopt);
}

class QuietHoursContainsTest : public ::testing::Test {
 protected:
  const Calendar& calendar = testing::newYork();

  // The quiet hours of a day: the hours h whose h:mm is quiet.
  std::vector<int> quietHours(const QuietHours& q, int minute) const {
    std::vector<int> out;
    for (int h = 0; h < 24; ++h) {
      if (q.contains(*calendar.date(2025, 3, 12, h, minute), calendar))
        out.push_back(h);
    }
    return out;
  }
};

TEST_F(QuietHoursContainsTest, OverMidnight) {
  const auto q = *QuietHours::parse("23-7");
  EXPECT_EQ(quietHours(q, 0), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 23}));
  EXPECT_EQ(quietHours(q, 59), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 23}));
  EXPECT_FALSE(q.contains(*calendar.date(2025, 3, 12, 22, 59), calendar));
  EXPECT_TRUE(q.contains(*calendar.date(2025, 3, 12, 6, 59, 59), calendar));
  EXPECT_FALSE(q.contains(*calendar.date(2025, 3, 12, 7, 0), calendar));
}

TEST_F(QuietHoursContainsTest, WithinOneDay) {
  const auto q = *QuietHours::parse("9 - 17");
  EXPECT_EQ(quietHours(q, 30), (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST_F(QuietHoursContainsTest, UntilMidnightAndAllDay) {
  EXPECT_EQ(quietHours(*QuietHours::parse("22-24"), 0), (std::vector<int>{22, 23}));
  std::vector<int> everyHour;
  for (int h = 0; h < 24; ++h)
    everyHour.push_back(h);
  EXPECT_EQ(quietHours(*QuietHours::parse("0-24"), 0), everyHour);
}

TEST_F(QuietHoursContainsTest, UsesTheCalendarsHour) {
  const auto q = *QuietHours::parse("23-7");
  // 03:00 UTC is 23:00 the evening before in New York (EDT).
  const Date instant = *Calendar::utc().date(2025, 6, 2, 3, 0);
  EXPECT_TRUE(q.contains(instant, calendar));
  EXPECT_FALSE(q.contains(instant, *Calendar::inZone("Asia/Tokyo")));  // 12:00
}

TEST(QuietHoursTest, TextForm) {
  EXPECT_EQ(QuietHours({23, 7}).description(), "23-7");
  EXPECT_EQ(QuietHours({9, 17}).description(), "9-17");
  EXPECT_EQ(QuietHours::parse("22-24")->description(), "22-0");
  EXPECT_EQ(QuietHours::parse("+08-09")->description(), "8-9");
  // All day is written so that it reads back as all day.
  EXPECT_EQ(QuietHours::parse("0-24")->description(), "0-24");
}

// Whatever a writer stores is read back as the same hours: every range the
// parser accepts survives its text form.
TEST(QuietHoursTest, EveryRangeRoundTrips) {
  for (int start = 0; start <= 23; ++start) {
    for (int end = 0; end <= 24; ++end) {
      const auto q = QuietHours::parse(std::to_string(start) + "-" + std::to_string(end));
      if (start == end) {
        EXPECT_EQ(q, nullopt);
        continue;
      }
      ASSERT_TRUE(q) << start << "-" << end;
      EXPECT_EQ(QuietHours::parse(q->description()), q) << q->description();
    }
  }
}

TEST(QuietHoursTest, AllDayIsAnyEqualPair) {
  // Built from hours (not text), equal hours still mean every hour, and the
  // text form reads back as every hour.
  const QuietHours q{5, 5};
  EXPECT_TRUE(q.isAllDay());
  const auto back = QuietHours::parse(q.description());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isAllDay());
  EXPECT_FALSE(QuietHours({23, 7}).isAllDay());
}

}  // namespace
}  // namespace pavisk
