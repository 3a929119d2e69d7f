// When-questions to the real program through the self-chat, over a calendar
// that another program wrote before it started: a dentist appointment a
// week ago and another in ten days, a weekly yoga class that began almost two
// weeks ago, a birthday party with a place and a haircut. The questions about
// the schedule's own times answer from today's schedule, a follow-up naming
// a new subject answers about it, a question in the past tense names the
// latest past occurrence first, and "move 1" after an answer moves the
// occurrence that answer showed.
//
// The program runs on the real clock, in a zone where it is about noon when
// the test starts: "today" and "tomorrow" stay what they are while it runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/date_format.hpp"
#include "support/files.hpp"
#include "support/messages_channel.hpp"
#include "support/quenbo_program.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

// A fixed-offset zone in which `now` is between noon and one.
std::string zoneAtNoon(Date now) {
  const int offset = 12 - Calendar::utc().components(now).hour;
  // The sign of the Etc zones' names is the other way round.
  if (offset == 0)
    return "Etc/GMT";
  return offset > 0 ? "Etc/GMT-" + std::to_string(offset) : "Etc/GMT+" + std::to_string(-offset);
}

TEST(QuenboWhenQuestionsTest, WhenQuestionsAnswerWhatTheyAskAndANumberMovesTheShownOccurrence) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Date started = SystemClock::shared().now();
  const std::string zone = zoneAtNoon(started);
  const Calendar calendar = *Calendar::inZone(zone);
  const Date today = calendar.startOfDay(started);
  // The instant `days` after today at `hour` o'clock, and its texts.
  const auto at = [&](int days, int hour) {
    const DateComponents day = calendar.components(*calendar.addingDays(today, days));
    return *calendar.date(day.year, day.month, day.day, hour);
  };
  const auto utc = [](Date date) {
    return formatDate(date, "yyyyMMdd'T'HHmmss'Z'", Calendar::utc());
  };
  const auto dayText = [&](Date date) { return formatDate(date, "EEE, MMM d", calendar); };

  // The user's calendar, as another program wrote it.
  const std::filesystem::path collection = folder.calendars() / "home";
  std::filesystem::create_directories(collection);
  const auto event = [&](const std::string& uid, const std::string& title, Date start, Date end,
                         const std::string& extra) {
    writeText(collection / (uid + ".ics"),
              calendarWith("BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:" + utc(started) +
                           "\r\nSUMMARY:" + title + "\r\nDTSTART:" + utc(start) +
                           "\r\nDTEND:" + utc(end) + "\r\n" + extra + "END:VEVENT\r\n"));
  };
  event("dentist-past", "Dentist appointment", at(-7, 10), at(-7, 11), "");
  event("dentist-next", "Dentist appointment", at(10, 10), at(10, 11), "");
  event("yoga", "Yoga class", at(-13, 7), at(-13, 8), "RRULE:FREQ=WEEKLY\r\n");
  event("party", "Birthday party", at(3, 18), at(3, 21), "LOCATION:Anna's place\r\n");
  event("haircut", "Haircut", at(2, 11), at(2, 12), "");

  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  QuenboProgram program(home.path(), home / "quenbo.log",
                        {"--headless", "--handle", "me@example.com"}, {"TZ=" + zone});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(eventually([&] {
    return program.log().find("running; the listener is on") != std::string::npos;
  })) << program.log();
  // Eleven replies: the reply limit (twelve a minute) never holds one back.
  const auto ask = [&](const std::string& text) -> std::string {
    const std::optional<std::string> reply = replyTo(phone, text);
    EXPECT_TRUE(reply) << text << "\n" << phone.show() << program.log();
    return reply.value_or("");
  };

  // The schedule's own times: today's budget meeting.
  phone.send("budget meeting today at 5pm");
  ASSERT_TRUE(eventually([&] {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.calendars()))
      if (entry.path().extension() == ".ics" &&
          readText(entry.path()).find("SUMMARY:Budget meeting") != std::string::npos)
        return true;
    return false;
  })) << phone.show()
      << program.log();
  for (const char* question :
       {"@quenbo what time does my meeting start?", "@quenbo when is my first meeting?",
        "@quenbo when does my next meeting begin?", "@quenbo what time do my meetings end?",
        "@quenbo when is my earliest appointment?"}) {
    const std::string answer = ask(question);
    EXPECT_EQ(answer.rfind("\u201CBudget meeting\u201D is today at 5:00 PM.\n\n", 0), 0u)
        << question << "\n"
        << answer;
  }

  // A follow-up that names a new subject answers about it.
  const std::string party = ask("@quenbo where is the birthday party?");
  EXPECT_EQ(party.rfind("\u201CBirthday party\u201D is at Anna's place.\n\n", 0), 0u) << party;
  const std::string haircut = ask("@quenbo when is that haircut?");
  EXPECT_EQ(haircut.substr(0, haircut.find('\n')),
            "\u201CHaircut\u201D is " + formatDate(at(2, 11), "EEE", calendar) + " at 11:00 AM.")
      << haircut;
  EXPECT_EQ(haircut.find("Birthday"), std::string::npos) << haircut;

  // The past tense: the latest past one first.
  const std::string dentist = ask("@quenbo when did I last see the dentist?");
  EXPECT_EQ(dentist.substr(0, dentist.find("\n\n")),
            "\u201CDentist appointment\u201D is " + dayText(at(-7, 10)) + " at 10:00 AM.\n" +
                "\u201CDentist appointment\u201D is " + dayText(at(10, 10)) + " at 10:00 AM.")
      << dentist;

  // What is coming: tomorrow's class, and row 1 stands for it.
  const std::string yoga = ask("@quenbo when is the yoga class?");
  EXPECT_EQ(
      yoga.rfind("\u201CYoga class\u201D is tomorrow at 7:00 AM.\n\n\U0001F4C5 1. Yoga class\n", 0),
      0u)
      << yoga;
  const std::string moved = ask("move 1 tomorrow 9am");
  EXPECT_EQ(moved.rfind("\u27A1\uFE0F Yoga class moved to ", 0), 0u) << moved;
  // The series keeps its rule; only tomorrow's class has an override.
  const std::string file = readText(collection / "yoga.ics");
  EXPECT_NE(file.find("RRULE:FREQ=WEEKLY"), std::string::npos) << file;
  EXPECT_EQ(occurrences(file, "RECURRENCE-ID"), 1) << file;
  EXPECT_NE(file.find("RECURRENCE-ID:" + utc(at(1, 7))), std::string::npos) << file;
  EXPECT_NE(file.find("DTSTART:" + utc(at(1, 9))), std::string::npos) << file;

  // The last class was last week's; the next one is tomorrow's, moved.
  const std::string lastYoga = ask("@quenbo when was my last yoga class?");
  EXPECT_EQ(lastYoga.substr(0, lastYoga.find("\n\n")),
            "\u201CYoga class\u201D is " + dayText(at(-6, 7)) +
                " at 7:00 AM.\n\u201CYoga class\u201D is tomorrow at 9:00 AM.")
      << lastYoga;
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

}  // namespace
}  // namespace pavisk::testing
