// Captures that name a part of the day, texted to the real program through
// the self-chat: each is saved on the day and at the time the text gives,
// under the title the user wrote. A clock time or a day in the text wins
// over a part of the day, a part that goes with the date leaves the title
// with it, a part word that names the thing ("morning run", "parents
// evening") stays in the title, and a part of the day alone keeps its hour.
// The words of a date phrase are read together wherever they stand, through
// the self-chat, its edits and snoozes, and the dashboard's command line.
//
// The program runs on the real clock, in a zone where it is about noon when
// the test starts: "today" and "tomorrow" stay what they are while it runs,
// and "this afternoon at 4" is still to come.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/dashboard_command_line.hpp"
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

// The program in a zone where it is about noon, with its self-chat.
class QuenboDayPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    phone.init("me@example.com");
    program = std::make_unique<QuenboProgram>(
        home.path(), home / "quenbo.log",
        std::vector<std::string>{"--headless", "--handle", "me@example.com"},
        std::vector<std::string>{"TZ=" + zone});
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(eventually([&] {
      return program->log().find("running; the listener is on") != std::string::npos;
    })) << program->log();
  }

  void TearDown() override {
    if (program) {
      EXPECT_EQ(program->terminate(), 0) << program->log();
    }
  }

  // The wall time `hour`:`minute` `days` after today.
  Date at(int days, int hour, int minute) const {
    const DateComponents day = calendar.components(*calendar.addingDays(started, days));
    return *calendar.date(day.year, day.month, day.day, hour, minute);
  }

  // A date as the calendar files write it in the zone.
  std::string wall(Date date) const { return formatDate(date, "yyyyMMdd'T'HHmmss", calendar); }

  // The line of the saved entry with this title that gives its date (of
  // its own component: an event's file holds its zone's rules first).
  std::string saved(const std::string& title, const std::string& name) const {
    const std::string file = savedFile(folder, title);
    const auto entry = std::min(file.find("BEGIN:VTODO"), file.find("BEGIN:VEVENT"));
    return line(entry == std::string::npos ? file : file.substr(entry), name);
  }

  // The program's reply in the chat to `text`.
  std::string ask(const std::string& text) const {
    const std::optional<std::string> reply = replyTo(phone, text);
    EXPECT_TRUE(reply) << text << "\n" << phone.show() << program->log();
    return reply.value_or("");
  }

  TempFolder home;
  const DataFolder folder{home.path()};
  const Date started = SystemClock::shared().now();
  const std::string zone = zoneAtNoon(started);
  const Calendar calendar = *Calendar::inZone(zone);
  const DateComponents today = calendar.components(started);
  const Phone phone{QUENBO_MESSAGES_PROGRAM, folder};
  std::unique_ptr<QuenboProgram> program;
};

TEST_F(QuenboDayPartsTest, APartOfTheDayGivesWayToTheDayAndTimeTheTextGives) {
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

  // Eight replies: the reply limit (twelve a minute) never holds one back.
  ASSERT_TRUE(replyTo(phone, "replies on")) << phone.show() << program->log();
  for (const Capture& c : captures) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string> reply = replyTo(phone, c.text);
    ASSERT_TRUE(reply) << phone.show() << program->log();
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
}

// The list number the reply gives the entry with this title; 0 when it
// lists none.
int listedNumber(const std::string& list, const std::string& title) {
  const std::string entry = ". " + title;
  for (auto at = list.find(entry); at != std::string::npos; at = list.find(entry, at + 1)) {
    const std::size_t end = at + entry.size();
    if (end < list.size() && list[end] != '\n' && list[end] != ' ' && list[end] != ',')
      continue;
    std::size_t start = at;
    while (start > 0 && list[start - 1] >= '0' && list[start - 1] <= '9')
      --start;
    if (start < at)
      return std::stoi(list.substr(start, at - start));
  }
  return 0;
}

TEST_F(QuenboDayPartsTest, TheWordsOfADatePhraseAreReadTogetherWhereverTheyStand) {
  // Friday (weekday 6) from today on: its 15:00 and 21:00 are still to come.
  const int toFriday = (6 - today.weekday + 7) % 7;

  // Ten replies in the chat: the reply limit (twelve a minute) never holds
  // one back.
  ASSERT_EQ(ask("replies on"), "\U0001F4AC I'll confirm every capture.");

  struct Capture {
    std::string text;
    std::string title;
    Date due;
  };
  // Reminders, in the chat.
  for (const Capture& c : std::vector<Capture>{
           {"call Sam at 8, tomorrow evening", "Call Sam", at(1, 20, 0)},
           {"run at 6, tomorrow morning", "Run", at(1, 6, 0)},
           {"parents evening at 8", "Parents evening", at(0, 20, 0)},
           // The morning has passed.
           {"call the plumber morning at 7", "Call the plumber morning", at(1, 7, 0)},
           {"walk in the evening sun", "Walk sun", at(0, 18, 0)},
       }) {
    SCOPED_TRACE(c.text);
    const std::string reply = ask(c.text);
    EXPECT_EQ(reply.rfind("\u23F0 Reminder: " + c.title + ", " +
                              (calendar.isSameDay(c.due, started) ? "Today " : "Tomorrow ") +
                              formatDate(c.due, "h:mm a", calendar),
                          0),
              0u)
        << reply;
    EXPECT_EQ(saved(c.title, "DUE"), "DUE;TZID=" + zone + ":" + wall(c.due));
  }
  // An event.
  ask("tomorrow night at 9 party");
  EXPECT_EQ(saved("Party", "DTSTART"), "DTSTART;TZID=" + zone + ":" + wall(at(1, 21, 0)));

  // An edit and a snooze read their dates as a capture does.
  const std::string list = ask("today");
  const int walk = listedNumber(list, "Walk sun");
  const int parents = listedNumber(list, "Parents evening");
  ASSERT_NE(walk, 0) << list;
  ASSERT_NE(parents, 0) << list;
  const std::string edited = ask("edit " + std::to_string(walk) + " walk at 8 tomorrow night");
  EXPECT_EQ(edited.rfind("\u270F\uFE0F \u23F0 Reminder: Walk, Tomorrow 8:00 PM", 0), 0u) << edited;
  EXPECT_EQ(saved("Walk", "DUE"), "DUE;TZID=" + zone + ":" + wall(at(1, 20, 0)));
  EXPECT_EQ(savedFile(folder, "Walk sun"), "");
  ask("snooze " + std::to_string(parents) + " at 9, tomorrow evening");
  EXPECT_EQ(saved("Parents evening", "DUE"), "DUE;TZID=" + zone + ":" + wall(at(1, 21, 0)));

  // The dashboard's command line.
  for (const Capture& c : std::vector<Capture>{
           {"text Kim at 9, tomorrow morning", "Text Kim", at(1, 9, 0)},
           {"eod report friday at 3pm", "Eod report", at(toFriday, 15, 0)},
           {"midnight snack list tomorrow at 4pm", "Midnight snack list", at(1, 16, 0)},
       }) {
    SCOPED_TRACE(c.text);
    const std::string reply = dashboardCommandReply(home.path(), c.text);
    EXPECT_EQ(reply.rfind("\u23F0 Reminder: " + c.title + ", ", 0), 0u) << reply;
    EXPECT_EQ(saved(c.title, "DUE"), "DUE;TZID=" + zone + ":" + wall(c.due));
  }
  dashboardCommandReply(home.path(), "meet Jo at 9 on friday in the evening");
  EXPECT_EQ(saved("Meet Jo", "DTSTART"), "DTSTART;TZID=" + zone + ":" + wall(at(toFriday, 21, 0)));
  dashboardCommandReply(home.path(), "book the weekend getaway by friday");
  EXPECT_EQ(saved("Book the weekend getaway", "DUE"),
            "DUE;VALUE=DATE:" + formatDate(at(toFriday, 12, 0), "yyyyMMdd", calendar));
}

// "the 22nd": a day of the month with its ordinal suffix.
std::string dayOfMonthOrdinal(int day) {
  const char* suffix = "th";
  if (day % 100 < 11 || day % 100 > 13) {
    if (day % 10 == 1)
      suffix = "st";
    else if (day % 10 == 2)
      suffix = "nd";
    else if (day % 10 == 3)
      suffix = "rd";
  }
  return std::to_string(day) + suffix;
}

// A day and a clock time with the thing between them make one date, through
// the chat, an edit, a snooze and a move, and the dashboard's command line:
// every word that went into the date leaves the title, and a short weekday
// that is a word stays one.
TEST_F(QuenboDayPartsTest, ADayAndATimeApartMakeOneDateWhereverTheUserTypesThem) {
  // The weekday `days` after today, as people type it.
  const auto weekday = [&](int days) { return formatDate(at(days, 12, 0), "EEEE", calendar); };

  // Eleven replies in the chat: the reply limit (twelve a minute) never
  // holds one back.
  ASSERT_EQ(ask("replies on"), "\U0001F4AC I'll confirm every capture.");
  struct Capture {
    std::string text;
    std::string title;
    Date due;
    const char* day;  // the reply's day, or nullptr for a weekday's name
  };
  for (const Capture& c : std::vector<Capture>{
           {"7pm pilates " + weekday(2), "Pilates", at(2, 19, 0), nullptr},
           {"tomorrow call mum at 6", "Call mum", at(1, 18, 0), "Tomorrow"},
           {"in the evening water the plants " + weekday(2), "Water the plants", at(2, 18, 0),
            nullptr},
           {"feed baby tonight at 2", "Feed baby", at(1, 2, 0), "Tomorrow"},
           {"8 in the evening stretch", "Stretch", at(0, 20, 0), "Today"},
           {"quiz at 7, in the evening", "Quiz", at(0, 19, 0), "Today"},
       }) {
    SCOPED_TRACE(c.text);
    const std::string reply = ask(c.text);
    const std::string day = c.day ? c.day : formatDate(c.due, "EEE", calendar);
    EXPECT_EQ(reply.rfind("\u23F0 Reminder: " + c.title + ", " + day + " " +
                              formatDate(c.due, "h:mm a", calendar),
                          0),
              0u)
        << reply;
    EXPECT_EQ(saved(c.title, "DUE"), "DUE;TZID=" + zone + ":" + wall(c.due));
  }

  // An edit, a snooze and a move read their dates as a capture does.
  const std::string list = ask("today");
  const int stretch = listedNumber(list, "Stretch");
  const int quiz = listedNumber(list, "Quiz");
  ASSERT_NE(stretch, 0) << list;
  ASSERT_NE(quiz, 0) << list;
  const std::string edited = ask("edit " + std::to_string(stretch) + " 9:30 physio " + weekday(3));
  EXPECT_EQ(edited.rfind("\u270F\uFE0F \u23F0 Reminder: Physio, ", 0), 0u) << edited;
  EXPECT_EQ(saved("Physio", "DUE"), "DUE;TZID=" + zone + ":" + wall(at(3, 9, 30)));
  EXPECT_EQ(savedFile(folder, "Stretch"), "");
  const std::string snoozed = ask("snooze " + std::to_string(quiz) + " tomorrow, evening at 8");
  EXPECT_EQ(snoozed.rfind("\U0001F4A4 Quiz moved to Tomorrow 8:00 PM", 0), 0u) << snoozed;
  EXPECT_EQ(saved("Quiz", "DUE"), "DUE;TZID=" + zone + ":" + wall(at(1, 20, 0)));
  const std::string moved =
      ask("move " + std::to_string(quiz) + " " + weekday(4) + " 7 in the evening");
  EXPECT_EQ(moved.rfind("\u27A1\uFE0F Quiz moved to " + formatDate(at(4, 19, 0), "EEE", calendar) +
                            " 7:00 PM",
                        0),
            0u)
      << moved;
  EXPECT_EQ(saved("Quiz", "DUE"), "DUE;TZID=" + zone + ":" + wall(at(4, 19, 0)));

  // The dashboard's command line.
  // Wednesday (weekday 4) from today on: its 15:00 is still to come.
  const int toWednesday = (4 - today.weekday + 7) % 7;
  dashboardCommandReply(home.path(), "osteo weds 3pm");
  EXPECT_EQ(saved("Osteo", "DUE"), "DUE;TZID=" + zone + ":" + wall(at(toWednesday, 15, 0)));
  dashboardCommandReply(home.path(), "at 4pm dentist on the " +
                                         dayOfMonthOrdinal(calendar.components(at(3, 12, 0)).day));
  EXPECT_EQ(saved("Dentist", "DTSTART"), "DTSTART;TZID=" + zone + ":" + wall(at(3, 16, 0)));
  dashboardCommandReply(home.path(), "concert " + weekday(5) + ", 8 in the evening");
  EXPECT_EQ(saved("Concert", "DTSTART"), "DTSTART;TZID=" + zone + ":" + wall(at(5, 20, 0)));
  dashboardCommandReply(home.path(), "tomorrow's standup at 9");
  EXPECT_EQ(saved("Standup", "DTSTART"), "DTSTART;TZID=" + zone + ":" + wall(at(1, 9, 0)));
  const std::string todo = dashboardCommandReply(home.path(), "sun cream and hat");
  EXPECT_EQ(todo.rfind("\u2610 Todo: Sun cream and hat", 0), 0u) << todo;
  EXPECT_NE(savedFile(folder, "Sun cream and hat"), "");
  EXPECT_EQ(saved("Sun cream and hat", "DUE"), "");
}

// The other ways people write a day and a time, texted through the
// self-chat, then an edit and a move: an ordinal that counts the noun after
// it stays in the title, a day of the month without "the" and after its
// weekday, a clock with a full stop, "in N days" with a time, a bare hour
// after "tonight", a weekday of next week.
TEST_F(QuenboDayPartsTest, TheOtherWaysOfWritingADayAndATimeThroughTheChat) {
  // "Thu 17th": the weekday `days` after today with its day of the month.
  const auto weekdayAndDate = [&](int days) {
    return formatDate(at(days, 12, 0), "EEE", calendar) + " " +
           dayOfMonthOrdinal(calendar.components(at(days, 12, 0)).day);
  };
  // Eleven replies in the chat: the reply limit (twelve a minute) never
  // holds one back.
  ASSERT_EQ(ask("replies on"), "\U0001F4AC I'll confirm every capture.");
  struct Capture {
    std::string text;
    std::string title;
    Date due;
  };
  for (const Capture& c : std::vector<Capture>{
           {"watch the 2nd episode tonight", "Watch the 2nd episode", at(0, 20, 0)},
           {"remind me to take the pills at 9.30pm", "Take the pills", at(0, 21, 30)},
           {"bins out tonight 10", "Bins out", at(0, 22, 0)},
           {"gym 7.15am tomorrow", "Gym", at(1, 7, 15)},
           {"call the bank in 2 days at 9am", "Call the bank", at(2, 9, 0)},
           {weekdayAndDate(3) + " physio at 10am", "Physio", at(3, 10, 0)},
       }) {
    SCOPED_TRACE(c.text);
    const std::string reply = ask(c.text);
    EXPECT_EQ(reply.rfind("\u23F0 Reminder: " + c.title + ", ", 0), 0u) << reply;
    EXPECT_EQ(saved(c.title, "DUE"), "DUE;TZID=" + zone + ":" + wall(c.due));
  }
  // No date: the ordinal counts the floor.
  const std::string todo = ask("book the 3rd floor meeting room");
  EXPECT_EQ(todo.rfind("\u2610 Todo: Book the 3rd floor meeting room", 0), 0u) << todo;
  EXPECT_NE(savedFile(folder, "Book the 3rd floor meeting room"), "");
  EXPECT_EQ(saved("Book the 3rd floor meeting room", "DUE"), "");

  // An edit and a move read their dates as a capture does.
  const std::string list = ask("today");
  const int pills = listedNumber(list, "Take the pills");
  const int bins = listedNumber(list, "Bins out");
  ASSERT_NE(pills, 0) << list;
  ASSERT_NE(bins, 0) << list;
  const std::string edited = ask("edit " + std::to_string(pills) + " take the pills at 9.45 on " +
                                 dayOfMonthOrdinal(calendar.components(at(3, 12, 0)).day));
  EXPECT_EQ(edited.rfind("\u270F\uFE0F \u23F0 Reminder: Take the pills, ", 0), 0u) << edited;
  EXPECT_EQ(saved("Take the pills", "DUE"), "DUE;TZID=" + zone + ":" + wall(at(3, 9, 45)));
  // The Friday of the Monday-to-Sunday week after this one.
  const int toMonday = (2 - today.weekday + 7) % 7 == 0 ? 7 : (2 - today.weekday + 7) % 7;
  const std::string moved = ask("move " + std::to_string(bins) + " friday next week at 10");
  EXPECT_EQ(moved.rfind("\u27A1\uFE0F Bins out moved to ", 0), 0u) << moved;
  EXPECT_EQ(saved("Bins out", "DUE"), "DUE;TZID=" + zone + ":" + wall(at(toMonday + 4, 10, 0)));
}

}  // namespace
}  // namespace pavisk::testing
