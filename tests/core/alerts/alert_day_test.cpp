// A weekend and a Monday of the alert service, minute by minute, over a real
// in-memory app database, the fake item store and the phone engine: alerts
// at their time, a snooze answered in the chat, quiet hours from 23 to 7
// across the night the clocks go forward, the digest at 8:00, and fourteen
// hours asleep.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/alerts/alert_service.hpp"
#include "support/alert_fixture.hpp"

namespace pavisk::testing {
namespace {

class AlertDayTest : public AlertTest {
 protected:
  // Moves the clock a minute at a time up to `until`, ticking every minute,
  // with an alert sync (rebuild, then tick) every five minutes, as the
  // application does; every text sent goes into the transcript with the
  // time it was sent.
  void runUntil(Date until) {
    while (clock.now() < until) {
      clock.advance(60);
      if (newYork().components(clock.now()).minute % 5 == 0)
        rebuild();
      tick();
      note();
    }
  }

  // An alert sync at once, as after a wake from sleep.
  void wake() {
    sync();
    note();
  }

  // What the engine answers to a message of the user.
  std::string reply(const std::string& text) {
    return engine->queue().call(
        [&] { return engine->handle(text, std::nullopt, std::nullopt, true).text; });
  }

  void note() {
    for (const auto& sent : takeSent()) {
      transcript.push_back(nyText(clock.now()) + " | " + sent.text + " | " +
                           sent.itemID.value_or("-"));
    }
  }

  std::vector<std::string> transcript;
};

TEST_F(AlertDayTest, AWeekendAcrossTheClockChangeAndASleep) {
  changeSettings([](AlertSettings& s) {
    s.quietHours = QuietHours{23, 7};
    s.digestTime = DigestTime{8, 0};
  });
  eventAt("dinner", "Dinner with Sam", nyTime(2026, 3, 7, 19, 0), "Personal");
  reminderAt("trash", "Take out the trash", nyTime(2026, 3, 7, 21, 30));
  reminderAt("mom", "Call Mom", nyTime(2026, 3, 8, 1, 30));
  reminderAt("plants", "Water the plants", nyTime(2026, 3, 8, 3, 15), "Home");
  reminderAt("rent", "Pay rent", nyTime(2026, 3, 8, 9, 0));
  eventAt("brunch", "Brunch", nyTime(2026, 3, 8, 11, 0), "Personal");
  reminderAt("cleaning", "Pick up dry cleaning", nyTime(2026, 3, 8, 15, 0), "Errands");
  eventAt("movie", "Movie", nyTime(2026, 3, 8, 20, 0), "Personal");
  reminderAt("stretch", "Stretch", nyTime(2026, 3, 8, 23, 30));
  eventAt("standup", "Standup", nyTime(2026, 3, 9, 9, 30), "Work");

  // Saturday 18:00: the program starts and the Messages listener sets the sender.
  at(2026, 3, 7, 18, 0);
  connect();
  wake();
  EXPECT_TRUE(transcript.empty());

  runUntil(nyTime(2026, 3, 7, 18, 51));
  EXPECT_EQ(engine->lastAlertItemID(), "dinner");
  // The user answers the alert; the change hook's alert sync plans the snooze.
  EXPECT_EQ(reply("snooze 15m"),
            "\U0001F4A4 I'll remind you about Dinner with Sam again at 7:06 PM.");
  wake();

  // Through the night the clocks go forward, to Sunday's digest.
  runUntil(nyTime(2026, 3, 8, 8, 30));
  // Asleep for fourteen hours.
  clock.advance(14 * 3600);
  wake();
  runUntil(nyTime(2026, 3, 9, 7, 0));
  EXPECT_EQ(engine->lastAlertItemID(), "stretch");  // a batch of one
  runUntil(nyTime(2026, 3, 9, 9, 30));

  const std::string indent = "\u2003\u2003\u2002";
  const std::vector<std::string> expected = {
      "2026-03-07 18:50 | 📅 Dinner with Sam · in 10 min, 7:00 PM · Personal | dinner",
      // the snooze
      "2026-03-07 19:06 | 📅 Dinner with Sam · started 7:00 PM · Personal | dinner",
      "2026-03-07 21:30 | ⏰ Take out the trash · due now | trash",
      // Quiet from 23:00; at 2:00 the clocks jump to 3:00; quiet until 7:00.
      "2026-03-08 07:00 | 🌙 During quiet hours:\n"
      "⏰ Call Mom · due 1:30 AM\n"
      "⏰ Water the plants · due 3:15 AM · Home | -",
      "2026-03-08 08:00 | ☀️ Sun, Mar 8\n\n"
      "📅 1. Brunch\n" +
          indent +
          "11:00 AM · Personal\n"
          "📅 2. Movie\n" +
          indent +
          "8:00 PM · Personal\n"
          "⏰ 3. Pay rent\n" +
          indent +
          "9:00 AM\n"
          "⏰ 4. Pick up dry cleaning\n" +
          indent +
          "3:00 PM · Errands\n"
          "⏰ 5. Stretch\n" +
          indent +
          "11:30 PM\n"
          "⚠️ 6. Take out the trash\n" +
          indent +
          "1d overdue\n"
          "⚠️ 7. Call Mom\n" +
          indent +
          "overdue since 1:30 AM\n"
          "⚠️ 8. Water the plants\n" +
          indent + "overdue since 3:15 AM · Home | -",
      // Asleep from 8:30 to 22:30: "Pay rent" at 9:00 is more than 12 hours back.
      "2026-03-08 22:30 | 💤 Missed while this computer was asleep:\n"
      "📅 Brunch · started 11:00 AM · Personal\n"
      "⏰ Pick up dry cleaning · due 3:00 PM · Errands\n"
      "📅 Movie · started 8:00 PM · Personal | -",
      "2026-03-09 07:00 | 🌙 During quiet hours:\n"
      "⏰ Stretch · due Sun, Mar 8 11:30 PM | -",
      "2026-03-09 08:00 | ☀️ Mon, Mar 9\n\n"
      "📅 1. Standup\n" +
          indent +
          "9:30 AM · Work\n"
          "⚠️ 2. Take out the trash\n" +
          indent +
          "2d overdue\n"
          "⚠️ 3. Call Mom\n" +
          indent +
          "1d overdue\n"
          "⚠️ 4. Water the plants\n" +
          indent +
          "1d overdue · Home\n"
          "⚠️ 5. Pay rent\n" +
          indent +
          "1d overdue\n"
          "⚠️ 6. Pick up dry cleaning\n" +
          indent +
          "1d overdue · Errands\n"
          "⚠️ 7. Stretch\n" +
          indent + "1d overdue | -",
      "2026-03-09 09:20 | 📅 Standup · in 10 min, 9:30 AM · Work | standup",
  };
  EXPECT_EQ(transcript, expected);
  EXPECT_EQ(engine->lastAlertItemID(), "standup");
}

}  // namespace
}  // namespace pavisk::testing
