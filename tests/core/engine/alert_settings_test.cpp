/*
 * Checks how the alert settings are read from and written to the settings table, and two small
 * helpers for digest times and day keys. AlertSettings::load turns five text rows into one value,
 * with the default standing in for a row that is missing, malformed or unreadable. save writes the
 * value back row by row, and the tests compare both the raw rows and the value loaded again. Tests
 * of the fixture each get a new in-memory store, so no row carries over from one to the next.
 */
#include "core/engine/alert_settings.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "support/dates.hpp"
#include "support/failures.hpp"
#include "support/refusals.hpp"

namespace pavisk {
namespace {

using std::nullopt;
using testing::failureText;

// Names the rows that rows() collects. A new setting has to be added here, or the row comparisons
// below will not notice it.
const std::vector<std::string> kKeys = {"alert_mode", "alert_lead", "quiet_hours", "digest_time",
                                        "announce_new"};

class AlertSettingsTest : public ::testing::Test {
 protected:
  // The five rows as stored; a missing row is absent.
  std::map<std::string, std::optional<std::string>> rows() {
    // Every key gets an entry, with nullopt for an absent row, so an expected map has to name all
    // five keys.
    std::map<std::string, std::optional<std::string>> out;
    for (const auto& key : kKeys)
      out[key] = store->setting(key);
    return out;
  }

  std::unique_ptr<AppStore> store = AppStore::inMemory();
};

TEST_F(AlertSettingsTest, AnEmptyTableGivesTheDefaults) {
  const AlertSettings settings = AlertSettings::load(*store);
  // Comparing with AlertSettings{} alone would still pass if a default changed, so the values are
  // also spelled out below.
  EXPECT_EQ(settings, AlertSettings{});
  EXPECT_EQ(settings.mode, AlertMode::unalarmed);
  EXPECT_EQ(settings.leadMinutes, 10);
  EXPECT_EQ(settings.quietHours, nullopt);
  EXPECT_EQ(settings.digestTime, nullopt);
  EXPECT_EQ(settings.announce, AnnounceMode::digest);
}

TEST_F(AlertSettingsTest, LoadTakesEachRowOnlyInAFormItAccepts) {
  struct Case {
    std::string key;
    std::string text;
    // The whole settings value is compared, so a row must set its own field and leave the other
    // four at their defaults. An empty {} means the text is rejected.
    AlertSettings expected;
  };
  // Builds an expected value from the defaults with one change applied.
  auto with = [](auto change) {
    AlertSettings s;
    change(s);
    return s;
  };
  // Matching is exact: "All" is not "all", and "15 " with a space is no number, though "+15" is. A
  // lead of 0 is valid, a negative one is not, and twenty nines do not fit in 64 bits. "0-24"
  // means all day and is held as {0, 0}, while the text "0-0" is rejected. In "::7::x:5" the empty
  // pieces and the "x" are dropped, which leaves 7 and 5.
  const std::vector<Case> cases = {
      {"alert_mode", "all", with([](AlertSettings& s) { s.mode = AlertMode::all; })},
      {"alert_mode", "off", with([](AlertSettings& s) { s.mode = AlertMode::off; })},
      {"alert_mode", "All", {}},
      {"alert_mode", "on", {}},
      {"alert_lead", "15", with([](AlertSettings& s) { s.leadMinutes = 15; })},
      {"alert_lead", "+15", with([](AlertSettings& s) { s.leadMinutes = 15; })},
      {"alert_lead", "0", with([](AlertSettings& s) { s.leadMinutes = 0; })},
      {"alert_lead", "-5", {}},
      {"alert_lead", "15 ", {}},
      {"alert_lead", "ten", {}},
      {"alert_lead", "99999999999999999999", {}},
      {"quiet_hours", "23-7", with([](AlertSettings& s) {
         s.quietHours = QuietHours{23, 7};
       })},
      {"quiet_hours", "0-24", with([](AlertSettings& s) {
         s.quietHours = QuietHours{0, 0};
       })},
      {"quiet_hours", "0-0", {}},
      {"quiet_hours", "late", {}},
      {"digest_time", "08:00", with([](AlertSettings& s) {
         s.digestTime = DigestTime{8, 0};
       })},
      {"digest_time", "7:5", with([](AlertSettings& s) {
         s.digestTime = DigestTime{7, 5};
       })},
      {"digest_time", "::7::x:5", with([](AlertSettings& s) {
         s.digestTime = DigestTime{7, 5};
       })},
      {"digest_time", "23:59", with([](AlertSettings& s) {
         s.digestTime = DigestTime{23, 59};
       })},
      {"digest_time", "24:00", {}},
      {"digest_time", "8:60", {}},
      {"digest_time", "8", {}},
      {"digest_time", "8:00:00", {}},
      {"digest_time", "-1:00", {}},
      {"announce_new", "instant",
       with([](AlertSettings& s) { s.announce = AnnounceMode::instant; })},
      {"announce_new", "off", with([](AlertSettings& s) { s.announce = AnnounceMode::off; })},
      {"announce_new", "Digest", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " = \"" + c.text + "\"");
    store->setSetting(c.key, c.text);
    EXPECT_EQ(AlertSettings::load(*store), c.expected);
    // Setting nullopt removes the row, so the next case starts from an empty table again.
    store->setSetting(c.key, nullopt);
  }
}

TEST_F(AlertSettingsTest, SaveWritesEveryRowAndRemovesTheDefaultOnes) {
  AlertSettings settings;
  settings.mode = AlertMode::all;
  settings.leadMinutes = 15;
  settings.quietHours = QuietHours{22, 0};
  settings.digestTime = DigestTime{7, 5};
  settings.announce = AnnounceMode::instant;
  settings.save(*store);
  // Hours in quiet_hours are stored without padding, but the digest time is padded to two digits
  // each: {7, 5} becomes "07:05".
  EXPECT_EQ(rows(),
            (std::map<std::string, std::optional<std::string>>{{"alert_mode", "all"},
                                                               {"alert_lead", "15"},
                                                               {"quiet_hours", "22-0"},
                                                               {"digest_time", "07:05"},
                                                               {"announce_new", "instant"}}));
  EXPECT_EQ(AlertSettings::load(*store), settings);

  // Saving the defaults over the full table must delete the old lead, quiet hours and digest time,
  // or load would bring them back. The mode and the announce choice are written even when they are
  // the defaults.
  AlertSettings{}.save(*store);
  EXPECT_EQ(rows(),
            (std::map<std::string, std::optional<std::string>>{{"alert_mode", "unalarmed"},
                                                               {"alert_lead", nullopt},
                                                               {"quiet_hours", nullopt},
                                                               {"digest_time", nullopt},
                                                               {"announce_new", "digest"}}));
}

// Labels are matched by position, so this also fixes the order of kAllAlertModes and
// kAllAnnounceModes. The loops run over those arrays, so a new mode or choice needs its label at
// the same index here.
TEST_F(AlertSettingsTest, EveryModeAndChoiceRoundTripsWithItsLabel) {
  const std::vector<std::string_view> modeLabels = {"Without calendar alarms", "All items", "Off"};
  const std::vector<std::string_view> announceLabels = {"Right away", "In the digest", "Off"};
  for (std::size_t m = 0; m < kAllAlertModes.size(); ++m) {
    EXPECT_EQ(label(kAllAlertModes[m]), modeLabels[m]);
    for (std::size_t a = 0; a < kAllAnnounceModes.size(); ++a) {
      EXPECT_EQ(label(kAllAnnounceModes[a]), announceLabels[a]);
      AlertSettings settings;
      settings.mode = kAllAlertModes[m];
      settings.announce = kAllAnnounceModes[a];
      // None of these values is the default of 10, so the row is stored each time, including "0"
      // for the first mode. A default lead would leave no row for the check below.
      settings.leadMinutes = static_cast<std::int64_t>(m * 300);  // 0, 300, 600
      settings.quietHours = QuietHours{23, 7};
      settings.digestTime = DigestTime{7, 5};
      settings.save(*store);
      EXPECT_EQ(store->setting("alert_lead"), std::to_string(m * 300));
      EXPECT_EQ(AlertSettings::load(*store), settings);
    }
  }
  // The raw value is the text kept in the table, unlike the label, so changing it would make rows
  // already stored unreadable as that mode.
  EXPECT_EQ(rawValue(kAllAlertModes[0]), "unalarmed");
  EXPECT_EQ(rawValue(kAllAnnounceModes[0]), "instant");
}

// All-day quiet hours must survive a save: "0-0" would read back as none.
TEST_F(AlertSettingsTest, AllDayQuietHoursRoundTrip) {
  store->setSetting("quiet_hours", "0-24");
  AlertSettings settings = AlertSettings::load(*store);
  ASSERT_EQ(settings.quietHours, (QuietHours{0, 0}));
  // Changing another field and saving rewrites the quiet hours too. {0, 0} has to go out as
  // "0-24", the only one of the two spellings that load accepts.
  settings.mode = AlertMode::off;
  settings.save(*store);
  EXPECT_EQ(store->setting("quiet_hours"), "0-24");
  EXPECT_EQ(AlertSettings::load(*store).quietHours, (QuietHours{0, 0}));
}

// The rows are written in the order mode, lead, quiet hours, digest time, announce choice. The
// third write fails here, and its error reaches the caller of save.
TEST_F(AlertSettingsTest, SaveStopsAtTheFirstFailingWrite) {
  testing::refuseSetting(*store, "quiet_hours");
  AlertSettings settings;
  settings.mode = AlertMode::off;
  settings.leadMinutes = 5;
  settings.quietHours = QuietHours{23, 7};
  settings.digestTime = DigestTime{8, 0};
  EXPECT_NE(failureText([&] { settings.save(*store); }).find("disk full"), std::string::npos);
  // The two rows written before the failure stay, so save is not all or nothing. The announce row
  // would hold "digest" had save gone on, since that row is written even for the default.
  EXPECT_EQ(rows(), (std::map<std::string, std::optional<std::string>>{{"alert_mode", "off"},
                                                                       {"alert_lead", "5"},
                                                                       {"quiet_hours", nullopt},
                                                                       {"digest_time", nullopt},
                                                                       {"announce_new", nullopt}}));
}

TEST_F(AlertSettingsTest, AnUnreadableTableGivesTheDefaultsAndIsLogged) {
  store->setSetting("alert_mode", "off");
  // Renaming the table makes each read fail. The "off" stored before must not show up in the
  // result, which is the default mode instead.
  store->database().write(
      [](Connection& c) { c.execute("ALTER TABLE settings RENAME TO settings_gone"); });
  ScopedLogCapture logs;
  EXPECT_EQ(AlertSettings::load(*store), AlertSettings{});
  // Each of the five rows is read and logged on its own; the first failure does not end the load.
  // The mode is read first.
  ASSERT_EQ(logs.lines().size(), 5u);
  EXPECT_NE(logs.lines()[0].find("read alert setting alert_mode failed: "), std::string::npos);
}

// The text is split at colons and pieces that are not whole numbers are dropped. Exactly two
// numbers must remain, an hour from 0 to 23 and a minute from 0 to 59. So "8:x:30" gives 8:30, but
// "8:30pm" keeps only the 8, " 8:30" only the 30, and "8:30:00" has one number too many. "-0"
// counts as 0.
TEST(DigestTimeTest, ParseKeepsTheWholeNumbersBetweenColons) {
  const std::vector<std::pair<std::string, std::optional<DigestTime>>> cases = {
      {"8:30", DigestTime{8, 30}},
      {"08:30", DigestTime{8, 30}},
      {"23:59", DigestTime{23, 59}},
      {"0:00", DigestTime{0, 0}},
      {"+8:+30", DigestTime{8, 30}},
      {"8::30", DigestTime{8, 30}},
      {"8:x:30", DigestTime{8, 30}},
      {"24:00", nullopt},
      {"8:60", nullopt},
      {"8", nullopt},
      {"8:30:00", nullopt},
      {"8:30pm", nullopt},
      {" 8:30", nullopt},
      {"-0:30", DigestTime{0, 30}},
      {"", nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(DigestTime::parse(text), expected) << text;
}

// The same moment can fall on different days: 23:30 on 7 March in New York is 04:30 on 8 March in
// UTC, five hours ahead. The year is padded to four digits, so 987 gives "0987".
TEST(DayKeyTest, IsTheDayInTheGivenCalendar) {
  const Date lateEvening = testing::nyTime(2025, 3, 7, 23, 30);
  EXPECT_EQ(dayKey(lateEvening, testing::newYork()), "2025-03-07");
  EXPECT_EQ(dayKey(lateEvening, Calendar::utc()), "2025-03-08");
  EXPECT_EQ(dayKey(testing::nyTime(987, 1, 2), testing::newYork()), "0987-01-02");
}

}  // namespace
}  // namespace pavisk
