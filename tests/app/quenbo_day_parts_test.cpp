// Captures that name a part of the day, texted to the real program through
// the self-chat: each is saved on the day and at the time the text gives,
// under the title the user wrote. A clock time or a day in the text wins
// over a part of the day, a part that goes with the date leaves the title
// with it, a part word that names the thing ("morning run", "parents
// evening") stays in the title, and a part of the day alone keeps its hour.
//
// The program runs on the real clock, in a zone where it is about noon when
// the test starts: "today" and "tomorrow" stay what they are while it runs,
// and "this afternoon at 4" is still to come.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/date_format.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/messages_channel.hpp"
#include "support/quenbo_program.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

// The calendar file whose entry has this title; empty when there is none.
std::string savedFile(const DataFolder& folder, const std::string& title) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.calendars())) {
    if (entry.path().extension() != ".ics")
      continue;
    const std::string file = readText(entry.path());
    if (file.find("\r\nSUMMARY:" + title + "\r\n") != std::string::npos)
      return file;
  }
  return "";
}

// The line of the file that starts with `name` (up to its line break).
std::string line(const std::string& file, const std::string& name) {
  const auto at = file.find("\r\n" + name);
  if (at == std::string::npos)
    return "";
  const auto start = at + 2;
  return file.substr(start, file.find("\r\n", start) - start);
}

TEST(QuenboDayPartsTest, APartOfTheDayGivesWayToTheDayAndTimeTheTextGives) {
  TempFolder home;
  const DataFolder folder{home.path()};
  const Date started = SystemClock::shared().now();
  const std::string zone = zoneAtNoon(started);
  const Calendar calendar = *Calendar::inZone(zone);
  const DateComponents today = calendar.components(started);
  // The wall time `hour`:`minute` `days` after today.
  const auto at = [&](int days, int hour, int minute) {
    const DateComponents day = calendar.components(*calendar.addingDays(started, days));
    return *calendar.date(day.year, day.month, day.day, hour, minute);
  };
  // Monday (weekday 2) after today; today's Monday morning has passed.
  const int toMonday = (2 - today.weekday + 7) % 7 == 0 ? 7 : (2 - today.weekday + 7) % 7;
  // The next 18 December, today's included (its 6:30 pm is still to come).
  const int decemberYear = today.month == 12 && today.day > 18 ? today.year + 1 : today.year;

  struct Capture {
    std::string text;
    std::string title;
    Date due;
  };
  const std::vector<Capture> captures = {
      {"morning run tomorrow at 6am", "Morning run", at(1, 6, 0)},
      {"evening walk tomorrow at 6pm", "Evening walk", at(1, 18, 0)},
      {"run tomorrow morning at 6am", "Run", at(1, 6, 0)},
      {"parents evening 18 December 6:30pm", "Parents evening",
       *calendar.date(decemberYear, 12, 18, 18, 30)},
      {"this afternoon at 4 collect parcel", "Collect parcel", at(0, 16, 0)},
      {"car service on Monday morning at 8:30", "Car service", at(toMonday, 8, 30)},
      {"call mom tomorrow morning", "Call mom", at(1, 9, 0)},
  };

  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  phone.init("me@example.com");
  QuenboProgram program(home.path(), home / "quenbo.log",
                        {"--headless", "--handle", "me@example.com"}, {"TZ=" + zone});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(eventually([&] {
    return program.log().find("running; the listener is on") != std::string::npos;
  })) << program.log();
  // Eight replies: the reply limit (twelve a minute) never holds one back.
  ASSERT_TRUE(replyTo(phone, "replies on")) << phone.show() << program.log();
  for (const Capture& c : captures) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string> reply = replyTo(phone, c.text);
    ASSERT_TRUE(reply) << phone.show() << program.log();
    // The reply names the entry by its title, and today's and tomorrow's
    // by their time as well.
    std::string expected = "\u23F0 Reminder: " + c.title + ", ";
    if (calendar.isSameDay(c.due, started))
      expected += "Today " + formatDate(c.due, "h:mm a", calendar);
    else if (calendar.isSameDay(c.due, at(1, 12, 0)))
      expected += "Tomorrow " + formatDate(c.due, "h:mm a", calendar);
    EXPECT_EQ(reply->rfind(expected, 0), 0u) << *reply;

    // Saved as a reminder due at that wall time.
    const std::string file = savedFile(folder, c.title);
    ASSERT_FALSE(file.empty()) << c.title;
    EXPECT_EQ(line(file, "DUE"),
              "DUE;TZID=" + zone + ":" + formatDate(c.due, "yyyyMMdd'T'HHmmss", calendar))
        << file;
  }
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

}  // namespace
}  // namespace pavisk::testing
