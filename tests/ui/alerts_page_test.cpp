/*
 * Pins the wording and the choices on the alerts page, and the rule for when an edit is saved.
 * Most cases call free functions with fixed input and compare exact text or numbers, so a changed
 * label has to be changed here too. The editor cases go through a recorder: a setter is given the
 * current settings, passes changed ones to the save callback and returns whether it did. The
 * caller's settings stay as they were, so a case that builds on an edit takes the last recorded
 * settings as its new current ones.
 */
#include "ui/presenters/alerts_page.hpp"

#include <gtest/gtest.h>

namespace pavisk::ui {
namespace {

TEST(AlertsPage, MenuTexts) {
  EXPECT_EQ(alertModeText(AlertMode::unalarmed), "Unalarmed items");
  EXPECT_EQ(alertModeText(AlertMode::all), "Everything");
  EXPECT_EQ(alertModeText(AlertMode::off), "Nothing");
  EXPECT_EQ(announceText(AnnounceMode::instant), "Right away");
  EXPECT_EQ(announceText(AnnounceMode::digest), "In the digest");
  EXPECT_EQ(announceText(AnnounceMode::off), "Off");
  EXPECT_EQ(alertsFooter(AlertMode::unalarmed),
            "Skips items that already have a calendar alarm, so nothing alerts twice.");
  EXPECT_EQ(alertsFooter(AlertMode::all),
            "Every reminder and event, even ones with a calendar alarm.");
  EXPECT_EQ(alertsFooter(AlertMode::off), "Calendar alarms still fire.");
}

// Which way the items' own alarms go out, by the way in force and the mode.
TEST(AlertsPage, TheAlarmLineSaysWhichWayAlarmsGoOut) {
  // On the desktop path the line reads the same with alerts unalarmed or off. On the chat path it
  // depends on the mode, since a chat alert then takes the place of the alarm, and with the mode
  // off nothing is left to carry it.
  const struct {
    AlarmPath path;
    AlertMode mode;
    const char* text;
  } rows[] = {
      {AlarmPath::desktop, AlertMode::unalarmed,
       "Alarms set on your items show as desktop notifications."},
      {AlarmPath::desktop, AlertMode::off,
       "Alarms set on your items show as desktop notifications."},
      {AlarmPath::chat, AlertMode::unalarmed,
       "No notification service answers, so items with an alarm of their own get the chat "
       "alert instead."},
      {AlarmPath::chat, AlertMode::all,
       "No notification service answers, so alarms come as chat alerts only."},
      {AlarmPath::chat, AlertMode::off,
       "No notification service answers, so the alarms set on your items don't go off."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(alarmPathText(row.path, row.mode), row.text);
}

TEST(AlertsPage, LeadAndHourLabels) {
  // The hour wording belongs to 60: 120 stays "120 min" rather than becoming "2 hours".
  const std::pair<std::int64_t, std::string> leads[] = {
      {5, "5 min"},   {10, "10 min"}, {15, "15 min"},  {30, "30 min"},
      {60, "1 hour"}, {20, "20 min"}, {120, "120 min"}};
  for (const auto& [minutes, text] : leads)
    EXPECT_EQ(leadText(minutes), text);
  // Hours run from 0 to 23. Both 0 and 12 show as 12, and 13 wraps to 1 PM.
  const std::pair<int, std::string> hours[] = {{0, "12 AM"},  {1, "1 AM"},  {11, "11 AM"},
                                               {12, "12 PM"}, {13, "1 PM"}, {23, "11 PM"}};
  for (const auto& [hour, text] : hours)
    EXPECT_EQ(hourText(hour), text);
}

TEST(AlertsPage, TimeLabelReadsEveryChoiceAsItself) {
  // 2:00 and 2:30 stay apart whatever the day's clock changes.
  const std::pair<int, std::string> rows[] = {
      {0, "12:00 AM"},  {120, "2:00 AM"},  {150, "2:30 AM"},  {480, "8:00 AM"},
      {465, "7:45 AM"}, {720, "12:00 PM"}, {1410, "11:30 PM"}};
  // The number is minutes since midnight: 465 = 7 * 60 + 45 reads "7:45 AM".
  for (const auto& [minutes, text] : rows)
    EXPECT_EQ(timeLabel(minutes, "en_US"), text);
}

TEST(AlertsPage, DigestMinutesAndOptions) {
  // Without a stored time the digest falls back to 8 * 60 = 480. The next two lines check that the
  // conversions undo each other: 7:30 gives 450 and 450 gives 7:30.
  EXPECT_EQ(digestMinutes(std::nullopt), 480);
  EXPECT_EQ(digestMinutes(DigestTime{7, 30}), 450);
  EXPECT_EQ(digestTime(450), (DigestTime{7, 30}));

  // A day has 48 half-hour steps, from 0 to 1410 (23:30). 480 is one of them, so nothing is added.
  auto options = digestOptions(480);
  ASSERT_EQ(options.size(), 48u);
  EXPECT_EQ(options.front(), 0);
  EXPECT_EQ(options[1], 30);
  EXPECT_EQ(options.back(), 1410);

  options = digestOptions(465);  // 7:45, stored elsewhere
  ASSERT_EQ(options.size(), 49u);
  // A time off the half-hour grid is added in its sorted place, which makes 49 choices with 465
  // between 450 and 480.
  auto at = std::find(options.begin(), options.end(), 465);
  // Has to stop the test on a miss, because the next lines read the neighbours through this
  // iterator.
  ASSERT_NE(at, options.end());
  EXPECT_EQ(*(at - 1), 450);
  EXPECT_EQ(*(at + 1), 480);
}

TEST(AlertsPage, QuietHourChoices) {
  const QuietHours q = defaultQuietHours();
  EXPECT_EQ(quietHour(q, true), 23);
  EXPECT_EQ(quietHour(q, false), 7);
  struct Row {
    bool start;
    int hour;
    int wantStart, wantEnd;
  };
  // Each row is applied to the default 23 to 7, not to the result of the row before. A start of 7
  // or an end of 23 would make both ends equal, so the hours come back as they were; a start of 0
  // is a valid midnight.
  const Row rows[] = {
      {true, 22, 22, 7},  {false, 6, 23, 6}, {true, 7, 23, 7},  // same hour: unchanged
      {false, 23, 23, 7}, {true, 0, 0, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.hour));
    QuietHours chosen = choosingQuietHour(q, row.start, row.hour);
    EXPECT_EQ(chosen.startHour, row.wantStart);
    EXPECT_EQ(chosen.endHour, row.wantEnd);
  }
}

// Records each save the editor asks for. The callback holds this object's address, so use a Saves
// where it was built rather than a copy of it. The vector is declared before the editor, so it
// exists first and is destroyed last.
struct Saves {
  std::vector<AlertSettings> saved;
  AlertsEditor editor{[this](const AlertSettings& s) { saved.push_back(s); }};
};

TEST(AlertsPage, EachRealChangeSavesOnceAndNoOpsSaveNothing) {
  Saves s;
  AlertSettings current;
  // Setting the value that is already there is a no-op. The quiet hours and the digest are off in
  // default settings, so switching them off counts as one too.
  EXPECT_FALSE(s.editor.setMode(current, current.mode));
  EXPECT_FALSE(s.editor.setAnnounce(current, current.announce));
  EXPECT_FALSE(s.editor.setLead(current, current.leadMinutes));
  EXPECT_FALSE(s.editor.setQuiet(current, false));
  EXPECT_FALSE(s.editor.setDigest(current, false));
  EXPECT_FALSE(s.editor.setQuietHour(current, true, 5)) << "no chips without quiet hours";
  EXPECT_TRUE(s.saved.empty());

  EXPECT_TRUE(s.editor.setQuiet(current, true));
  ASSERT_EQ(s.saved.size(), 1u);
  current = s.saved.back();
  // Switching quiet hours on fills in the default 23 to 7; the steps below start from those hours.
  EXPECT_EQ(current.quietHours, defaultQuietHours());
  EXPECT_FALSE(s.editor.setQuiet(current, true)) << "already on keeps the chosen hours";

  // Start equal to end saves nothing.
  EXPECT_FALSE(s.editor.setQuietHour(current, true, 7));
  EXPECT_EQ(s.saved.size(), 1u);

  EXPECT_TRUE(s.editor.setQuietHour(current, true, 22));
  ASSERT_EQ(s.saved.size(), 2u);
  EXPECT_EQ(s.saved.back().quietHours->startHour, 22);
  EXPECT_EQ(s.saved.back().quietHours->endHour, 7);
}

TEST(AlertsPage, DigestAndLeadEdits) {
  Saves s;
  AlertSettings current;
  EXPECT_FALSE(s.editor.setDigestMinutes(current, 450)) << "no chip without a digest";
  EXPECT_TRUE(s.editor.setDigest(current, true));
  current = s.saved.back();
  // The digest starts at 8:00, the same time digestMinutes gives when none is stored.
  EXPECT_EQ(current.digestTime, (DigestTime{8, 0}));
  EXPECT_TRUE(s.editor.setDigestMinutes(current, 450));
  EXPECT_EQ(s.saved.back().digestTime, (DigestTime{7, 30}));
  // Passes the settings just saved, which already hold 7:30, so there is nothing to save.
  EXPECT_FALSE(s.editor.setDigestMinutes(s.saved.back(), 450));

  current.mode = AlertMode::off;
  EXPECT_FALSE(leadEditable(current));
  EXPECT_FALSE(s.editor.setLead(current, 30)) << "the lead row is disabled while off";
  EXPECT_TRUE(s.editor.setAnnounce(current, AnnounceMode::instant)) << "still enabled";
  // The three saves are the digest switch, its new time and the announce mode; the refused edits
  // added none.
  EXPECT_EQ(s.saved.size(), 3u);
}

}  // namespace
}  // namespace pavisk::ui
