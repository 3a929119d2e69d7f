// The real program answering a newcomer's first messages: a snooze by a
// duration counted from now, a find that once said "Nothing matches" over
// what it listed, a when-question answered from today's schedule, a help
// that once promised a model this system lacks, and a status that once
// counted the chat as it was at start.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine/reply_formatter.hpp"
#include "model/resolved_date.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/date.hpp"
#include "support/messages_channel.hpp"
#include "support/quenbo_program.hpp"
#include "support/reply_texts.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

using namespace std::chrono_literals;

// Whether `reply` is the snooze reply that makes `title` due an hour after
// some instant from `before` to `after` (the program's clock is the real
// one), in the program's own calendar, the process's zone.
bool snoozedAnHourFrom(const std::string& reply, const std::string& title, Date before,
                       Date after) {
  const Calendar calendar = Calendar::current();
  const double from = std::floor(before.adding(3600).secondsSince1970() / 60) * 60;
  for (double minute = from; minute <= after.adding(3600).secondsSince1970(); minute += 60) {
    const ResolvedDate due{Date::fromSecondsSince1970(minute), std::nullopt, true, "1h"};
    for (const Date now : {before, after}) {
      if (reply ==
          "\U0001F4A4 " + title + " moved to " + ReplyFormatter::when(due, now, calendar) + ".")
        return true;
    }
  }
  return false;
}

// Eleven replies in all: the reply limit (twelve a minute) never pauses them.
TEST(QuenboChatAnswersTest, ANewcomersFirstMessagesGetTheAnswersTheyAskFor) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  QuenboProgram program(home.path(), home / "quenbo.log",
                        {"--headless", "--handle", "me@example.com"});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(eventually([&] {
    return program.log().find("running; the listener is on") != std::string::npos;
  })) << program.log();

  // Twenty notes while capture replies are off: saved without a word.
  for (int i = 1; i <= 20; ++i)
    phone.send("note: idea " + std::to_string(i));
  // Each message then waits for its own reply.
  const auto ask = [&](const std::string& text) -> std::string {
    const std::optional<std::string> reply = replyTo(phone, text);
    EXPECT_TRUE(reply) << text << "\n" << phone.show() << program.log();
    return reply.value_or("");
  };
  EXPECT_EQ(ask("replies on"), "\U0001F4AC I'll confirm every capture.");

  // A snooze by a duration counts from now, not from the due time ahead;
  // a day then keeps the time of day it gave.
  EXPECT_EQ(ask("call mum tomorrow 6pm").rfind("\u23F0 Reminder: Call mum, ", 0), 0u);
  const Date before = SystemClock::shared().now();
  const std::string snoozed = ask("snooze 1h");
  const Date after = SystemClock::shared().now();
  EXPECT_TRUE(snoozedAnHourFrom(snoozed, "Call mum", before, after)) << snoozed;
  const std::string shownTime = snoozed.substr(snoozed.rfind(' ', snoozed.size() - 5) + 1);
  EXPECT_EQ(ask("snooze tomorrow"), "\U0001F4A4 Call mum moved to Tomorrow " + shownTime);

  // A when-question about a named event finds it on the coming days.
  EXPECT_EQ(ask("team meeting tomorrow at 10").rfind("\U0001F4C5 Event: Team meeting, ", 0), 0u);
  const std::string when = ask("@quenbo when is the team meeting?");
  EXPECT_EQ(when.rfind("\u201CTeam meeting\u201D is ", 0), 0u) << when;
  EXPECT_NE(when.find(" at 10:00 AM.\n"), std::string::npos) << when;

  // With only a note matching, find shows no list header: the note is no
  // numbered entry.
  EXPECT_EQ(ask("note: the wifi password is on the router"),
            "\U0001F4DD Noted. Reply t to make it a todo.");
  EXPECT_EQ(ask("find wifi"),
            "Nothing matches \"wifi\".\n\U0001F4DD The wifi password is on the router");

  // No model is installed here: the help says how Quenbo understands, and
  // the assistant says why it cannot answer.
  const std::string help = ask("help");
  EXPECT_NE(help.find("No language model is installed here, so Quenbo understands by rules and "
                      "prefixes"),
            std::string::npos)
      << help;
  EXPECT_EQ(help.find("@quenai explain"), std::string::npos) << help;
  EXPECT_EQ(ask("@quenai explain compound interest simply"), kNoModelInstalled);

  // The status counts what the chat holds: every message but its own reply.
  const std::string status = ask("status");
  const std::size_t held = shownMessages(phone.show()).size() - 1;
  EXPECT_GE(held, 40u);
  EXPECT_NE(status.find("\nWatching chat "), std::string::npos) << status;
  EXPECT_NE(status.find(" (" + std::to_string(held) + " messages)\n"), std::string::npos)
      << status;
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

}  // namespace
}  // namespace pavisk::testing
