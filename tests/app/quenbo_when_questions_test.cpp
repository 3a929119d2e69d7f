// When-questions to the real program through the self-chat, over a calendar
// that another program wrote before it started: a dentist appointment a
// week ago and another in ten days, a weekly yoga class that began almost two
// weeks ago, a birthday party with a place and a haircut. The questions about
// the schedule's own times answer from today's schedule, a follow-up naming
// a new subject answers about it, a question in the past tense names the
// latest past occurrence first, and "move 1" after an answer moves the
// occurrence that answer showed.
//
// With the budget meeting and a todo tagged #gym saved, questions worded
// with will, we, our, going to… answer from the schedule, the overview or
// the tagged entries, since those words name no saved entry. A question
// about a meeting names an entry only as a whole ("after lunch" names no
// meeting), and "Will" in "call Will" is a name. A new user's questions
// name an entry only by the words they call it, and their answers hold that
// entry alone. With the calendar folder replaced by a plain file, the
// questions that read the calendars answer the access error the lists give,
// whichever agent the dashboard is asked to choose.
//
// The program runs on the real clock, in a zone where it is about noon when
// the test starts: "today" and "tomorrow" stay what they are while it runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/dashboard_command_line.hpp"
#include "support/date_format.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"
#include "support/messages_channel.hpp"
#include "support/quenbo_program.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

std::string utcText(Date date) {
  return formatDate(date, "yyyyMMdd'T'HHmmss'Z'", Calendar::utc());
}

// Whether an entry with this title is in the calendar folder.
bool calendarsHold(const DataFolder& folder, const std::string& title) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.calendars()))
    if (entry.path().extension() == ".ics" &&
        readText(entry.path()).find("SUMMARY:" + title) != std::string::npos)
      return true;
  return false;
}

// What the dashboard answers to `body` posted to `target` ("/api/command",
// "/api/ask").
Json dashboardAnswer(const TempFolder& home, const std::string& target, const Json& body) {
  const HttpResult answer = dashboardPost(home.path(), target, body);
  EXPECT_EQ(answer.status, 200) << target << " " << body.dump() << "\n"
                                << answer.body << answer.error;
  return answer.status == 200 ? Json::parse(answer.body) : Json::object();
}

// The reply of the dashboard's command line to `text`.
std::string dashboardCommand(const TempFolder& home, const std::string& text) {
  const Json answer = dashboardAnswer(home, "/api/command", Json{{"text", text}});
  return answer.contains("reply") ? answer.at("reply").get<std::string>() : "";
}

// The text of the dashboard's answer to a question for `agent` ("quenbo",
// "quenai", "auto").
std::string dashboardAsk(const TempFolder& home, const std::string& text,
                         const std::string& agent) {
  const Json answer = dashboardAnswer(home, "/api/ask", Json{{"text", text}, {"agent", agent}});
  return answer.contains("text") ? answer.at("text").get<std::string>() : "";
}

// The phone with its self-chat and the program started on the folder in
// `zone`, as the user has them.
struct SelfChat {
  // `more` are further arguments of the program ("--calendars", a folder).
  SelfChat(const TempFolder& home, const DataFolder& folder, const std::string& zone,
           const std::vector<std::string>& more = {})
      : phone(QUENBO_MESSAGES_PROGRAM, folder),
        chat(phone.init("me@example.com")),
        program(home.path(), home / "quenbo.log", arguments(more), {"TZ=" + zone}) {}

  static std::vector<std::string> arguments(const std::vector<std::string>& more) {
    std::vector<std::string> all = {"--headless", "--handle", "me@example.com"};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

  // Whether the program started and its listener is on.
  bool running() {
    return program.started() && eventually([&] {
             return program.log().find("running; the listener is on") != std::string::npos;
           });
  }
  // Each question is answered with today's budget meeting at 5 PM.
  void expectTodaysBudgetMeeting(std::initializer_list<const char*> questions) {
    for (const char* question : questions) {
      const std::string answer = ask(question);
      EXPECT_EQ(answer.rfind("\u201CBudget meeting\u201D is today at 5:00 PM.\n\n", 0), 0u)
          << question << "\n"
          << answer;
    }
  }
  // Texts the captures (saved without a reply: capture replies are off) and
  // waits until the calendar folder holds each of the titles.
  bool saves(const DataFolder& folder, std::initializer_list<const char*> texts,
             std::initializer_list<const char*> titles) {
    for (const char* text : texts)
      phone.send(text);
    return eventually([&] {
      return std::all_of(titles.begin(), titles.end(),
                         [&](const char* title) { return calendarsHold(folder, title); });
    });
  }
  // Sends `text` and waits for the program's reply.
  std::string ask(const std::string& text) {
    const std::optional<std::string> reply = replyTo(phone, text);
    EXPECT_TRUE(reply) << text << "\n" << phone.show() << program.log();
    return reply.value_or("");
  }

  Phone phone;
  std::string chat;  // made before the program starts
  QuenboProgram program;
};

// A data folder and a calendar in a zone where it is about noon, with a
// collection that another program writes into.
class QuenboWhenQuestionsTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(collection); }

  // The instant `days` after today at `hour` o'clock.
  Date at(int days, int hour) const {
    const DateComponents day = calendar.components(*calendar.addingDays(today, days));
    return *calendar.date(day.year, day.month, day.day, hour);
  }
  // "Fri, Apr 24".
  std::string dayText(Date date) const { return formatDate(date, "EEE, MMM d", calendar); }
  // An event as another program writes it.
  void event(const std::string& uid, const std::string& title, Date start, Date end,
             const std::string& extra) const {
    writeText(collection / (uid + ".ics"),
              calendarWith("BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:" + utcText(started) +
                           "\r\nSUMMARY:" + title + "\r\nDTSTART:" + utcText(start) +
                           "\r\nDTEND:" + utcText(end) + "\r\n" + extra + "END:VEVENT\r\n"));
  }

  TempFolder home;
  DataFolder folder{home.path()};
  Date started = SystemClock::shared().now();
  std::string zone = zoneAtNoon(started);
  Calendar calendar = *Calendar::inZone(zone);
  Date today = calendar.startOfDay(started);
  std::filesystem::path collection = folder.calendars() / "home";
};

TEST_F(QuenboWhenQuestionsTest, WhenQuestionsAnswerWhatTheyAskAndANumberMovesTheShownOccurrence) {
  const auto utc = utcText;

  // The user's calendar, as another program wrote it.
  event("dentist-past", "Dentist appointment", at(-7, 10), at(-7, 11), "");
  event("dentist-next", "Dentist appointment", at(10, 10), at(10, 11), "");
  event("yoga", "Yoga class", at(-13, 7), at(-13, 8), "RRULE:FREQ=WEEKLY\r\n");
  event("party", "Birthday party", at(3, 18), at(3, 21), "LOCATION:Anna's place\r\n");
  event("haircut", "Haircut", at(2, 11), at(2, 12), "");

  SelfChat self(home, folder, zone);
  ASSERT_TRUE(self.running()) << self.program.log();
  const Phone& phone = self.phone;
  QuenboProgram& program = self.program;
  // Eleven replies: the reply limit (twelve a minute) never holds one back.
  const auto ask = [&](const std::string& text) { return self.ask(text); };

  // The schedule's own times: today's budget meeting.
  phone.send("budget meeting today at 5pm");
  ASSERT_TRUE(eventually([&] { return calendarsHold(folder, "Budget meeting"); }))
      << phone.show() << program.log();
  self.expectTodaysBudgetMeeting(
      {"@quenbo what time does my meeting start?", "@quenbo when is my first meeting?",
       "@quenbo when does my next meeting begin?", "@quenbo what time do my meetings end?",
       "@quenbo when is my earliest appointment?"});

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

// With "budget meeting today at 5pm" saved, a todo tagged #gym, a dentist
// appointment in ten days, and titles that hold the words questions are
// worded with ("Call Will", "Our anniversary dinner"): the words a
// when-question asks with (will, we, our, going to…) name no entry, so the
// question reads the schedule, the overview or the tagged entries, as the
// rest of its words say, and the assistant hands it to the entries as well;
// what names a saved entry is answered with that entry.
TEST_F(QuenboWhenQuestionsTest, WhenQuestionsInEverydayWordsKeepTheirRoutes) {
  event("dentist", "Dentist appointment", at(10, 10), at(10, 11), "");
  event("anniversary", "Our anniversary dinner", at(4, 20), at(4, 22), "");

  SelfChat self(home, folder, zone);
  ASSERT_TRUE(self.running()) << self.program.log();
  QuenboProgram& program = self.program;
  ASSERT_TRUE(self.saves(folder,
                         {"budget meeting today at 5pm", "t stretch at the gym tomorrow #gym",
                          "t call Will tomorrow"},
                         {"Budget meeting", "Stretch at the gym", "Call Will"}))
      << self.phone.show() << program.log();
  // Eleven replies: the reply limit (twelve a minute) never holds one back.
  const auto ask = [&](const std::string& text) { return self.ask(text); };

  // The schedule.
  self.expectTodaysBudgetMeeting(
      {"@quenbo when will my meeting start?", "@quenbo when will I be free?",
       "@quenbo when is my meeting going to start?", "@quenbo when\u2019s the earliest I'm free?",
       "@quenbo when is our next meeting?", "@quenbo when are we meeting?"});
  // The overview.
  const std::string progress = ask("@quenbo when will I see progress?");
  EXPECT_EQ(progress.rfind("Status as of ", 0), 0u) << progress;
  EXPECT_NE(progress.find("\n\U0001F4C5 Calendar: 1 event today, "), std::string::npos) << progress;
  // The tagged entries, to the entries agent and to the assistant alike.
  for (const char* question : {"@quenbo when do I go to #gym?", "@quenbo when am I doing #gym?",
                               "@quenai when do I go to #gym?"}) {
    const std::string answer = ask(question);
    EXPECT_EQ(answer.rfind("\u201CStretch at the gym\u201D is due tomorrow.\n\n", 0), 0u)
        << question << "\n"
        << answer;
  }
  // A saved entry named.
  const std::string named = ask("@quenbo when is the dentist appointment?");
  EXPECT_EQ(
      named.rfind("\u201CDentist appointment\u201D is " + dayText(at(10, 10)) + " at 10:00 AM.\n\n",
                  0),
      0u)
      << named;
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

// With a meeting today, lunch with Sam tomorrow, a weekly review on Sunday
// and calls to Will and to mom saved, as a new user has them: a question
// about a meeting that a word of another title only qualifies reads the
// schedule; one that names an entry as a whole answers about it, "Will"
// beside "call" included; to the entries agent, the assistant and the
// dashboard alike.
TEST_F(QuenboWhenQuestionsTest, AWhenQuestionNamesAnEntryOnlyAsAWhole) {
  // No other program's collection: the program makes its own calendars.
  std::filesystem::remove(collection);
  SelfChat self(home, folder, zone);
  ASSERT_TRUE(self.running()) << self.program.log();
  QuenboProgram& program = self.program;
  ASSERT_TRUE(self.saves(folder,
                         {"budget meeting today at 5pm", "lunch with Sam tomorrow at 1pm",
                          "t weekly review sunday", "call Will tomorrow at 3pm",
                          "t call mom tomorrow"},
                         {"Budget meeting", "Lunch with Sam", "Weekly review", "Call Will",
                          "Call mom"}))
      << self.phone.show() << program.log();
  // Nine replies: the reply limit (twelve a minute) never holds one back.
  const auto firstLine = [&](const std::string& question) {
    const std::string answer = self.ask(question);
    return answer.substr(0, answer.find('\n'));
  };

  // A meeting asked about: the schedule.
  self.expectTodaysBudgetMeeting({"@quenbo when is my next meeting after lunch?",
                                  "@quenai when is my weekly meeting?",
                                  "@quenai when will my meeting start?"});
  EXPECT_EQ(dashboardCommand(home, "@quenbo when is my weekly meeting?")
                .rfind("\u201CBudget meeting\u201D is today at 5:00 PM.\n\n", 0),
            0u);

  // Entries named as a whole.
  EXPECT_EQ(firstLine("@quenbo when is lunch with Sam?"),
            "\u201CLunch with Sam\u201D is tomorrow at 1:00 PM.");
  EXPECT_EQ(
      firstLine("@quenbo when is the weekly review?").rfind("\u201CWeekly review\u201D is due ", 0),
      0u);
  EXPECT_EQ(firstLine("@quenbo when should I call mom?"), "\u201CCall mom\u201D is due tomorrow.");
  for (const char* question :
       {"@quenbo when do I call Will?", "@quenai when is my call with Will?"}) {
    const std::string answer = self.ask(question);
    EXPECT_EQ(answer.rfind("\u201CCall Will\u201D is ", 0), 0u) << question << "\n" << answer;
    EXPECT_EQ(answer.find("Call mom"), std::string::npos) << question << "\n" << answer;
  }
  const std::string asked = dashboardAsk(home, "when do I call Will?", "quenbo");
  EXPECT_EQ(asked.rfind("\u201CCall Will\u201D is ", 0), 0u) << asked;
  EXPECT_EQ(asked.find("Call mom"), std::string::npos) << asked;
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

// A new user's entries, as the user has them: lunch with Sam tomorrow at
// 1 PM and the budget meeting today texted, a morning run tomorrow, afternoon
// tea with Grandma, a team meeting and drinks with Bill in a calendar another
// program wrote, and a todo to pay the water bill. A question about being
// free or busy, a part of the day or a phrase that places the time reads
// the schedule; a question naming an entry by the words it calls it answers
// with that entry alone (no "tea" for the team, no water bill for Bill): on
// the self-chat and on the dashboard, to every agent.
TEST_F(QuenboWhenQuestionsTest, AWhenQuestionNamesAnEntryByTheWordsItCallsIt) {
  event("run", "Morning run", at(1, 7), at(1, 8), "");
  event("tea", "Afternoon tea with Grandma", at(4, 15), at(4, 16), "");
  event("team", "Team meeting", at(2, 10), at(2, 11), "");
  event("drinks", "Drinks with Bill", at(3, 18), at(3, 20), "");
  SelfChat self(home, folder, zone);
  ASSERT_TRUE(self.running()) << self.program.log();
  QuenboProgram& program = self.program;
  ASSERT_TRUE(self.saves(
      folder,
      {"budget meeting today at 5pm", "lunch with Sam tomorrow at 1pm", "t pay the water bill"},
      {"Budget meeting", "Lunch with Sam", "Pay the water bill"}))
      << self.phone.show() << program.log();
  // Seven replies: the reply limit (twelve a minute) never holds one back.
  self.expectTodaysBudgetMeeting({"@quenbo when am I free after lunch?",
                                  "@quenai when is my meeting in the morning?",
                                  "@quenbo when is my afternoon meeting?"});
  const std::string team = self.ask("@quenbo when is the team meeting?");
  EXPECT_EQ(team.rfind("\u201CTeam meeting\u201D is " + formatDate(at(2, 10), "EEE", calendar) +
                           " at 10:00 AM.\n\n",
                       0),
            0u)
      << team;
  EXPECT_EQ(team.find("Afternoon tea"), std::string::npos) << team;
  const std::string bill = self.ask("@quenai when is my meeting with Bill?");
  const std::string drinks =
      "\u201CDrinks with Bill\u201D is " + formatDate(at(3, 18), "EEE", calendar) + " at 6:00 PM.";
  EXPECT_EQ(bill.rfind(drinks + "\n\n", 0), 0u) << bill;
  EXPECT_EQ(bill.find("water bill"), std::string::npos) << bill;
  const std::string lunch = self.ask("@quenbo when is lunch with Sam?");
  EXPECT_EQ(lunch.substr(0, lunch.find('\n')), "\u201CLunch with Sam\u201D is tomorrow at 1:00 PM.");
  const std::string run = self.ask("@quenbo when is my morning run?");
  EXPECT_EQ(run.substr(0, run.find('\n')), "\u201CMorning run\u201D is tomorrow at 7:00 AM.");

  for (const char* agent : {"quenbo", "quenai", "auto"}) {
    EXPECT_EQ(dashboardAsk(home, "when am I busy after lunch?", agent),
              "\u201CBudget meeting\u201D is today at 5:00 PM.")
        << agent;
    EXPECT_EQ(dashboardAsk(home, "when is my meeting with Bill?", agent), drinks) << agent;
  }
  for (const char* agent : {"quenbo", "auto"}) {
    const std::string asked = dashboardAsk(home, "when is the team meeting?", agent);
    EXPECT_EQ(asked.rfind("\u201CTeam meeting\u201D is ", 0), 0u) << agent << "\n" << asked;
    EXPECT_EQ(asked.find("Afternoon tea"), std::string::npos) << agent << "\n" << asked;
  }
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

// A new user's entries whose titles share words: a todo to call the plumber
// tomorrow at 10 AM texted, and in a calendar another program wrote the
// plumber's visit in two days, free yoga in three, a ski trip all day and a
// train to Geneva at 7 AM in four. A question answers about every entry its
// words name, the one whose words it writes first (the plumber's todo shares
// "the"; Geneva is a name, typed in lower case), on the self-chat and on the
// dashboard's command line; free yoga is an entry, while being free asks
// for the schedule.
TEST_F(QuenboWhenQuestionsTest, AWhenQuestionAnswersAboutEveryEntryItsWordsName) {
  event("visit", "Plumber visit", at(2, 14), at(2, 15), "");
  event("yoga", "Free yoga", at(3, 17), at(3, 18), "");
  event("train", "Train to Geneva", at(4, 7), at(4, 11), "");
  writeText(collection / "ski.ics",
            calendarWith("BEGIN:VEVENT\r\nUID:ski\r\nDTSTAMP:" + utcText(started) +
                         "\r\nSUMMARY:Ski trip\r\nDTSTART;VALUE=DATE:" +
                         formatDate(at(4, 12), "yyyyMMdd", calendar) + "\r\nDTEND;VALUE=DATE:" +
                         formatDate(at(5, 12), "yyyyMMdd", calendar) + "\r\nEND:VEVENT\r\n"));
  SelfChat self(home, folder, zone);
  ASSERT_TRUE(self.running()) << self.program.log();
  QuenboProgram& program = self.program;
  ASSERT_TRUE(self.saves(folder, {"t call the plumber tomorrow at 10am"}, {"Call the plumber"}))
      << self.phone.show() << program.log();
  // Five replies: the reply limit (twelve a minute) never holds one back.
  const auto lead = [&](const std::string& answer) {
    return answer.substr(0, answer.find("\n\n"));
  };
  const auto day = [&](Date date) { return formatDate(date, "EEE", calendar); };

  const std::string plumber =
      "\u201CCall the plumber\u201D is due tomorrow at 10:00 AM.\n"
      "\u201CPlumber visit\u201D is " +
      day(at(2, 14)) + " at 2:00 PM.";
  const std::string geneva = "\u201CTrain to Geneva\u201D is " + day(at(4, 7)) +
                             " at 7:00 AM.\n\u201CSki trip\u201D is " + day(at(4, 7)) +
                             " at all day.";
  EXPECT_EQ(lead(self.ask("@quenbo when is the plumber?")), plumber);
  EXPECT_EQ(lead(self.ask("@quenbo when does the plumber come?")), plumber);
  EXPECT_EQ(lead(self.ask("@quenbo when\u2019s the trip to geneva?")), geneva);
  EXPECT_EQ(lead(self.ask("@quenbo when is free yoga?")),
            "\u201CFree yoga\u201D is " + day(at(3, 17)) + " at 5:00 PM.");
  const std::string free = self.ask("@quenbo when am I free?");
  EXPECT_EQ(free.rfind("Nothing scheduled, due or done ", 0), 0u) << free;

  EXPECT_EQ(lead(dashboardCommand(home, "@quenbo when is the plumber?")), plumber);
  EXPECT_EQ(lead(dashboardCommand(home, "@quenbo when's the trip to geneva?")), geneva);
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

// The user's own calendar folder, named with --calendars, as another
// program keeps it: a team standup every weekday since 90 days ago, vitamins
// every day since 60 days ago, a team sync every week on this weekday that
// is on now, with one-off entries sharing their words, and entries whose
// titles hold the verbs questions ask with. Each repeating entry is
// answered by its coming occurrence (its latest past one first when asked
// in the past tense), never by the oldest of the month read; "pick up",
// "drop off" and "take" only ask, and "the will" is a noun: in the
// self-chat and on the dashboard's command line.
TEST_F(QuenboWhenQuestionsTest, RepeatingEntriesAreAnsweredByTheirComingOccurrence) {
  const std::filesystem::path tree = home / "my-calendars";
  const std::filesystem::path personal = tree / "personal";
  const std::filesystem::path tasks = tree / "tasks";
  std::filesystem::create_directories(personal);
  std::filesystem::create_directories(tasks);
  const auto seriesFrom = [&](const std::string& uid, const std::string& title, Date start,
                              double minutes, const std::string& rule) {
    writeText(personal / (uid + ".ics"),
              calendarWith("BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:" + utcText(started) +
                           "\r\nSUMMARY:" + title + "\r\nDTSTART:" + utcText(start) + "\r\nDTEND:" +
                           utcText(start.adding(minutes * 60)) + "\r\n" + rule + "END:VEVENT\r\n"));
  };
  const auto once = [&](const std::string& uid, const std::string& title, Date start) {
    seriesFrom(uid, title, start, 60, "");
  };
  const auto todo = [&](const std::string& uid, const std::string& title, int days) {
    writeText(tasks / (uid + ".ics"),
              calendarWith("BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:" + utcText(started) +
                           "\r\nSUMMARY:" + title + "\r\nDUE;VALUE=DATE:" +
                           formatDate(at(days, 12), "yyyyMMdd", calendar) + "\r\nEND:VTODO\r\n"));
  };
  const auto weekday = [&](Date date) {
    const int day = calendar.weekday(date);
    return day != 1 && day != 7;
  };
  // The standup's first weekday 90 days back, and its next after today.
  int first = -90;
  while (!weekday(at(first, 9)))
    ++first;
  int next = 1;
  while (!weekday(at(next, 9)))
    ++next;
  const auto minutesPast = [&](int days, int hour, int minute) {
    return at(days, hour).adding(minute * 60.0);
  };
  seriesFrom("standup", "Team standup", minutesPast(first, 9, 30), 15,
             "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR\r\n");
  seriesFrom("vitamins", "Take vitamins", at(-60, 8), 5, "RRULE:FREQ=DAILY\r\n");
  // On from 11 to 2 every week on this weekday: on now, about noon.
  seriesFrom("sync", "Team sync", at(-28, 11), 180, "RRULE:FREQ=WEEKLY\r\n");
  once("retro", "Standup retro", at(3, 16));
  once("lunch", "Team lunch", at(2, 12));
  todo("buy-vitamins", "Buy vitamins", 1);
  once("flight", "Sam's flight lands", at(7, 15));
  once("tea", "Afternoon tea with Grandma", at(3, 15));
  once("car", "Car service", at(5, 8));
  once("march", "Climate march", at(4, 11));
  todo("cleaning", "Pick up the dry cleaning", 3);
  todo("package", "Drop off the package", 2);
  todo("will", "Write the will", 12);

  SelfChat self(home, folder, zone, {"--calendars", tree.string()});
  ASSERT_TRUE(self.running()) << self.program.log();
  QuenboProgram& program = self.program;
  // "today", "tomorrow", a weekday of the week ahead, else "Mon, Dec 28".
  const auto day = [&](int days) {
    if (days == 0)
      return std::string("today");
    if (days == 1)
      return std::string("tomorrow");
    return days < 7 ? formatDate(at(days, 12), "EEE", calendar) : dayText(at(days, 12));
  };
  const auto lead = [](const std::string& answer) { return answer.substr(0, answer.find("\n\n")); };

  const std::string standup = "\u201CTeam standup\u201D is " + day(next) + " at 9:30 AM.";
  const std::string vitamins =
      "\u201CTake vitamins\u201D is tomorrow at 8:00 AM.\n"
      "\u201CBuy vitamins\u201D is due tomorrow.";
  const std::string lastVitamins = "\u201CTake vitamins\u201D is today at 8:00 AM.\n" + vitamins;
  const std::string sam = "\u201CSam's flight lands\u201D is " + day(7) + " at 3:00 PM.";
  // Ten replies: the reply limit (twelve a minute) never holds one back.
  EXPECT_EQ(lead(self.ask("@quenbo when is the team standup?")), standup);
  EXPECT_EQ(lead(self.ask("@quenbo when's standup?")),
            standup + "\n\u201CStandup retro\u201D is " + day(3) + " at 4:00 PM.");
  EXPECT_EQ(lead(self.ask("@quenbo when do I take vitamins?")), vitamins);
  EXPECT_EQ(lead(self.ask("@quenbo when did I last take vitamins?")), lastVitamins);
  EXPECT_EQ(lead(self.ask("@quenbo when is the team sync?")),
            "\u201CTeam sync\u201D is today at 11:00 AM.");
  EXPECT_EQ(lead(self.ask("@quenbo when do I pick up Sam?")), sam);
  EXPECT_EQ(lead(self.ask("@quenbo when do I pick up grandma?")),
            "\u201CAfternoon tea with Grandma\u201D is " + day(3) + " at 3:00 PM.");
  EXPECT_EQ(lead(self.ask("@quenbo when do I drop off the car?")),
            "\u201CCar service\u201D is " + day(5) + " at 8:00 AM.");
  EXPECT_EQ(lead(self.ask("@quenbo when is the will due?")),
            "\u201CWrite the will\u201D is due " + day(12) + ".");
  EXPECT_EQ(lead(self.ask("when is the march?")),
            "\u201CClimate march\u201D is " + day(4) + " at 11:00 AM.");

  EXPECT_EQ(lead(dashboardCommand(home, "@quenbo when is the team standup?")), standup);
  EXPECT_EQ(lead(dashboardCommand(home, "@quenbo when do I take vitamins?")), vitamins);
  EXPECT_EQ(lead(dashboardCommand(home, "@quenbo when did I last take vitamins?")), lastVitamins);
  EXPECT_EQ(lead(dashboardCommand(home, "@quenbo when do I pick up Sam?")), sam);
  // Each of the team's three titles once: the sync on now, the lunch, the
  // standup's next occurrence.
  const std::string team = lead(dashboardCommand(home, "@quenbo when is the team meeting?"));
  for (const char* title : {"\u201CTeam sync\u201D is today at 11:00 AM.",
                            "\u201CTeam lunch\u201D is ", "\u201CTeam standup\u201D is "})
    EXPECT_EQ(occurrences(team, title), 1) << title << "\n" << team;
  EXPECT_EQ(occurrences(team, "\n"), 2) << team;
  EXPECT_NE(team.find(standup), std::string::npos) << team;
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

// The calendar folder replaced by a plain file while the program runs: every
// question whose look-up reads the calendars answers the access error the
// lists give (what is next, what is on a day or a week, a when-question
// naming an entry, one about an entry an answer showed before), never an
// empty day or that earlier answer, to the entries agent, the assistant and
// the dashboard's command line and questions alike; the notes still answer,
// and with the folder back the questions answer from it again.
TEST_F(QuenboWhenQuestionsTest, WithoutTheCalendarFolderQuestionsAnswerTheAccessError) {
  // No other program's collection: the program makes its own calendars.
  std::filesystem::remove(collection);
  SelfChat self(home, folder, zone);
  ASSERT_TRUE(self.running()) << self.program.log();
  QuenboProgram& program = self.program;
  ASSERT_TRUE(self.saves(folder,
                         {"budget meeting today at 5pm", "t call mom tomorrow",
                          "note: gardening ideas for the spring"},
                         {"Budget meeting", "Call mom"}))
      << self.phone.show() << program.log();
  // Eleven replies: the reply limit (twelve a minute) never holds one back.
  self.expectTodaysBudgetMeeting({"@quenbo when is the budget meeting?"});

  const std::filesystem::path calendars = folder.calendars();
  const std::filesystem::path aside = calendars.string() + ".aside";
  // In one step: the program, which made these calendars, would make them
  // anew in a moment the place stood empty.
  writeText(aside, "not a folder");
  swapInPlace(calendars, aside);
  const std::string refusal = "\u26A0\uFE0F No access to Reminders: the calendar folder " +
                              calendars.string() +
                              " is not a folder. Put the folder back, then try again.";
  EXPECT_EQ(self.ask("today"), refusal);
  for (const char* question :
       {"@quenbo what's next?", "@quenbo what's on today?", "@quenbo what's on this week?",
        "@quenbo what time is the budget meeting?", "@quenbo when should I call mom?",
        "@quenai what's on my calendar today?", "@quenai when is my next meeting?"})
    EXPECT_EQ(self.ask(question), refusal) << question;
  EXPECT_EQ(dashboardCommand(home, "@quenbo what's next?"), refusal);
  for (const char* agent : {"quenbo", "quenai", "auto"})
    EXPECT_EQ(dashboardAsk(home, "what's on my calendar today?", agent), refusal) << agent;
  // Whether the calendars hold what a question names cannot be told: the
  // agent choice sends it to the entries, which answer the access error.
  for (const char* agent : {"quenbo", "auto"})
    EXPECT_EQ(dashboardAsk(home, "when is the yoga class?", agent), refusal) << agent;
  const std::string notes = self.ask("@quenbo what's in my gardening note?");
  EXPECT_NE(notes.find("Gardening ideas for the spring"), std::string::npos) << notes;

  swapInPlace(calendars, aside);
  std::filesystem::remove(aside);
  const std::string next = self.ask("@quenbo what's next today?");
  EXPECT_EQ(next.rfind("Next up:", 0), 0u) << next;
  EXPECT_NE(next.find("Budget meeting"), std::string::npos) << next;
  EXPECT_EQ(program.terminate(), 0) << program.log();
}

}  // namespace
}  // namespace pavisk::testing
