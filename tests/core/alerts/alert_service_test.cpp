/*
 * Drives the alert service one tick at a time under a hand-set clock and checks the texts sent,
 * the stored cursor, the sent_alerts rows and the item the engine remembers as last alerted. A
 * typical test places the cursor, adds items, calls rebuild to plan from them, moves the clock and
 * then ticks. A tick looks at the planned alerts between the cursor and now, so the rebuild has to
 * come after the items are added and the cursor has to lie before their times. takeSent and
 * takeTexts hand over what was sent and empty the record, so later checks see only newer texts.
 */
#include "core/alerts/alert_service.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/message_pipeline.hpp"
#include "core/messages/pipeline_engine.hpp"
#include "fakes/fake_message_sending.hpp"
#include "support/alert_fixture.hpp"
#include "support/items.hpp"

namespace pavisk::testing {
namespace {

class AlertServiceTest : public AlertTest {
 protected:
  // The inner lambda itself yields an optional, so fetchOne gives a nested one and value_or
  // flattens it. A missing row and a row with a null mark both come back as nullopt, and neither
  // equals false in a comparison.
  std::optional<bool> recordedLate(const std::string& itemID) {
    return store->database().read([&](Connection& c) {
      return c
          .fetchOne("SELECT late FROM sent_alerts WHERE item_id = ?", {itemID},
                    [](const Row& row) { return row.boolean("late"); })
          .value_or(std::nullopt);
    });
  }
};

// No cursorAt call comes first, so the tick finds no stored position to go on from. It stores the
// present time instead, and the reminder due at 8:55 stays behind that position at the second tick
// too.
TEST_F(AlertServiceTest, TheFirstTickEverSendsNothingAndSetsTheCursor) {
  reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 8, 55));
  connect();
  rebuild();
  EXPECT_EQ(tick(), 0);
  EXPECT_EQ(store->dateSetting("alert_cursor"), clock.now());
  clock.advance(20);
  EXPECT_EQ(tick(), 0);
  EXPECT_TRUE(takeSent().empty());
  // Reads the raw settings row rather than the parsed date, which pins the text form: seconds
  // since 1970 as the shortest decimal.
  EXPECT_EQ(store->setting("alert_cursor"), shortestDecimal(clock.now().secondsSince1970()));
}

// The stored cursor moves at every tick outside quiet hours, whether an
// alert was planned in between or not, so that a later start goes on from
// the last tick; quiet hours and a missing sender leave it where it was.
TEST_F(AlertServiceTest, EveryTickOutsideQuietHoursStoresTheCursor) {
  // One tick and the settings row it should leave. Where `stored` equals `tickAt` the cursor
  // moved; where it is still nine, a later tick would look back over the same span again.
  struct CursorTickCase {
    const char* about;
    std::function<void()> arrange;  // after the cursor is set at 9:00
    Date tickAt;
    Date stored;  // the settings row after the tick
    int sent;
  };
  const Date nine = nyTime(2026, 3, 10, 9, 0);
  const Date tickAfter = nine.adding(20);
  const std::vector<CursorTickCase> cases = {
      {"nothing planned", [] {}, tickAfter, tickAfter, 0},
      {"nothing planned, an hour on", [] {}, nyTime(2026, 3, 10, 10, 0), nyTime(2026, 3, 10, 10, 0),
       0},
      {"a planned alert passed", [&] { reminderAt("r", "Call Ann", nine.adding(10)); }, tickAfter,
       tickAfter, 1},
      {"a planned alert ahead", [&] { reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 11, 0)); },
       tickAfter, tickAfter, 0},
      {"alerts off", [&] { changeSettings([](AlertSettings& s) { s.mode = AlertMode::off; }); },
       tickAfter, tickAfter, 0},
      {"quiet hours",
       [&] { changeSettings([](AlertSettings& s) {
               // Quiet from 8 to 12 covers both the cursor at 9:00 and the tick at 9:00:20, so the
               // row must stay at 9:00.
               s.quietHours = QuietHours{8, 12};
             }); },
       tickAfter, nine, 0},
      {"no sender", [&] { service->setSender({}).get(); }, tickAfter, nine, 0},
  };
  for (const CursorTickCase& c : cases) {
    SCOPED_TRACE(c.about);
    restart();
    cursorAt(nine);
    c.arrange();
    // Planning comes before the clock is set to the tick time. The alert at 9:00:10 is thus
    // already in the plan when the tick at 9:00:20 passes it.
    rebuild();
    clock.set(c.tickAt);
    EXPECT_EQ(tick(), c.sent);
    EXPECT_EQ(store->setting("alert_cursor"), shortestDecimal(c.stored.secondsSince1970()));
    takeSent();
  }
}

// The tick at 9:30 without a sender leaves the cursor at 9:00. Once a sender is connected, a
// second tick at the same instant still finds the 9:05 reminder between cursor and now. It is 25
// minutes old by then, so it goes out under the missed header and not as a single late alert.
TEST_F(AlertServiceTest, WithoutASenderTicksDoNothingAndTheCursorWaits) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  service->setSender({}).get();
  reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 9, 5));
  rebuild();
  at(2026, 3, 10, 9, 30);
  EXPECT_EQ(tick(), 0);
  EXPECT_EQ(store->dateSetting("alert_cursor"), nyTime(2026, 3, 10, 9, 0));
  connect();
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(takeSent(), (std::vector<SentText>{{"\U0001F4A4 Missed while this computer was asleep:\n"
                                                "\u23F0 Call Ann \u00B7 due 9:05 AM",
                                                std::nullopt}}));
}

// Mode off holds back alerts but not the digest, which goes out at 9:10 and lists the reminder as
// overdue. That tick also moves the cursor to 9:10, so when alerts are switched on again the 9:05
// reminder lies behind it and is not sent.
TEST_F(AlertServiceTest, ModeOffMovesTheCursorAndForgetsWhatFellDueMeanwhile) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 9, 5));
  rebuild();
  changeSettings([](AlertSettings& s) {
    s.mode = AlertMode::off;
    s.digestTime = DigestTime{9, 10};
  });
  at(2026, 3, 10, 9, 10);
  EXPECT_EQ(tick(), 1);  // the digest alone
  EXPECT_EQ(takeTexts(),
            (std::vector<std::string>{"\u2600\uFE0F Tue, Mar 10\n\n\u26A0\uFE0F 1. Call Ann\n"
                                      "\u2003\u2003\u2002overdue since 9:05 AM"}));
  EXPECT_EQ(store->dateSetting("alert_cursor"), clock.now());
  changeSettings([](AlertSettings& s) { s.mode = AlertMode::unalarmed; });
  clock.advance(20);
  EXPECT_EQ(tick(), 0);
  EXPECT_TRUE(takeSent().empty());
}

// Up to three fresh alerts go out singly with their item's id; four share one text without an id.
// At 9:10 an alert from 9:05 still counts as fresh, while one from 8:50 goes into the missed
// batch. If a batch holds both kinds, as in the last case, the fresh ones are listed first under
// the missed header.
TEST_F(AlertServiceTest, FewFreshAlertsGoAloneAndTheRestInOneBatch) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> dues;  // hour and minute of each reminder, A, B, C...
    // One second decides the late mark: 9:08 seen at 9:10:00 is 120 seconds old and unmarked, at
    // 9:10:01 it is 121 seconds old and marked "(late)".
    double tickSecond;                      // the tick is at 9:10 and this many seconds
    std::vector<SentText> expected;
    // The item the engine should remember afterwards. A batch with one item still names it, so
    // with two fresh and one late it is "A", the last one sent, though that text carries no id. A
    // batch of several items leaves nothing remembered.
    std::optional<std::string> lastAlert;
  };
  const std::string sleep = "\U0001F4A4 Missed while this computer was asleep:";
  const std::vector<Case> cases = {
      {"three fresh: each alone",
       {{9, 5}, {9, 8}, {9, 10}},
       0,
       {{"\u23F0 A \u00B7 due 9:05 AM (late)", "A"},
        {"\u23F0 B \u00B7 due 9:08 AM", "B"},
        {"\u23F0 C \u00B7 due now", "C"}},
       "C"},
      {"121 seconds after its time",
       {{9, 8}},
       1,
       {{"\u23F0 A \u00B7 due 9:08 AM (late)", "A"}},
       "A"},
      {"four fresh: one batch",
       {{9, 7}, {9, 8}, {9, 9}, {9, 10}},
       0,
       {{"\U0001F514 4 alerts\n\u23F0 A \u00B7 due 9:07 AM\n\u23F0 B \u00B7 due 9:08 AM\n"
         "\u23F0 C \u00B7 due now\n\u23F0 D \u00B7 due now",
         std::nullopt}},
       std::nullopt},
      {"two fresh and one late",
       {{8, 50}, {9, 9}, {9, 10}},
       0,
       {{"\u23F0 B \u00B7 due now", "B"},
        {"\u23F0 C \u00B7 due now", "C"},
        {sleep + "\n\u23F0 A \u00B7 due 8:50 AM", std::nullopt}},
       "A"},
      {"late only",
       {{8, 30}, {8, 50}},
       0,
       {{sleep + "\n\u23F0 A \u00B7 due 8:30 AM\n\u23F0 B \u00B7 due 8:50 AM", std::nullopt}},
       std::nullopt},
      {"four fresh and one late: fresh first",
       {{8, 40}, {9, 7}, {9, 8}, {9, 9}, {9, 10}},
       0,
       {{sleep + "\n\u23F0 B \u00B7 due 9:07 AM\n\u23F0 C \u00B7 due 9:08 AM\n"
                 "\u23F0 D \u00B7 due now\n\u23F0 E \u00B7 due now\n\u23F0 A \u00B7 due 8:40 AM",
         std::nullopt}},
       std::nullopt},
  };
  // The ids A, B, C recur from case to case. Moving each case on by a day gives them different
  // fire times.
  int day = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    // 8:00 lies before the earliest due time in the table, 8:30, so no reminder is passed over
    // because of the cursor.
    cursorAt(nyTime(2026, 3, day, 8, 0));
    char id = 'A';
    for (const auto& [hour, minute] : c.dues) {
      const std::string name(1, id++);
      reminderAt(name, name, nyTime(2026, 3, day, hour, minute));
    }
    rebuild();
    clock.set(nyTime(2026, 3, day, 9, 10).adding(c.tickSecond));
    tick();
    EXPECT_EQ(takeSent(), c.expected);
    EXPECT_EQ(engine->lastAlertItemID(), c.lastAlert);
    ++day;
  }
}

// The two reminders sit on either side of the limit: at 9:10 the one from 9:08:00 is 120 seconds
// old and recorded as not late, the one from 9:07:59 is 121 seconds old and recorded as late.
TEST_F(AlertServiceTest, ALateMarkIsRecordedWithTheAlert) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  reminderAt("on-time", "A", nyTime(2026, 3, 10, 9, 8));
  reminderAt("tardy", "B", nyTime(2026, 3, 10, 9, 8).adding(-1));
  rebuild();
  at(2026, 3, 10, 9, 10);
  EXPECT_EQ(tick(), 2);
  EXPECT_EQ(recordedLate("on-time"), false);
  EXPECT_EQ(recordedLate("tardy"), true);
}

TEST_F(AlertServiceTest, AnAlertRecordedAsSentIsNotSentAgain) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 9, 5));
  // The record names the same item and fire time as the planned alert. 9:05 lies between the
  // cursor at 9:00 and the tick at 9:06, so only this record keeps the alert from going out.
  store->recordAlert("r", nyTime(2026, 3, 10, 9, 5), nyTime(2026, 3, 10, 9, 5), false);
  rebuild();
  at(2026, 3, 10, 9, 6);
  EXPECT_EQ(tick(), 0);
  EXPECT_TRUE(takeSent().empty());
}

TEST_F(AlertServiceTest, AReminderCompletedAfterPlanningIsSkippedAnEventDeletedIsNot) {
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 9, 5));
  reminderAt("gone", "Pay rent", nyTime(2026, 3, 10, 9, 5));
  eventAt("e", "Standup", nyTime(2026, 3, 10, 9, 15));
  rebuild();
  // These changes come after the rebuild, so the plan still holds all three alerts. The tick drops
  // a reminder that is completed or gone, but sends the event from the plan even though it was
  // removed. The 9:15 event is due to alert at 9:05, ten minutes ahead.
  items.at("r").completed = true;
  items.remove("gone");
  items.remove("e");
  at(2026, 3, 10, 9, 5);
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(takeSent(),
            (std::vector<SentText>{
                {"\U0001F4C5 Standup \u00B7 in 10 min, 9:15 AM \u00B7 Calendar", "e"}}));
  EXPECT_EQ(engine->lastAlertItemID(), "e");
}

// At 21:01 the 9:00 reminder is 12 hours and 1 minute old and is dropped; the 9:02 one is 11 hours
// and 59 minutes old and still goes out. The cursor at 8:00 lies before both, so age alone
// separates them.
TEST_F(AlertServiceTest, AlertsMoreThanTwelveHoursOldAreNeverSent) {
  cursorAt(nyTime(2026, 3, 10, 8, 0));
  reminderAt("old", "A", nyTime(2026, 3, 10, 9, 0));
  reminderAt("recent", "B", nyTime(2026, 3, 10, 9, 2));
  rebuild();
  at(2026, 3, 10, 21, 1);
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(takeTexts(), (std::vector<std::string>{"\U0001F4A4 Missed while this computer was asleep:\n"
                                                   "\u23F0 B \u00B7 due 9:02 AM"}));
}

// The count that tick returns includes the digest, which is sent ahead of the alerts.
TEST_F(AlertServiceTest, ATickWithTheDigestAndTwoAlertsCountsThree) {
  changeSettings([](AlertSettings& s) { s.digestTime = DigestTime{9, 5}; });
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  reminderAt("a", "A", nyTime(2026, 3, 10, 9, 4));
  reminderAt("b", "B", nyTime(2026, 3, 10, 9, 5));
  rebuild();
  at(2026, 3, 10, 9, 5);
  EXPECT_EQ(tick(), 3);
  const auto texts = takeTexts();
  ASSERT_EQ(texts.size(), 3u);
  // The sun sign and its variation selector take three bytes each in UTF-8, so the first six bytes
  // are exactly that pair.
  EXPECT_EQ(texts[0].substr(0, 6), "\u2600\uFE0F");
  EXPECT_EQ(texts[1], "\u23F0 A \u00B7 due now");
  EXPECT_EQ(texts[2], "\u23F0 B \u00B7 due now");
}

TEST_F(AlertServiceTest, QuietHoursHoldAlertsAndNameTheReasonByTheMajority) {
  struct Case {
    std::string name;
    // Hours must stay within 1 to 11, because the expected lines are built by adding ":00 AM" to
    // the number.
    std::vector<int> dueHours;  // on 11 March; quiet from 23 to 7
    std::string header;
  };
  const std::string quiet = "\U0001F319 During quiet hours:";
  const std::string sleep = "\U0001F4A4 Missed while this computer was asleep:";
  // The end hour is outside the quiet span. Of 5, 6, 7 and 8 two are therefore quiet, and a tie
  // takes the quiet header; of 6, 7 and 8 only one is, so the header speaks of sleep.
  const std::vector<Case> cases = {
      {"all in quiet hours", {2, 3}, quiet},
      {"half in quiet hours", {5, 6, 7, 8}, quiet},
      {"a minority in quiet hours", {6, 7, 8}, sleep},
  };
  int day = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    changeSettings([](AlertSettings& s) { s.quietHours = QuietHours{23, 7}; });
    cursorAt(nyTime(2026, 3, day, 22, 0));
    std::string expected = c.header;
    for (const int hour : c.dueHours) {
      const std::string id = "r" + std::to_string(hour);
      reminderAt(id, "At " + std::to_string(hour), nyTime(2026, 3, day + 1, hour, 0));
      expected +=
          "\n\u23F0 At " + std::to_string(hour) + " \u00B7 due " + std::to_string(hour) + ":00 AM";
    }
    rebuild();
    // Quiet until 7:00; the reminders after it came late because the
    // machine slept through them.
    clock.set(nyTime(2026, 3, day + 1, 6, 59));
    // Nothing goes out at 6:59, and the cursor stays at 22:00 the evening before. That is why the
    // tick at 8:30 still finds the reminders from the night and sends them in one text.
    EXPECT_EQ(tick(), 0);
    clock.set(nyTime(2026, 3, day + 1, 8, 30));
    EXPECT_EQ(tick(), 1);
    EXPECT_EQ(takeTexts(), (std::vector<std::string>{expected}));
    // A case runs from one evening into the next morning, so a step of two days keeps the cases
    // from sharing a date.
    day += 2;
  }
}

// The search is strict: asked from 10:00, it skips the alert at 10:00 itself and gives the
// event's. That one fires at 10:50, ten minutes before the 11:00 start.
TEST_F(AlertServiceTest, NextIsTheFirstPlannedAlertAfterTheInstant) {
  reminderAt("a", "A", nyTime(2026, 3, 10, 10, 0));
  eventAt("e", "Standup", nyTime(2026, 3, 10, 11, 0));
  rebuild();
  const auto next = [&](std::optional<Date> after) {
    const auto alert = service->next(after).get();
    return alert ? alert->itemID + "@" + nyText(alert->fireAt) : "(none)";
  };
  EXPECT_EQ(next(std::nullopt), "a@2026-03-10 10:00");
  EXPECT_EQ(next(nyTime(2026, 3, 10, 10, 0)), "e@2026-03-10 10:50");
  EXPECT_EQ(next(nyTime(2026, 3, 10, 10, 50)), "(none)");
  changeSettings([](AlertSettings& s) { s.mode = AlertMode::off; });
  // The plan is made anew under the changed settings before it is read; with alerts off it comes
  // out empty.
  rebuild();
  EXPECT_TRUE(service->planned().get().empty());
}

TEST_F(AlertServiceTest, InModeAllAnAlarmDaysBeforeTheDueDateAlerts) {
  changeSettings([](AlertSettings& s) { s.mode = AlertMode::all; });
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  PavItem reminder = reminderAt("r", "Renew passport", nyTime(2026, 3, 20, 9, 0));
  // The edits are made to a local item, so it has to be put back into the store before the rebuild
  // for the plan to see the alarm.
  reminder.hasAlarms = true;
  reminder.alarmDates = std::vector<Date>{nyTime(2026, 3, 11, 9, 0)};
  items.put(reminder);
  PavItem trip = eventAt("e", "Flight", nyTime(2026, 4, 2, 7, 0));
  trip.hasAlarms = true;
  trip.alarmDates = std::vector<Date>{nyTime(2026, 3, 11, 9, 30)};
  items.put(trip);
  rebuild();
  // Each tick falls on one alarm's exact time, so the two go out separately. The texts still tell
  // the time of the item itself: from 11 March 9:30 to 2 April 7:00 is 22 days less two and a half
  // hours, which is 525h 30m.
  at(2026, 3, 11, 9, 0);
  tick();
  at(2026, 3, 11, 9, 30);
  tick();
  EXPECT_EQ(takeSent(),
            (std::vector<SentText>{
                {"\u23F0 Renew passport \u00B7 due Fri, Mar 20 9:00 AM", "r"},
                {"\U0001F4C5 Flight \u00B7 in 525h 30m, 7:00 AM \u00B7 Calendar", "e"}}));
  // Without mode all both are left to their own alarms.
  changeSettings([](AlertSettings& s) { s.mode = AlertMode::unalarmed; });
  rebuild();
  EXPECT_TRUE(service->planned().get().empty());
}

// As the application wires it: the send function queues the text in the
// message pipeline's outbox with the kind "alert", which delivers it.
TEST_F(AlertServiceTest, AlertsGoOutThroughTheMessagePipeline) {
  EngineLink link(*engine);
  FakeMessageSending sender;
  MessagePipeline pipeline(*store, link, sender, nullptr, nullptr, "\U0001F4D3", clock, newYork());
  cursorAt(nyTime(2026, 3, 10, 9, 0));
  service
      ->setSender([&](const std::string& text, const std::optional<std::string>& itemID) {
        // Waiting on the future keeps the send within the tick, so a send is not left running when
        // tick returns.
        pipeline.send(text, itemID, "alert").get();
      })
      .get();
  reminderAt("r", "Call Ann", nyTime(2026, 3, 10, 9, 5));
  rebuild();
  at(2026, 3, 10, 9, 5);
  EXPECT_EQ(tick(), 1);
  EXPECT_EQ(sender.sent(),
            std::vector<std::string>{"\U0001F4D3 Quenbo:\n\n\u23F0 Call Ann \u00B7 due now"});
  EXPECT_EQ(pipeline.outboxStatus().get(), (ReplyOutbox::Status{0, std::nullopt, std::nullopt}));
}

// `now` is passed in because the wording depends on it: 11 March is "Tomorrow", 13 March is given
// by its weekday, and 24 March, two weeks off, gets a full date.
TEST_F(AlertServiceTest, DescribeWritesTheDateAndTheList) {
  const Date now = nyTime(2026, 3, 10, 9, 0);
  PavItem dentist = listedItem("e", ItemKind::event, "Dentist", "Personal");
  dentist.start = nyTime(2026, 3, 11, 15, 0);
  PavItem holiday = listedItem("h", ItemKind::event, "Holiday", "");
  holiday.start = nyTime(2026, 3, 13);
  holiday.allDay = true;
  PavItem milk = listedItem("r", ItemKind::reminder, "Buy milk", "Reminders");
  PavItem bills = listedItem("t", ItemKind::todo, "Pay bills", "Todos");
  // The date carries 9:00, but dueHasTime is not set here, so the text shows the day without a
  // time. The call below sets it and gets "3:00 PM".
  bills.due = nyTime(2026, 3, 24, 9, 0);
  PavItem call = listedItem("c", ItemKind::reminder, "Call Ann", "Errands");
  call.due = nyTime(2026, 3, 10, 15, 0);
  call.dueHasTime = true;
  const std::vector<std::pair<PavItem, std::string>> cases = {
      {dentist, "Dentist \u00B7 Tomorrow 3:00 PM (Personal)"},
      {holiday, "Holiday \u00B7 Fri"},
      {milk, "Buy milk (Reminders)"},
      {bills, "Pay bills \u00B7 Tue, Mar 24 (Todos)"},
      {call, "Call Ann \u00B7 Today 3:00 PM (Errands)"},
  };
  for (const auto& [item, expected] : cases)
    EXPECT_EQ(AlertService::describe(item, now, newYork()), expected);
}

}  // namespace
}  // namespace pavisk::testing
