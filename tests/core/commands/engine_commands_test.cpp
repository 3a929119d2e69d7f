/*
 * Drives the engine with typed commands and already parsed ones, and checks the reply together
 * with the rows it leaves in the settings table. Text goes in through the fixture's say or handle,
 * and the reply comes back as plain text or as a whole reply object. The store, the clock and the
 * count of change notices live in the fixture, so steps inside one test build on each other and
 * their order matters. Several tests write settings directly first, or make a write fail, to show
 * what a command keeps when it rewrites them.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/commands/command_parser.hpp"
#include "core/engine/alert_settings.hpp"
#include "core/engine/engine.hpp"
#include "support/engine_fixture.hpp"
#include "support/refusals.hpp"

namespace pavisk {
namespace {

using std::nullopt;
using testing::EngineTest;
using testing::nyTime;

using Rows = std::map<std::string, std::optional<std::string>>;

class EngineCommandsTest : public EngineTest {
 protected:
  // A key without a row maps to nullopt rather than being left out, so comparing the whole map
  // also proves which rows are absent.
  Rows rows(const std::vector<std::string>& keys) {
    Rows out;
    for (const auto& key : keys)
      out[key] = store->setting(key);
    return out;
  }
};

TEST_F(EngineCommandsTest, CommandsWithFixedRepliesAndTheSettingsTheyWrite) {
  struct Case {
    std::string text;
    std::string reply;
    Rows written;  // settings rows after the command; absent: no row
  };
  // The cases run in order against one store. The three refused quiet commands expect "9-17"
  // because the case before them wrote it, which shows that a refused range leaves the old row
  // alone. The "off" cases for replies, quiet hours and the digest expect no row, while "alerts
  // off" stores the word "off".
  const std::vector<Case> cases = {
      {"yes", "Nothing to confirm.", {}},
      {"N", "Nothing to confirm.", {}},
      {"status", "Running.", {}},
      {"dash", "\U0001F4BB The dashboard isn't built yet.", {}},
      {"dash #work", "\U0001F4BB The dashboard isn't built yet.", {}},
      {"help", std::string(CommandParser::helpText), {}},
      {"?", std::string(CommandParser::helpText), {}},
      {"more", "That's everything.", {}},
      {"undo", "Nothing to undo.", {}},
      {"replies on", "\U0001F4AC I'll confirm every capture.", {{"capture_replies", "on"}}},
      {"replies off",
       "\U0001F92B Captures are saved quietly. Commands like today still get a reply. Send "
       "replies on to change back.",
       {{"capture_replies", nullopt}}},
      {"quiet 22-6",
       "\U0001F319 Quiet hours 22-6. Alerts wait until they end.",
       {{"quiet_hours", "22-6"}}},
      {"quiet 9-17",
       "\U0001F319 Quiet hours 9-17. Alerts wait until they end.",
       {{"quiet_hours", "9-17"}}},
      {"quiet 7-7", "Try: quiet 23-7", {{"quiet_hours", "9-17"}}},
      {"quiet 9am-5pm", "Try: quiet 23-7", {{"quiet_hours", "9-17"}}},
      {"quiet 99999999999999999999-3", "Try: quiet 23-7", {{"quiet_hours", "9-17"}}},
      {"quiet off", "Quiet hours off.", {{"quiet_hours", nullopt}}},
      {"digest off", "Morning digest off.", {{"digest_time", nullopt}}},
      {"alerts all",
       "\U0001F514 Alerts on for every item, alongside calendar alarms.",
       {{"alert_mode", "all"}}},
      {"alert on",
       "\U0001F514 Alerts on for items without a calendar alarm, so nothing alerts twice. Send "
       "alerts all for every item.",
       {{"alert_mode", "unalarmed"}}},
      {"alerts off",
       "\U0001F515 Chat alerts off. Calendar alarms still fire.",
       {{"alert_mode", "off"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Comparing the whole reply, not just its text, also catches anything else attached to it.
    EXPECT_EQ(handle(c.text), textReply(c.reply));
    for (const auto& [key, value] : c.written)
      EXPECT_EQ(store->setting(key), value) << key;
  }
  // Of the settings commands only "alerts" sends the change notice.
  EXPECT_EQ(changes, 3);
}

TEST_F(EngineCommandsTest, TheHooksAnswerStatusAndDash) {
  std::vector<std::string> opened;
  // The first hook supplies the status text and the second opens the dashboard. Without them the
  // same commands give the fixed replies checked in the test above.
  engine->setHooks([] { return std::string("All good.\nWatching 2 chats."); },
                   [&](DashView view, const std::optional<std::string>& tag) {
                     opened.push_back(std::string(rawValue(view)) + " " + tag.value_or("-"));
                     return std::string("Opened the dashboard.");
                   },
                   {});
  EXPECT_EQ(say("status"), "All good.\nWatching 2 chats.");
  EXPECT_EQ(say("dash"), "Opened the dashboard.");
  EXPECT_EQ(say("dash links"), "Opened the dashboard.");
  EXPECT_EQ(say("dash #Work"), "Opened the dashboard.");
  // A bare "dash" asks for the today view with no tag. A tag selects the reminders view and
  // arrives without its # and in lower case, so "#Work" becomes "reminders work".
  EXPECT_EQ(opened, (std::vector<std::string>{"today -", "links -", "reminders work"}));
}

TEST_F(EngineCommandsTest, DigestTimeCountsTodayAsSentOnceItsTimeHasPassed) {
  // At 9:30 the 8:00 digest is already past, so the command also writes today's date to
  // digest_last. Otherwise today's digest would still look unsent.
  clock.set(nyTime(2026, 3, 10, 9, 30));
  EXPECT_EQ(say("digest 8am"), "\u2600\uFE0F Morning digest at 8:00 AM.");
  EXPECT_EQ(rows({"digest_time", "digest_last"}),
            (Rows{{"digest_time", "08:00"}, {"digest_last", "2026-03-10"}}));

  // With yesterday as the last day, 21:00 is still ahead at 9:30. The command must leave
  // digest_last alone so that tonight's digest is still due.
  store->setSetting("digest_last", "2026-03-09");
  EXPECT_EQ(say("digest 9pm"), "\u2600\uFE0F Morning digest at 9:00 PM.");
  EXPECT_EQ(rows({"digest_time", "digest_last"}),
            (Rows{{"digest_time", "21:00"}, {"digest_last", "2026-03-09"}}));

  EXPECT_EQ(say("digest 7:45am"), "\u2600\uFE0F Morning digest at 7:45 AM.");
  EXPECT_EQ(store->setting("digest_time"), "07:45");

  // A day without a time, or no date at all, changes nothing.
  for (const std::string text : {"digest tomorrow", "digest soon", "digest 99999999999pm"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(say(text), "Try: digest 8am");
    EXPECT_EQ(store->setting("digest_time"), "07:45");
  }
  // The stored text "07:45" must also read back as hour 7, minute 45, since the loader parses what
  // the command wrote.
  EXPECT_EQ(AlertSettings::load(*store).digestTime, (DigestTime{7, 45}));
}

TEST_F(EngineCommandsTest, DigestTimeKeepsItsTimeWhenTheDayKeyCannotBeWritten) {
  clock.set(nyTime(2026, 3, 10, 9, 30));
  // The clock stands past 8:00, so the command has to write the day key and runs into this
  // refusal. At an earlier hour it would have no reason to write that row.
  testing::refuseSetting(*store, "digest_last");
  // rfind with position 0 can match only at the start, so this checks that the reply begins with
  // the warning sign.
  EXPECT_EQ(say("digest 8am").rfind("\u26A0\uFE0F ", 0), 0u);
  EXPECT_EQ(store->setting("digest_time"), "08:00");
}

// All-day quiet hours typed as "0-24" must survive the alert settings being
// written back by another command: "0-0" would read as no quiet hours.
TEST_F(EngineCommandsTest, AllDayQuietHoursRoundTripThroughEveryWriter) {
  EXPECT_EQ(say("quiet 0-24"), "\U0001F319 Quiet hours 0-24. Alerts wait until they end.");
  EXPECT_EQ(store->setting("quiet_hours"), "0-24");
  // In memory the whole day is the pair 0 and 0. The writer has to turn that pair back into
  // "0-24".
  EXPECT_EQ(AlertSettings::load(*store).quietHours, (QuietHours{0, 0}));

  // This command is about the mode only, but it writes the quiet hours back too, which makes it
  // the second writer of the row.
  say("alerts all");
  EXPECT_EQ(store->setting("quiet_hours"), "0-24");
  const AlertSettings settings = AlertSettings::load(*store);
  ASSERT_TRUE(settings.quietHours);
  EXPECT_TRUE(settings.quietHours->isAllDay());
  // Equal start and end hours must count as the whole day here, so noon falls inside.
  EXPECT_TRUE(settings.quietHours->contains(nyTime(2026, 3, 10, 12, 0), testing::newYork()));
}

TEST_F(EngineCommandsTest, AlertsWritesEveryAlertSettingBackWithTheNewMode) {
  // The values are spelled loosely on purpose. Each is parsed and written back in its standard
  // form: "+15" becomes "15", "7:5" becomes "07:05" and "22-24" becomes "22-0", because an end at
  // 24 is hour 0 unless the range covers the whole day.
  store->setSetting("alert_lead", "+15");
  store->setSetting("quiet_hours", "22-24");
  store->setSetting("digest_time", "7:5");
  store->setSetting("announce_new", "instant");
  say("alerts off");
  EXPECT_EQ(rows({"alert_mode", "alert_lead", "quiet_hours", "digest_time", "announce_new"}),
            (Rows{{"alert_mode", "off"},
                  {"alert_lead", "15"},
                  {"quiet_hours", "22-0"},
                  {"digest_time", "07:05"},
                  {"announce_new", "instant"}}));
  EXPECT_EQ(changes, 1);

  // A save that fails is told and sends no change notice.
  testing::refuseSetting(*store, "announce_new");
  EXPECT_EQ(say("alerts all").rfind("\u26A0\uFE0F ", 0), 0u);
  // The count is still 1 from the successful "alerts off" above.
  EXPECT_EQ(changes, 1);
}

TEST_F(EngineCommandsTest, MoreSendsTheWaitingPagesOneAtATime) {
  // Three lines of 1000 characters make a reply of 3002 with the line breaks. It is split at line
  // ends, so each page holds one whole line.
  const std::string line(1000, 'a');
  const EngineReply first = engine->paginate(textReply(line + "\n" + line + "\n" + line));
  ASSERT_EQ(first.text, line + "\n(more)");
  // Passes the parsed command straight to run, without going through the text parser.
  const auto more = [&] { return engine->run(command::More{}, nullopt); };
  EXPECT_EQ(more(), textReply(line + "\n(more)"));
  // The last page carries no "(more)" marker, and after it the queue is empty.
  EXPECT_EQ(more(), textReply(line));
  EXPECT_EQ(more(), textReply("That's everything."));
}

TEST_F(EngineCommandsTest, RunAnswersAConfirmItselfAndLeavesTheQuestionOpen) {
  putItem("item-1", ItemKind::todo, "Buy milk");
  engine->askDelete(std::nullopt, EngineRef::item("item-1"));
  ASSERT_TRUE(engine->pendingConfirmation());
  // An answer given through run does not reach the open question, so the delete is neither carried
  // out nor dropped.
  EXPECT_EQ(engine->run(command::Confirm{true}, std::nullopt), textReply("Nothing to confirm."));
  EXPECT_TRUE(engine->pendingConfirmation());
}

// Whatever the numbers, a command answers and nothing breaks.
TEST_F(EngineCommandsTest, AbsurdNumbersAreAnswered) {
  PavItem item = putItem("item-1", ItemKind::reminder, "Call mum");
  item.due = nyTime(2026, 3, 10, 17, 0);
  item.dueHasTime = true;
  items.put(item);
  // Sending "today" creates the numbered list that the cases below refer to, with the reminder as
  // number 1. It is an ASSERT because the cases mean nothing without that list.
  ASSERT_EQ(say("today").substr(0, 13), "Tue, Mar 10\n\n");

  const std::string gone =
      " in your last list (numbers expire after 30 minutes). Send today for a fresh one.";
  struct Case {
    std::string text;
    std::string reply;
  };
  // The large values are the limits of a signed 64-bit integer, so they parse as numbers and fail
  // only at the list lookup. The cases with item 1 find the reminder and then fail on the time,
  // where the amount is too large to use.
  const std::vector<Case> cases = {
      {"done 9223372036854775807", "\u26A0\uFE0F No item 9223372036854775807" + gone},
      {"done -9223372036854775808", "\u26A0\uFE0F No item -9223372036854775808" + gone},
      {"done 0", "\u26A0\uFE0F No item 0" + gone},
      {"snooze 9223372036854775807 1h", "\u26A0\uFE0F No item 9223372036854775807" + gone},
      {"move -1 fri", "\u26A0\uFE0F No item -1" + gone},
      {"edit 9223372036854775807 buy milk", "\u26A0\uFE0F No item 9223372036854775807" + gone},
      {"del 9223372036854775807", "\u26A0\uFE0F No item 9223372036854775807" + gone},
      {"snooze 1 99999999999999999999h",
       "Snooze until when? Try: snooze 1h, snooze tomorrow, snooze mon."},
      {"snooze 1 9223372036854775807m",
       "Snooze until when? Try: snooze 1h, snooze tomorrow, snooze mon."},
      {"move 1 99999999999999999999", "Move to when? Try: move 1 fri 4pm"},
      {"cal 99999999999999999999", "Which day? Try: cal tue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(say(c.text), c.reply);
  }
  // No case may have moved the reminder or left an undo row behind.
  EXPECT_EQ(items.at("item-1").due, nyTime(2026, 3, 10, 17, 0));
  EXPECT_TRUE(undoRows().empty());

  // A number beyond 64 bits is no number: the text is no command and is kept.
  EXPECT_EQ(say("done 99999999999999999999"),
            "\u2610 Todo: Done 99999999999999999999. Reply k if it's a task.");
}

}  // namespace
}  // namespace pavisk
