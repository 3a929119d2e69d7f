/*
 * Checks how daily health readings reach the today page and the health history, and how the phone
 * shortcut is served or sent. Readings come either from rows put in the store or from a
 * health.json in the fixture's folder, which a request for the history imports before it answers.
 * Tests steer the shortcut by setting the fixture's path and failure text, and look at its list of
 * sent files afterwards. Today is 10 March 2026 throughout.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/dashboard_fixture.hpp"
#include "support/files.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

// The shortcut cannot be made here: the answer names the health file read instead.
std::string noShortcut(const std::filesystem::path& healthFile) {
  return "Quenbo can't make the health Shortcut here: it is built in your phone's automation "
         "app. Have it save the day's readings as JSON to " +
         healthFile.string() + "; Quenbo reads that file every minute.";
}

class DashboardHealthTest : public testing::DashboardTest {
 protected:
  // Stores one day's row stamped 8:00 in New York, which is the 12:00Z seen in the expected
  // answers. Active calories are left unset.
  void reading(const std::string& day, std::optional<std::int64_t> steps,
               std::optional<double> spo2 = std::nullopt) {
    store->recordHealth({day, steps, std::nullopt, spo2, nyTime(2026, 3, 10, 8)});
  }
};

TEST_F(DashboardHealthTest, TodaysBlockAveragesTheEarlierDaysSteps) {
  reading("2026-03-03", 100000);  // outside the week
  reading("2026-03-05", 8000);
  reading("2026-03-06", 9001);
  reading("2026-03-07", std::nullopt, 97);
  reading("2026-03-10", 5000);
  const Json page = body(get("/api/today"));
  // Only 8000 and 9001 enter the average: 17001 / 2 is 8500.5, given as 8500. The day without
  // steps does not count as zero, today's own 5000 is left out, and the 100000 is too old.
  EXPECT_EQ(page["health"], Json::parse(R"({"steps":5000,"updatedAt":"2026-03-10T12:00:00Z",)"
                                        R"("averageSteps":8500})"));
}

TEST_F(DashboardHealthTest, NoBlockWithoutARowForToday) {
  reading("2026-03-09", 8000);
  EXPECT_FALSE(body(get("/api/today")).contains("health"));
}

TEST_F(DashboardHealthTest, TodaysRowAloneHasNoAverage) {
  reading("2026-03-10", 100);
  const Json block = body(get("/api/today"))["health"];
  EXPECT_EQ(block["steps"], 100);
  EXPECT_FALSE(block.contains("averageSteps"));
}

TEST_F(DashboardHealthTest, HistoryAsJSONNewestFirstOrAsCSV) {
  reading("2026-03-09", 8000, 97);
  reading("2026-03-10", 5000);
  const Json days = body(get("/api/health"));
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0]["day"], "2026-03-10");
  // The text is compared whole, so the order of the keys counts, and a missing reading has no key.
  // In the CSV below the same gap is an empty field, and 97 is written as 97.0.
  EXPECT_EQ(apiText(days[1]),
            R"({"day":"2026-03-09","steps":8000,"spo2":97,"updatedAt":"2026-03-10T12:00:00Z"})");

  const auto csv = get("/api/health", {{"format", "csv"}});
  EXPECT_EQ(csv.status, 200);
  EXPECT_EQ(csv.contentType, "text/csv; charset=utf-8");
  EXPECT_EQ(csv.cacheControl, "no-store");
  EXPECT_EQ(csv.body,
            "day,steps,active_kcal,spo2_percent,updated_at\n"
            "2026-03-10,5000,,,2026-03-10T12:00:00Z\n"
            "2026-03-09,8000,,97.0,2026-03-10T12:00:00Z\n");
  // The format is matched by case, so CSV in capitals falls back to JSON.
  EXPECT_EQ(get("/api/health", {{"format", "CSV"}}).contentType, "application/json; charset=utf-8");
}

TEST_F(DashboardHealthTest, TheDaysItemChoosesTheFirstDay) {
  reading("2000-01-01", 1);
  reading("2026-01-01", 2);
  reading("2026-03-06", 3);
  reading("2026-03-09", 4);
  reading("2026-03-10", 5);
  // The window counts today as its first day: 2 takes 9 and 10 March, 5 reaches back to 6 March,
  // and 80 to 21 December 2025. Zero and below act as 1. Text that is no number, or one too large
  // to hold, gets the default window, which takes in the three March rows here.
  const std::pair<std::string, std::size_t> cases[] = {
      {"all", 5}, {"1", 1}, {"0", 1},  {"-5", 1}, {"2", 2},    {"5", 3},
      {"abc", 3}, {"", 3},  {"31", 3}, {"80", 4}, {"5000", 4}, {"99999999999999999999", 3}};
  for (const auto& [days, count] : cases)
    EXPECT_EQ(body(get("/api/health", {{"days", days}})).size(), count) << days;
  EXPECT_EQ(get("/api/health", {{"format", "csv"}, {"days", "0"}}).body.find("2026-03-09"),
            std::string::npos);
}

TEST_F(DashboardHealthTest, NoRowsGiveAnEmptyHistory) {
  EXPECT_EQ(get("/api/health").body, "[]");
  EXPECT_EQ(get("/api/health", {{"format", "csv"}}).body,
            "day,steps,active_kcal,spo2_percent,updated_at\n");
}

TEST_F(DashboardHealthTest, WithoutTheShortcutFileBothRoutesAnswerNotFound) {
  // As on this system, where no shortcut ships with the program.
  for (const auto& response :
       {get("/api/health/shortcut"), call("POST", "/api/health/shortcut/send")}) {
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(error(response), noShortcut(folder / "health.json"));
    EXPECT_EQ(response.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(response.cacheControl, "no-store");
  }
  // A path that is set but has no file behind it is answered like no path at all.
  shortcut = folder / "missing.shortcut";
  EXPECT_EQ(get("/api/health/shortcut").status, 404);
  EXPECT_TRUE(sent.empty());

  // What the answer says works: readings saved to that file reach the history.
  testing::writeText(folder / "health.json", R"({"date":"2026-03-10","steps":2500})");
  const Json days = body(get("/api/health"));
  ASSERT_EQ(days.size(), 1u) << days.dump();
  EXPECT_EQ(days[0]["steps"], 2500);
}

TEST_F(DashboardHealthTest, TheShortcutIsServedAndSent) {
  shortcut = folder / "Quenbo Health.shortcut";
  // The length is given because the text holds a zero byte, where a plain C string would end; the
  // download must bring all 7 bytes.
  testing::writeText(*shortcut, std::string("bin\0ary", 7));
  const auto download = get("/api/health/shortcut");
  EXPECT_EQ(download.status, 200);
  EXPECT_EQ(download.body, std::string("bin\0ary", 7));
  EXPECT_EQ(download.contentType, "application/octet-stream");
  EXPECT_EQ(download.cacheControl, "no-store");

  const auto sentAnswer = call("POST", "/api/health/shortcut/send");
  EXPECT_EQ(sentAnswer.status, 200);
  EXPECT_EQ(sentAnswer.body, R"({"sent":true})");
  EXPECT_EQ(sent, std::vector<std::filesystem::path>{*shortcut});

  // From here sending fails, and the failure text reaches the person unchanged, under 422.
  sendFailure = "Quenbo hasn't found your self-chat yet. Check its status in the tray icon's popover.";
  const auto refused = call("POST", "/api/health/shortcut/send");
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(error(refused), *sendFailure);
}

TEST_F(DashboardHealthTest, TheHealthFileIsImportedBeforeReading) {
  testing::writeText(folder / "health.json",
                     R"({"date":"2026-03-10","steps":4321,"activeKcal":300,"spo2":0.97})");
  const Json days = body(get("/api/health"));
  ASSERT_FALSE(days.empty()) << days.dump();
  EXPECT_EQ(days[0]["steps"], 4321);
}

}  // namespace
}  // namespace pavisk
