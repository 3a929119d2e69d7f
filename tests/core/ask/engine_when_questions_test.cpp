// When-questions over a calendar folder that another program wrote: a
// dentist appointment a week ago and another in ten days, a weekly yoga class
// that began two weeks ago, a budget meeting today. A question about what is
// coming names the coming occurrence; one in the past tense names the latest
// past one first; the schedule's own time words ("start", "first", "next")
// ask about the schedule; a follow-up naming a new subject looks for it. The
// rows of each answer are the channel's list, and a number in a later
// command acts on the occurrence its row showed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/folder_engine.hpp"
#include "support/reply_texts.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::calendarWith;
using testing::kIndent;
using testing::newYork;
using testing::nyText;
using testing::nyTime;
using testing::writeText;

class EngineWhenQuestionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calendar = phone.items().eventCalendar().identifier;
    calendarName = phone.items().eventCalendar().title;
    // Times in UTC, as many programs write them; April 2026 keeps New York
    // on daylight time throughout.
    event("dentist-past", "Dentist appointment", "20260407T140000Z", "20260407T150000Z");
    event("dentist-next", "Dentist appointment", "20260424T140000Z", "20260424T150000Z");
    event("yoga", "Yoga class", "20260401T110000Z", "20260401T120000Z", "RRULE:FREQ=WEEKLY\r\n");
    event("party", "Birthday party", "20260418T220000Z", "20260419T010000Z",
          "LOCATION:Anna's place\r\n");
    event("haircut", "Haircut", "20260417T150000Z", "20260417T153000Z");
  }

  void event(const std::string& uid, const std::string& title, const std::string& start,
             const std::string& end, const std::string& extra = "") {
    writeText(folder.calendars() / calendar / (uid + ".ics"),
              calendarWith("BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260301T000000Z\r\n" +
                           "SUMMARY:" + title + "\r\nDTSTART:" + start + "\r\nDTEND:" + end +
                           "\r\n" + extra + "END:VEVENT\r\n"));
  }

  std::string say(const std::string& text) {
    return phone.engine().handle(text, std::nullopt, std::nullopt, /*paged=*/true).text;
  }

  // The answer about the budget meeting at 5 PM today.
  std::string budgetMeetingToday() const {
    return "\u201CBudget meeting\u201D is today at 5:00 PM.\n\n\U0001F4C5 1. Budget meeting\n" +
           kIndent + "Today 5:00 PM \u00B7 " + calendarName;
  }

  // The occurrences the list context's rows stand for, as New York times.
  std::vector<std::string> listedOccurrences() {
    std::vector<std::string> listed;
    for (std::int64_t n = 1;; ++n) {
      const auto row =
          phone.store().listEntry(n, clock.now(), Engine::listLifetime, ConversationChannel::phone);
      if (!row)
        return listed;
      listed.push_back(nyText(row->occurrenceStart));
    }
  }

  // The yoga classes of April, as New York times.
  std::vector<std::string> yogaClasses() {
    std::vector<std::string> starts;
    for (const PavItem& item : phone.items().events(nyTime(2026, 4, 1), nyTime(2026, 5, 1)))
      if (item.title == "Yoga class")
        starts.push_back(nyText(item.start));
    return starts;
  }

  testing::TempFolder home;
  testing::DataFolder folder{home.path()};
  // Tuesday, April 14, at noon.
  testing::ManualClock clock{nyTime(2026, 4, 14, 12, 0)};
  testing::FolderEngine phone{folder, clock, newYork()};
  std::string calendar;
  std::string calendarName;
};

TEST_F(EngineWhenQuestionsTest, AQuestionInThePastTenseNamesTheLatestPastOneFirst) {
  // What is coming: of the dentist, the appointment in ten days; of the
  // weekly class, tomorrow's.
  EXPECT_EQ(say("@quenbo when is the dentist appointment?"),
            "\u201CDentist appointment\u201D is Fri, Apr 24 at 10:00 AM.\n\n\U0001F4C5 1. "
            "Dentist appointment\n" +
                kIndent + "Fri, Apr 24 10:00 AM \u00B7 " + calendarName);
  EXPECT_EQ(say("@quenbo when is the yoga class?"),
            "\u201CYoga class\u201D is tomorrow at 7:00 AM.\n\n\U0001F4C5 1. Yoga class\n" +
                kIndent + "Tomorrow 7:00 AM \u00B7 " + calendarName);

  // The past tense: the latest past one first, then the coming one.
  const std::string dentist = say("@quenbo when did I last see the dentist?");
  EXPECT_EQ(dentist,
            "\u201CDentist appointment\u201D is Tue, Apr 7 at 10:00 AM.\n"
            "\u201CDentist appointment\u201D is Fri, Apr 24 at 10:00 AM.\n\n"
            "Tue, Apr 7\n\U0001F4C5 1. Dentist appointment\n" +
                kIndent + "10:00 AM \u00B7 " + calendarName +
                "\n\nFri, Apr 24\n\U0001F4C5 2. Dentist appointment\n" + kIndent +
                "10:00 AM \u00B7 " + calendarName);
  EXPECT_EQ(listedOccurrences(), (std::vector<std::string>{"(none)", "(none)"}));

  const std::string yoga = say("@quenbo when was my last yoga class?");
  EXPECT_EQ(yoga.substr(0, yoga.find("\n\n")),
            "\u201CYoga class\u201D is Wed, Apr 8 at 7:00 AM.\n"
            "\u201CYoga class\u201D is tomorrow at 7:00 AM.");
  // Each row stands for the occurrence it shows.
  EXPECT_EQ(listedOccurrences(),
            (std::vector<std::string>{"2026-04-08 07:00", "2026-04-15 07:00"}));
  // Nothing past: the coming one.
  EXPECT_EQ(say("@quenbo when was the haircut?"),
            "\u201CHaircut\u201D is Fri at 11:00 AM.\n\n\U0001F4C5 1. Haircut\n" + kIndent +
                "Fri 11:00 AM \u00B7 " + calendarName);
}

TEST_F(EngineWhenQuestionsTest, ANumberFromAnAnswerActsOnTheOccurrenceItShowed) {
  const std::vector<std::string> weekly = {"2026-04-01 07:00", "2026-04-08 07:00",
                                           "2026-04-15 07:00", "2026-04-22 07:00",
                                           "2026-04-29 07:00"};
  ASSERT_EQ(yogaClasses(), weekly);

  say("@quenbo when is the yoga class?");
  EXPECT_EQ(listedOccurrences(), std::vector<std::string>{"2026-04-15 07:00"});
  EXPECT_EQ(say("move 1 thu 9am"), "\u27A1\uFE0F Yoga class moved to Thu 9:00\u201310:00 AM.");
  EXPECT_EQ(yogaClasses(),
            (std::vector<std::string>{"2026-04-01 07:00", "2026-04-08 07:00", "2026-04-16 09:00",
                                      "2026-04-22 07:00", "2026-04-29 07:00"}));
  EXPECT_EQ(say("undo").rfind("\u21A9\uFE0F ", 0), 0u);
  EXPECT_EQ(yogaClasses(), weekly);

  // Row 1 of a past-tense answer is last week's class.
  say("@quenbo when was my last yoga class?");
  EXPECT_EQ(say("move 1 thu 9am"), "\u27A1\uFE0F Yoga class moved to Thu 9:00\u201310:00 AM.");
  EXPECT_EQ(yogaClasses(),
            (std::vector<std::string>{"2026-04-01 07:00", "2026-04-15 07:00", "2026-04-16 09:00",
                                      "2026-04-22 07:00", "2026-04-29 07:00"}));
}

TEST_F(EngineWhenQuestionsTest,
       TheScheduleTimeWordsAskAboutTheScheduleAndAFollowUpNamesItsSubject) {
  ASSERT_EQ(say("budget meeting today at 5pm").rfind("\U0001F4C5 Event: Budget meeting", 0), 0u);
  const std::string today = budgetMeetingToday();
  for (const char* question :
       {"@quenbo what time does my meeting start?", "@quenbo when is my first meeting?",
        "@quenbo when does my next meeting begin?", "@quenbo what time do my meetings end?",
        "@quenbo when is my earliest appointment?", "@quenbo when is my next meeting?"})
    EXPECT_EQ(say(question), today) << question;

  EXPECT_EQ(say("@quenbo where is the birthday party?"),
            "\u201CBirthday party\u201D is at Anna's place.\n\n\U0001F4C5 1. Birthday party\n" +
                kIndent + "Sat 6:00 PM \u00B7 Anna's place \u00B7 " + calendarName);
  EXPECT_EQ(say("@quenbo when is that haircut?"),
            "\u201CHaircut\u201D is Fri at 11:00 AM.\n\n\U0001F4C5 1. Haircut\n" + kIndent +
                "Fri 11:00 AM \u00B7 " + calendarName);
  // Without a new subject the follow-up keeps the one before.
  EXPECT_EQ(say("@quenbo when is it?"),
            "\u201CHaircut\u201D is Fri at 11:00 AM.\n\n\U0001F4C5 1. Haircut\n" + kIndent +
                "Fri 11:00 AM \u00B7 " + calendarName);
}

// With the budget meeting saved and a todo tagged #gym, when-questions in
// everyday words: what they name is looked for when it is saved (the
// dentist, the haircut); the words that ask (will, we, our, they, going
// to…) name nothing, so the question reads the schedule, the overview or the
// tagged entries, as its other words say. The assistant hands such questions
// to the entries too.
TEST_F(EngineWhenQuestionsTest, WhenQuestionsInEverydayWordsLookForWhatIsSavedOnly) {
  ASSERT_EQ(say("budget meeting today at 5pm").rfind("\U0001F4C5 Event: Budget meeting", 0), 0u);
  ASSERT_EQ(say("t stretch at the gym tomorrow #gym").rfind("\u2610 Todo: ", 0), 0u);
  const std::string today = budgetMeetingToday();
  for (const char* question :
       {"@quenbo when will my meeting start?", "@quenbo when will I be free?",
        "@quenbo when is my meeting going to start?", "@quenbo when\u2019s the earliest I'm free?",
        "@quenbo when is our next meeting?", "@quenbo when are we meeting?",
        "@quenbo when would they be free?", "@quenbo when exactly is my appointment?",
        "@quenbo when am I supposed to be free?", "@quenbo when shall we have the meeting?"})
    EXPECT_EQ(say(question), today) << question;

  const std::string overview = say("@quenbo when will I see progress?");
  EXPECT_EQ(overview.rfind("Status as of Tue Apr 14 (today) 12:00 PM:\n", 0), 0u) << overview;
  EXPECT_NE(overview.find("\U0001F4C5 Calendar: 1 event today, "), std::string::npos) << overview;

  const std::string gym = say("@quenbo when do I go to #gym?");
  EXPECT_EQ(gym.substr(0, gym.find('\n')), "\u201CStretch at the gym\u201D is due tomorrow.")
      << gym;
  EXPECT_EQ(say("@quenbo when am I doing #gym?"), gym);
  EXPECT_EQ(say("@quenai when do I go to #gym?"), gym);

  // Saved entries named among the same words.
  EXPECT_EQ(say("@quenbo when will the dentist appointment start?"),
            "\u201CDentist appointment\u201D is Fri, Apr 24 at 10:00 AM.\n\n\U0001F4C5 1. "
            "Dentist appointment\n" +
                kIndent + "Fri, Apr 24 10:00 AM \u00B7 " + calendarName);
  for (const char* question :
       {"@quenbo when is my haircut?", "@quenbo when are we going to the haircut?"})
    EXPECT_EQ(say(question), "\u201CHaircut\u201D is Fri at 11:00 AM.\n\n\U0001F4C5 1. Haircut\n" +
                                 kIndent + "Fri 11:00 AM \u00B7 " + calendarName)
        << question;
}

// A when-question names an entry by a word of its title, whether it is
// coming or done; a word inside another (going, ongoing) or a short stem
// (they, the) names nothing. What names nothing leaves the question to its
// own words: the search of its topic, which finds a note as well, or the
// schedule for a meeting or an appointment that no saved entry is.
TEST_F(EngineWhenQuestionsTest, AWhenQuestionNamesAnEntryByAWordOfItsTitle) {
  ASSERT_EQ(say("t renew passport tomorrow").rfind("\u2610 Todo: ", 0), 0u);
  say("todos");
  ASSERT_EQ(say("done 1").rfind("\u2705 Renew passport", 0), 0u);
  ASSERT_EQ(say("t ongoing review of the budget meeting notes").rfind("\u2610 Todo: ", 0), 0u);
  ASSERT_EQ(say("budget meeting today at 5pm").rfind("\U0001F4C5 Event: Budget meeting", 0), 0u);
  ASSERT_EQ(say("note: visa interview checklist").rfind("\U0001F4DD ", 0), 0u);

  const std::string passport = say("@quenbo when is the passport due?");
  EXPECT_EQ(passport.rfind("\u201CRenew passport\u201D was done today at 12:00 PM.\n", 0), 0u)
      << passport;
  const std::string meeting = say("@quenbo when are they going to start the meeting?");
  EXPECT_EQ(meeting.rfind("\u201CBudget meeting\u201D is today at 5:00 PM.\n", 0), 0u) << meeting;
  const std::string visa = say("@quenbo when will the visa interview be?");
  EXPECT_NE(visa.find("Visa interview checklist"), std::string::npos) << visa;
  EXPECT_EQ(say("@quenbo when is the wombat meeting?").rfind("\u201CBudget meeting\u201D", 0), 0u);
  // The renewal of a passport is no appointment.
  EXPECT_EQ(say("@quenbo when is the passport appointment?").rfind("\u201CBudget meeting\u201D", 0),
            0u);
}

// With a meeting today, lunch with Sam tomorrow, a weekly review on Sunday
// and calls to Will and to mom: a question about a meeting that a word of
// another title only qualifies ("after lunch", "weekly") reads the
// schedule; a question that names an entry as a whole answers about it,
// and "Will" beside "call" is part of the name, also right after Call mom
// was shown (no follow-up about Call mom).
TEST_F(EngineWhenQuestionsTest, AWhenQuestionNamesAnEntryOnlyAsAWhole) {
  ASSERT_EQ(say("budget meeting today at 5pm").rfind("\U0001F4C5 Event: Budget meeting", 0), 0u);
  ASSERT_EQ(say("lunch with Sam tomorrow at 1pm").rfind("\U0001F4C5 Event: Lunch with Sam", 0), 0u);
  ASSERT_EQ(say("t weekly review sunday").rfind("\u2610 Todo: Weekly review", 0), 0u);
  ASSERT_EQ(say("call Will tomorrow at 3pm").rfind("\u23F0 Reminder: Call Will", 0), 0u);
  ASSERT_EQ(say("t call mom tomorrow").rfind("\u2610 Todo: Call mom", 0), 0u);

  const std::string today = budgetMeetingToday();
  for (const char* question :
       {"@quenbo when is my next meeting after lunch?", "@quenbo when is my weekly meeting?",
        "@quenbo when will my meeting start?", "@quenbo when is the budget meeting?"})
    EXPECT_EQ(say(question), today) << question;

  const auto firstLine = [&](const std::string& question) {
    const std::string answer = say(question);
    return answer.substr(0, answer.find('\n'));
  };
  EXPECT_EQ(firstLine("@quenbo when is lunch with Sam?"),
            "\u201CLunch with Sam\u201D is tomorrow at 1:00 PM.");
  EXPECT_EQ(firstLine("@quenbo when is the weekly review?"),
            "\u201CWeekly review\u201D is due Sun.");
  EXPECT_EQ(firstLine("@quenbo when should I call mom?"), "\u201CCall mom\u201D is due tomorrow.");
  const std::string will = say("@quenbo when do I call Will?");
  EXPECT_EQ(will.rfind("\u201CCall Will\u201D is ", 0), 0u) << will;
  EXPECT_NE(will.find("tomorrow at 3:00 PM."), std::string::npos) << will;
  EXPECT_EQ(will.find("Call mom"), std::string::npos) << will;
}

// A new user's entries: lunch with Sam tomorrow at 1 PM, a morning run
// tomorrow at 7, afternoon tea with Grandma on Saturday, a team meeting on
// Thursday, drinks with Bill on Friday and a todo to pay the water bill,
// with the budget meeting today. A question about being free or busy, a
// part of the day and a phrase that places the time read the schedule; a
// question names an entry by the words it calls it, and its answer holds
// only that entry: to the entries agent, the assistant and every agent of
// the dashboard.
TEST_F(EngineWhenQuestionsTest, AWhenQuestionNamesAnEntryByTheWordsItCallsIt) {
  ASSERT_EQ(say("budget meeting today at 5pm").rfind("\U0001F4C5 Event: Budget meeting", 0), 0u);
  ASSERT_EQ(say("lunch with Sam tomorrow at 1pm").rfind("\U0001F4C5 Event: Lunch with Sam", 0), 0u);
  event("run", "Morning run", "20260415T110000Z", "20260415T120000Z");
  event("tea", "Afternoon tea with Grandma", "20260418T190000Z", "20260418T200000Z");
  event("team", "Team meeting", "20260416T140000Z", "20260416T150000Z");
  event("drinks", "Drinks with Bill", "20260417T220000Z", "20260418T000000Z");
  ASSERT_EQ(say("t pay the water bill friday").rfind("\u2610 Todo: Pay the water bill", 0), 0u);

  const std::string today = budgetMeetingToday();
  for (const char* question :
       {"@quenbo when am I free after lunch?", "@quenbo when am I busy after lunch?",
        "@quenbo when am I free in the morning?", "@quenbo when will I be free after the run?",
        "@quenbo when is my meeting in the morning?",
        "@quenbo what time is my first meeting in the morning?",
        "@quenbo when is my afternoon meeting?",
        "@quenbo when\u2019s my first appointment in the afternoon?",
        "@quenai when am I available after lunch?", "@quenai when is my morning meeting?"})
    EXPECT_EQ(say(question), today) << question;

  const std::string team =
      "\u201CTeam meeting\u201D is Thu at 10:00 AM.\n\n\U0001F4C5 1. Team meeting\n" + kIndent +
      "Thu 10:00 AM \u00B7 " + calendarName;
  const std::string bill =
      "\u201CDrinks with Bill\u201D is Fri at 6:00 PM.\n\n\U0001F4C5 1. Drinks with Bill\n" +
      kIndent + "Fri 6:00 PM \u00B7 " + calendarName;
  EXPECT_EQ(say("@quenbo when is the team meeting?"), team);
  EXPECT_EQ(say("@quenbo when is my meeting with Bill?"), bill);
  EXPECT_EQ(say("@quenai when is my team meeting?"), team);
  const auto firstLine = [&](const std::string& question) {
    const std::string answer = say(question);
    return answer.substr(0, answer.find('\n'));
  };
  EXPECT_EQ(firstLine("@quenbo when is lunch with Sam?"),
            "\u201CLunch with Sam\u201D is tomorrow at 1:00 PM.");
  EXPECT_EQ(firstLine("@quenbo when is my morning run?"),
            "\u201CMorning run\u201D is tomorrow at 7:00 AM.");
  EXPECT_EQ(firstLine("@quenbo when do I pay the water bill?"),
            "\u201CPay the water bill\u201D is due Fri.");

  Engine& engine = phone.engine();
  for (const AskAgent agent : {AskAgent::quenbo, AskAgent::quenai, AskAgent::automatic}) {
    const ChatAnswer free = engine.dashboardAsk("when am I free after lunch?", agent, "t1", {});
    EXPECT_EQ(free.rows.size(), 1u) << static_cast<int>(agent);
    EXPECT_EQ(free.rows.empty() ? "" : free.rows[0].found.title, "Budget meeting");
    const ChatAnswer asked = engine.dashboardAsk("when is my meeting with Bill?", agent, "t1", {});
    EXPECT_EQ(asked.text, "\u201CDrinks with Bill\u201D is Fri at 6:00 PM.")
        << static_cast<int>(agent);
    ASSERT_EQ(asked.rows.size(), 1u) << static_cast<int>(agent);
    EXPECT_EQ(asked.rows[0].found.title, "Drinks with Bill");
  }
}

// A new user's entries whose titles share words: a todo to call the plumber
// tomorrow at 10 AM, the plumber's visit on Thursday, a ski trip all day on
// Saturday, a train to Geneva on Saturday at 7 AM and free yoga on Friday.
// A question answers about every entry its words name, the one whose words
// it writes first (the plumber's todo shares "the"; Geneva is a name, typed
// in lower case); free yoga is an entry, while being free asks for the
// schedule.
TEST_F(EngineWhenQuestionsTest, AWhenQuestionAnswersAboutEveryEntryItsWordsName) {
  ASSERT_EQ(say("t call the plumber tomorrow at 10am").rfind("\u2610 Todo: Call the plumber", 0),
            0u);
  event("visit", "Plumber visit", "20260416T180000Z", "20260416T190000Z");
  writeText(folder.calendars() / calendar / "ski.ics",
            calendarWith("BEGIN:VEVENT\r\nUID:ski\r\nDTSTAMP:20260301T000000Z\r\n"
                         "SUMMARY:Ski trip\r\nDTSTART;VALUE=DATE:20260418\r\n"
                         "DTEND;VALUE=DATE:20260419\r\nEND:VEVENT\r\n"));
  event("train", "Train to Geneva", "20260418T110000Z", "20260418T150000Z");
  event("yoga-free", "Free yoga", "20260417T210000Z", "20260417T220000Z");

  const auto lead = [&](const std::string& question) {
    const std::string answer = say(question);
    return answer.substr(0, answer.find("\n\n"));
  };
  const std::string plumber =
      "\u201CCall the plumber\u201D is due tomorrow at 10:00 AM.\n"
      "\u201CPlumber visit\u201D is Thu at 2:00 PM.";
  EXPECT_EQ(lead("@quenbo when is the plumber?"), plumber);
  EXPECT_EQ(lead("@quenbo when does the plumber come?"), plumber);
  EXPECT_EQ(lead("@quenbo when\u2019s the trip to geneva?"),
            "\u201CTrain to Geneva\u201D is Sat at 7:00 AM.\n"
            "\u201CSki trip\u201D is Sat at all day.");
  EXPECT_EQ(say("@quenbo when is free yoga?"),
            "\u201CFree yoga\u201D is Fri at 5:00 PM.\n\n\U0001F4C5 1. Free yoga\n" + kIndent +
                "Fri 5:00 PM \u00B7 " + calendarName);
  EXPECT_EQ(say("@quenbo when am I free?"), "Nothing scheduled, due or done Tue Apr 14 (today).");

  // Each entry named is a row of the list: row 2 is the visit.
  say("@quenbo when is the plumber?");
  EXPECT_EQ(say("delete 2"), "\U0001F5D1 Delete Plumber visit? (yes / no)");
  say("no");

  Engine& engine = phone.engine();
  for (const AskAgent agent : {AskAgent::quenbo, AskAgent::automatic}) {
    const ChatAnswer asked = engine.dashboardAsk("when's the trip to geneva?", agent, "t1", {});
    EXPECT_EQ(asked.text,
              "\u201CTrain to Geneva\u201D is Sat at 7:00 AM.\n"
              "\u201CSki trip\u201D is Sat at all day.")
        << static_cast<int>(agent);
    // The rows by day: the trip all day, then the train.
    ASSERT_EQ(asked.rows.size(), 2u) << static_cast<int>(agent);
    EXPECT_EQ(asked.rows[0].found.title, "Ski trip");
    EXPECT_EQ(asked.rows[1].found.title, "Train to Geneva");
  }
}

// While the calendars cannot be read, every question whose look-up reads
// them answers the access error the lists give, on either agent's road and
// on the dashboard's: what is next, what is on a day or a week, the
// overview, the open items, a search, a when-question naming an entry and
// one about an entry shown before access went. The notes, the program's
// own, still answer; with access back, the questions answer again.
TEST_F(EngineWhenQuestionsTest, WithoutAccessToTheCalendarsQuestionsAnswerTheAccessError) {
  ASSERT_EQ(say("budget meeting today at 5pm").rfind("\U0001F4C5 Event: Budget meeting", 0), 0u);
  ASSERT_EQ(say("t renew passport today").rfind("\u2610 Todo: ", 0), 0u);
  ASSERT_EQ(say("note: gardening ideas for the spring").rfind("\U0001F4DD ", 0), 0u);
  const std::string today = budgetMeetingToday();
  ASSERT_EQ(say("@quenbo when is the budget meeting?"), today);

  phone.calendars()->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::denied);
  phone.calendars()->setAuthorizationStatus(EntityType::event, AuthorizationStatus::denied);
  const std::string refusal = say("today");
  ASSERT_EQ(refusal.rfind("\u26A0\uFE0F No access to Reminders", 0), 0u) << refusal;
  for (const char* question :
       {"@quenbo when is the budget meeting?", "@quenbo what's next?", "@quenbo what's on today?",
        "@quenbo what's on this week?", "@quenbo what's on friday?", "@quenbo how am I doing?",
        "@quenbo any overdue todos?", "@quenbo what's still open?", "@quenbo anything about yoga?",
        "@quenbo when is the yoga class?", "@quenbo when is the dentist appointment?",
        "what's on today?", "@quenai what's on my calendar today?",
        "@quenai when is my next meeting?"})
    EXPECT_EQ(say(question), refusal) << question;
  Engine& engine = phone.engine();
  for (const AskAgent agent : {AskAgent::quenbo, AskAgent::quenai, AskAgent::automatic})
    for (const char* question : {"what's on my calendar today?", "when is my yoga class?"})
      EXPECT_EQ(engine.dashboardAsk(question, agent, std::nullopt, {}).text, refusal)
          << static_cast<int>(agent) << " " << question;
  // The choice of agent cannot tell whether the calendars hold what a
  // question names: the entries agent says why.
  for (const AskAgent agent : {AskAgent::quenbo, AskAgent::automatic})
    EXPECT_EQ(engine.dashboardAsk("when is the yoga class?", agent, std::nullopt, {}).text, refusal)
        << static_cast<int>(agent);
  const std::string notes = say("@quenbo what's in my gardening note?");
  EXPECT_NE(notes.find("Gardening ideas for the spring"), std::string::npos) << notes;

  phone.calendars()->setAuthorizationStatus(EntityType::reminder, AuthorizationStatus::fullAccess);
  phone.calendars()->setAuthorizationStatus(EntityType::event, AuthorizationStatus::fullAccess);
  EXPECT_EQ(say("@quenbo when is the budget meeting?"), today);
  const std::string next = say("@quenbo what's next?");
  EXPECT_EQ(next.rfind("Next up:", 0), 0u) << next;
}

}  // namespace
}  // namespace pavisk
