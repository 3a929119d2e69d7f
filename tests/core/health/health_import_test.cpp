/*
 * Exercises the path of daily health figures into the store: JSON from a file or text from a
 * message is parsed into readings of steps, kilocalories and blood oxygen, and refresh saves a
 * file's readings through AppStore. A reading carries a calendar day and the time of its file or
 * message; an older one does not replace a newer one in the store. Parsing tests pass fixed times
 * and an explicit calendar, so results do not hang on the machine's clock or zone. The refresh
 * tests set the file's modification time after each write.
 */
#include "core/health/health_import.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using Reading = HealthImport::Reading;

const Calendar& berlin() {
  static const Calendar calendar = *Calendar::inZone("Europe/Berlin");
  return calendar;
}

// 2025-03-14 10:00 in Berlin.
Date modified() {
  return *berlin().date(2025, 3, 14, 10, 0);
}

Reading reading(std::string day, std::optional<int64_t> steps, std::optional<int64_t> kcal,
                std::optional<double> spo2, Date at = modified()) {
  return Reading{.day = std::move(day), .steps = steps, .activeKcal = kcal, .spo2 = spo2, .at = at};
}

// With no date in the JSON the day falls back to that of modified(), 2025-03-14. An object without
// a usable figure gives nullopt.
std::optional<Reading> parseObject(std::string_view json) {
  return HealthImport::parse(parseJson(json), modified(), berlin());
}

TEST(HealthImport, ReadsTodayAndYesterdayFromTheFile) {
  const std::string file = R"({"date": "2025-03-14", "Steps": 8123, "Active Energy": 455.4,
      "SpO2": 0.97, "yesterday": {"steps": 10200, "activeEnergy": "1,900 kJ"}})";
  // Today comes first, then the day before the file's date. 455.4 rounds to 455, 0.97 is a
  // fraction and becomes 97.0, and 1,900 kJ / 4.184 = 454.1 is stored as 454 kcal.
  EXPECT_EQ(HealthImport::readings(file, modified(), berlin()),
            (std::vector<Reading>{reading("2025-03-14", 8123, 455, 97.0),
                                  reading("2025-03-13", 10200, 454, std::nullopt)}));
}

TEST(HealthImport, FilesOfAnotherShapeGiveNoReadings) {
  for (const char* file : {"[1, 2]", "42", "not json", "", "{\"steps\": }", "null"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(HealthImport::readings(file, modified(), berlin()).empty());
  }
}

TEST(HealthImport, TheDayComesFromTheFileElseFromItsModificationTime) {
  struct Case {
    const char* name;
    const char* file;
    Date modified;
    std::vector<std::string> days;
  };
  // 23:30 UTC on the 14th is already the 15th in Berlin.
  const Date lateUTC = *Calendar::utc().date(2025, 3, 14, 23, 30);
  // A day without figures gives no reading, so the first case leaves just yesterday's. Yesterday
  // is the day before the file's day: in the second case, 00:30 on the 15th in Berlin gives the
  // 15th and the 14th.
  const Case cases[] = {
      {"only a date and yesterday",
       R"({"date": "2025-03-14", "yesterday": {"steps": 5}})",
       modified(),
       {"2025-03-13"}},
      {"no date: the modification day in the calendar's zone",
       R"({"steps": 1, "yesterday": {"steps": 2}})",
       lateUTC,
       {"2025-03-15", "2025-03-14"}},
      {"a full date-time names the day of its first ten characters",
       R"({"date": "2025-03-14T23:30:00-08:00", "steps": 1})",
       modified(),
       {"2025-03-14"}},
      {"a number as date: the modification day, not the day key",
       R"({"date": 20250301, "day": "2025-03-01", "steps": 1})",
       modified(),
       {"2025-03-14"}},
      {"the day key when there is no date",
       R"({"Day": "2025-03-01", "steps": 1})",
       modified(),
       {"2025-03-01"}},
      {"a date inside yesterday is replaced",
       R"({"date": "2025-03-14", "yesterday": {"Date": "2020-01-01", "steps": 1}})",
       modified(),
       {"2025-03-13"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> days;
    for (const Reading& r : HealthImport::readings(c.file, c.modified, berlin()))
      days.push_back(r.day);
    EXPECT_EQ(days, c.days);
  }
}

TEST(HealthImport, ReadsFiguresFromNumbersAndTexts) {
  struct Case {
    std::string json;
    std::optional<Reading> expected;
  };
  const std::string today = "2025-03-14";
  const Case cases[] = {
      {R"({"steps": "8,123 steps"})", reading(today, 8123, std::nullopt, std::nullopt)},
      {R"({"steps": "523\n611"})", reading(today, 1134, std::nullopt, std::nullopt)},
      {R"({"steps": "523\r\n\r\n611\u2028 7"})", reading(today, 1141, std::nullopt, std::nullopt)},
      {R"({"kcal": "1\u00A0234 kJ"})", reading(today, std::nullopt, 295, std::nullopt)},
      {R"({"kcal": "1 234 kJ"})", reading(today, std::nullopt, 0, std::nullopt)},
      {R"({"calories": 1900})", reading(today, std::nullopt, 1900, std::nullopt)},
      {R"({"active": "1,900 KJ"})", reading(today, std::nullopt, 454, std::nullopt)},
      {R"({"steps": true})", reading(today, 1, std::nullopt, std::nullopt)},
      {R"({"steps": 2.5, "kcal": -2.5})", reading(today, 3, -3, std::nullopt)},
      {R"({"steps": null, "stepcount": 5000, "kcal": 1})",
       reading(today, std::nullopt, 1, std::nullopt)},
      {R"({"step_count": 5000})", reading(today, 5000, std::nullopt, std::nullopt)},
      {R"({"steps": "many"})", std::nullopt},
      {R"({"steps": [1], "kcal": {"a": 1}})", std::nullopt},
      {R"({"date": "2025-03-14"})", std::nullopt},
      {R"({"heart": 70})", std::nullopt},
      // Figures beyond a count are absent, not undefined.
      {R"({"steps": 1e300})", std::nullopt},
      {R"({"steps": "99999999999999999999999999999999999", "kcal": 5})",
       reading(today, std::nullopt, 5, std::nullopt)},
      {R"({"steps": "1)" + std::string(400, '9') + R"("})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(parseObject(c.json), c.expected);
  }
}

TEST(HealthImport, TwoKeysForOneNameGiveOneValue) {
  // The keys differ only in letter case and name the same figure. Which one is kept is left open;
  // a sum or a lost value fails.
  const auto r = parseObject(R"({"Steps": 100, "steps": 200})");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->steps == 100 || r->steps == 200);
}

TEST(HealthImport, OxygenIsAPercentBetweenFiftyAndAHundred) {
  struct Case {
    const char* value;
    std::optional<double> spo2;
  };
  const Case cases[] = {
      {"0.97", 97.0},
      {"97.44", 97.4},
      {"99.95", 100.0},
      {"0.45", std::nullopt},
      {"0", std::nullopt},
      {"101", std::nullopt},
      {"\"0.97\\n0.96\"", std::nullopt},
      {"\"96 %\"", 96.0},
      {"50", 50.0},
      {"100", 100.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto r = parseObject(std::string(R"({"Oxygen Saturation": )") + c.value + "}");
    EXPECT_EQ(r ? r->spo2 : std::nullopt, c.spo2);
  }
  // Each value is scaled on its own before averaging: 0.98 becomes 98, and (96 + 98) / 2 = 97.
  // Values of zero or less are left out of the mean, and a sum that overflows to infinity gives no
  // result.
  EXPECT_EQ(HealthImport::percent({96, 0.98}), 97.0);
  EXPECT_EQ(HealthImport::percent({-5, 0, 98}), 98.0);
  EXPECT_EQ(HealthImport::percent({}), std::nullopt);
  EXPECT_EQ(HealthImport::percent({1e308, 1e308}), std::nullopt);
}

TEST(HealthImport, RecognisesHealthMessages) {
  struct Case {
    const char* text;
    bool health;
  };
  // The words quenbo health match in any letter case and after leading spaces, but not run
  // together. With the runner emoji a percent sign alone is not enough, though parseMessage does
  // read 97% from that same text.
  const Case cases[] = {
      {"quenbo health steps 1", true},
      {"  QUENBO HEALTH", true},
      {"🏃 8000 steps", true},
      {"🏃‍♀️ 300 KCAL", true},
      {"🏃 1900 kj", true},
      {"🏃 SpO2 97", true},
      {"🏃 97%", false},
      {"I ran 8000 steps", false},
      {"quenbohealth", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HealthImport::isHealthMessage(c.text), c.health);
  }
}

TEST(HealthImport, ReadsHealthMessages) {
  const Date sent = *berlin().date(2025, 3, 20, 8, 15);
  const std::string today = "2025-03-20";
  const std::string yesterday = "2025-03-19";
  const auto r = [&](std::string day, std::optional<int64_t> steps, std::optional<int64_t> kcal,
                     std::optional<double> spo2) {
    return std::optional(reading(std::move(day), steps, kcal, spo2, sent));
  };
  struct Case {
    std::string text;
    std::optional<Reading> expected;
  };
  // After the emoji the number of steps stands before its word, so "steps 8123" gives nothing;
  // after quenbo health the word comes first, so "8123 steps" gives nothing. Several numbers
  // before steps are added, 5000 + 3123 = 8123, while oxygen values are averaged, 96 and 98 to 97.
  // A JSON part is tried first, and its yesterday object is ignored. If it is malformed or holds
  // no usable figure, as with spo2 0.4, the text after it is read instead.
  const Case cases[] = {
      {"🏃 8,123 steps · 455 kcal · 97% SpO2", r(today, 8123, 455, 97.0)},
      {"🏃 8123 steps 1900 kJ", r(today, 8123, 454, std::nullopt)},
      {"🏃 yesterday 10200 steps", r(yesterday, 10200, std::nullopt, std::nullopt)},
      {"🏃 8000 steps yesterday", r(yesterday, 8000, std::nullopt, std::nullopt)},
      {"🏃 5000 3123 steps", r(today, 8123, std::nullopt, std::nullopt)},
      {"🏃 SpO2 0.96", r(today, std::nullopt, std::nullopt, 96.0)},
      {"🏃 steps 8123", std::nullopt},
      {"🏃 100 kJ 200 kcal", r(today, std::nullopt, 48, std::nullopt)},
      {"🏃 96 98 % spo2", r(today, std::nullopt, std::nullopt, 97.0)},
      {"🏃 steps 8000 SpO2 97", r(today, std::nullopt, std::nullopt, 97.0)},
      {"🏃 97%", r(today, std::nullopt, std::nullopt, 97.0)},
      {"🏃 " + std::string(30, '9') + " steps", std::nullopt},
      {R"(quenbo health {"steps": 8123, "activeEnergy": "1,900 kJ", "date": "2025-03-14"})",
       r("2025-03-14", 8123, 454, std::nullopt)},
      {R"(quenbo health {"steps": 1, "yesterday": {"steps": 2}})",
       r(today, 1, std::nullopt, std::nullopt)},
      {"quenbo health steps: 8,123 energy 455", r(today, 8123, 455, std::nullopt)},
      {"quenbo health 8123 steps", std::nullopt},
      {"quenbo health", std::nullopt},
      {"QUENBO HEALTH steps 9000", r(today, 9000, std::nullopt, std::nullopt)},
      {"quenbo health {not json} steps 9000", r(today, 9000, std::nullopt, std::nullopt)},
      {"quenbo health {\"spo2\": 0.4} calories 300", r(today, std::nullopt, 300, std::nullopt)},
      {"just a note", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HealthImport::parseMessage(c.text, sent, berlin()), c.expected);
  }
}

class HealthRefreshTest : public ::testing::Test {
 protected:
  // Overwrites the same file on each call, which also moves its modification time to now, so
  // setModified has to come afterwards.
  std::filesystem::path write(const std::string& contents) {
    const auto path = folder / "quenbo-health.json";
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  // Sets access and modification time in whole seconds, cutting off any fraction. modified() has
  // none, so refresh can return a time exactly equal to it.
  void setModified(const std::filesystem::path& path, Date date) {
    const double seconds = date.secondsSince1970();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }

  testing::TempFolder folder;
  std::unique_ptr<AppStore> store = AppStore::inMemory();
};

TEST_F(HealthRefreshTest, StoresTheFilesReadingsAndReturnsItsTime) {
  EXPECT_EQ(HealthImport::refresh(*store, folder / "missing.json", berlin()), std::nullopt);

  const auto path = write(R"({"steps": 8123, "yesterday": {"kcal": 300}})");
  setModified(path, modified());
  EXPECT_EQ(HealthImport::refresh(*store, path, berlin()), modified());
  // The argument is the earliest day wanted, and days come back in ascending order, so yesterday
  // is at index 0.
  const auto days = store->healthDays("2025-01-01");
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].day, "2025-03-13");
  EXPECT_EQ(days[0].activeKcal, 300);
  EXPECT_EQ(days[1].day, "2025-03-14");
  EXPECT_EQ(days[1].steps, 8123);
  EXPECT_EQ(days[1].updatedAt, modified());

  // The same file again changes nothing; an older reading does not win.
  EXPECT_EQ(HealthImport::refresh(*store, path, berlin()), modified());
  // The new contents are stamped an hour before the stored reading, so their 1 step must not
  // replace the 8123.
  write(R"({"date": "2025-03-14", "steps": 1})");
  setModified(path, modified().adding(-3600));
  HealthImport::refresh(*store, path, berlin());
  EXPECT_EQ(store->healthDays("2025-03-14").front().steps, 8123);
}

TEST_F(HealthRefreshTest, AFileOfTheWrongShapeIsLoggedOncePerVersion) {
  ScopedLogCapture logs;
  const auto path = write("[1, 2, 3]");
  setModified(path, modified());
  // The file's time is returned even though nothing could be read from it, so the return value
  // does not tell whether readings were stored.
  EXPECT_EQ(HealthImport::refresh(*store, path, berlin()), modified());
  EXPECT_EQ(HealthImport::refresh(*store, path, berlin()), modified());
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_NE(logs.lines()[0].find("read health file failed: "), std::string::npos);
  // The bytes stay the same; the later modification time alone makes this a new version.
  setModified(path, modified().adding(60));
  HealthImport::refresh(*store, path, berlin());
  EXPECT_EQ(logs.lines().size(), 2u) << "a new version is logged again";
  EXPECT_TRUE(store->healthDays("2000-01-01").empty());
}

TEST_F(HealthRefreshTest, AReadingTheDatabaseRefusesIsLoggedAndTheOthersStored) {
  ScopedLogCapture logs;
  // The trigger makes SQLite refuse just the row for 2025-03-14. That reading comes first in the
  // list, so finding 2025-03-13 stored shows that one failed save neither stops nor undoes the
  // others.
  store->database().write([](Connection& c) {
    c.execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON health_days WHEN NEW.day = '2025-03-14' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  });
  const auto path = write(R"({"steps": 1, "yesterday": {"steps": 2}})");
  setModified(path, modified());
  EXPECT_EQ(HealthImport::refresh(*store, path, berlin()), modified());
  const auto days = store->healthDays("2000-01-01");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].day, "2025-03-13");
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_NE(logs.lines()[0].find("save health reading failed: "), std::string::npos);
}

TEST(HealthImportPaths, TheFileLivesInTheDataFolderUnlessTheSettingsNameAnother) {
  EXPECT_EQ(HealthImport::defaultPath().filename(), "quenbo-health.json");
  auto store = AppStore::inMemory();
  EXPECT_EQ(HealthImport::configuredPath(*store), HealthImport::defaultPath());
  // White space around the setting is trimmed, a leading ~ stands for the home folder, and an
  // empty setting means the default path. The ~ check needs HOME to be set.
  store->setSetting("health_file", " /data/phone/health.json\n");
  EXPECT_EQ(HealthImport::configuredPath(*store), "/data/phone/health.json");
  store->setSetting("health_file", "~/sync/health.json");
  EXPECT_EQ(HealthImport::configuredPath(*store),
            std::filesystem::path(std::getenv("HOME")) / "sync/health.json");
  store->setSetting("health_file", "");
  EXPECT_EQ(HealthImport::configuredPath(*store), HealthImport::defaultPath());
}

}  // namespace
}  // namespace pavisk
