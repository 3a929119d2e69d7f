// When-questions about entries that repeat, in the user's own calendar
// folder: a team standup every weekday since 90 days ago, vitamins every day
// since 60 days ago, yoga with Priya every week since 30 days ago and a team
// sync every Wednesday that is on at noon, each beside one-off entries whose
// titles share a word with it. A question about what is coming is answered
// by each title's coming occurrence (the one in progress, else the next), a
// question in the past tense by its latest past one first; a title counts
// once however often it repeats, so no title is left out for another's
// occurrences. The verb a question asks with ("pick up", "drop off", "see",
// "meet", "go to", "take", "have") names nothing while the rest of the
// question names something. Asked in Tokyo, Honolulu and New York, at noon
// and just past midnight, with the clock set.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "fakes/manual_clock.hpp"
#include "support/date_format.hpp"
#include "support/files.hpp"
#include "support/folder_engine.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

using testing::calendarWith;
using testing::writeText;

// The zones the user may live in.
const char* const kRepeatingZones[] = {"Asia/Tokyo", "Pacific/Honolulu", "America/New_York"};

// Wednesday, December 16, 2026, at a time of day in one of those zones.
struct WednesdayMoment {
  std::string zone;
  int hour = 12;
  int minute = 0;
};

std::string momentName(const ::testing::TestParamInfo<WednesdayMoment>& info) {
  std::string name = info.param.zone + "_" + std::to_string(info.param.hour) + "h" +
                     std::to_string(info.param.minute);
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
  return name;
}

// A calendar folder of the user's own with a program's lists, read by an
// engine in `zone` whose clock stands at `now`.
class ZonedFolder {
 public:
  ZonedFolder(const std::string& zone, Date now)
      : zone_(zone), calendar_(*Calendar::inZone(zone)), clock_(now) {}

  const Calendar& calendar() const { return calendar_; }
  Date now() { return clock_.now(); }
  Engine& engine() { return phone_.engine(); }

  // An event as another program writes it, its times the zone's wall times
  // ("20261216T093000").
  void event(const std::string& uid, const std::string& title, const std::string& start,
             const std::string& end, const std::string& extra = "") {
    writeText(
        folder_.calendars() / phone_.items().eventCalendar().identifier / (uid + ".ics"),
        calendarWith("BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260901T000000Z\r\n" +
                     "SUMMARY:" + title + "\r\nDTSTART;TZID=" + zone_ + ":" + start +
                     "\r\nDTEND;TZID=" + zone_ + ":" + end + "\r\n" + extra + "END:VEVENT\r\n"));
  }
  // An open todo due on a day ("20261219").
  void todo(const std::string& uid, const std::string& title, const std::string& due) {
    writeText(folder_.calendars() / phone_.items().reminderList(ItemKind::todo).identifier /
                  (uid + ".ics"),
              calendarWith("BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:20260901T000000Z\r\n" +
                           "SUMMARY:" + title + "\r\nDUE;VALUE=DATE:" + due + "\r\nEND:VTODO\r\n"));
  }

  // The dashboard's answer to a question for the entries agent: its text and
  // its rows, each as the title and the local start of the occurrence shown.
  struct Answer {
    std::string text;
    std::vector<std::string> rows;
  };
  Answer ask(const std::string& question) {
    const ChatAnswer answer = engine().dashboardAsk(question, AskAgent::quenbo, std::nullopt, {});
    Answer shown{answer.text, {}};
    for (const AskRow& row : answer.rows) {
      const std::optional<Date> start = row.found.occurrence ? row.found.occurrence : row.found.day;
      shown.rows.push_back(row.found.title + " @ " +
                           (start ? formatDate(*start, "yyyy-MM-dd HH:mm", calendar_) : "none"));
    }
    return shown;
  }
  // The channel's answer to a question in the self-chat.
  std::string say(const std::string& text) {
    return phone_.engine().handle(text, std::nullopt, std::nullopt, /*paged=*/true).text;
  }

 private:
  std::string zone_;
  Calendar calendar_;
  testing::ManualClock clock_;
  testing::TempFolder home_;
  testing::DataFolder folder_{home_.path()};
  testing::FolderEngine phone_{folder_, clock_, calendar_};
};

// The user's calendar: the repeating entries, one-off entries sharing their
// words, and the entries the verbs of the questions could name.
void writeUsersCalendar(ZonedFolder& folder) {
  // Every weekday since Thursday, September 17 (90 days).
  folder.event("standup", "Team standup", "20260917T093000", "20260917T094500",
               "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR\r\n");
  // Every day since Saturday, October 17 (60 days).
  folder.event("vitamins", "Take vitamins", "20261017T080000", "20261017T080500",
               "RRULE:FREQ=DAILY\r\n");
  // Every Monday since November 16 (30 days).
  folder.event("priya", "Yoga with Priya", "20261116T180000", "20261116T190000",
               "RRULE:FREQ=WEEKLY\r\n");
  // Every Wednesday since October 21, 11:30 to 12:30: on at noon.
  folder.event("sync", "Team sync", "20261021T113000", "20261021T123000", "RRULE:FREQ=WEEKLY\r\n");
  folder.event("lunch", "Team lunch", "20261218T123000", "20261218T133000");
  folder.event("photo", "team photo", "20261228T100000", "20261228T103000");
  folder.event("retro", "Standup retro", "20261218T160000", "20261218T163000");
  folder.event("free-yoga", "Free yoga", "20261219T100000", "20261219T110000");
  folder.event("mat", "yoga mat delivery", "20261222T140000", "20261222T143000");
  folder.todo("buy-vitamins", "Buy vitamins", "20261217");
  // What the verbs of the questions could name.
  folder.todo("cleaning", "Pick up the dry cleaning", "20261219");
  folder.event("flight", "Sam's flight lands", "20261223T150000", "20261223T160000");
  folder.event("tea", "Afternoon tea with Grandma", "20261219T150000", "20261219T160000");
  folder.todo("package", "Drop off the package", "20261218");
  folder.event("car", "Car service", "20261221T083000", "20261221T093000");
  folder.todo("trash", "Take out the trash", "20261217");
  folder.todo("dog", "Walk the dog", "20261216");
  folder.event("architect", "Meet the architect", "20261222T100000", "20261222T110000");
  folder.todo("flat", "See the new flat", "20261221");
  folder.todo("bank", "Go to the bank", "20261221");
  folder.event("gym", "Gym with Alex", "20261217T180000", "20261217T190000");
  // Nouns that are also words of dates and verbs.
  folder.todo("will", "Write the will", "20261228");
  folder.event("march", "Climate march", "20261219T110000", "20261219T130000");
  folder.event("ball", "May Ball", "20270109T190000", "20270109T235900");
}

class RepeatingWhenQuestionsTest : public ::testing::TestWithParam<WednesdayMoment> {
 protected:
  void SetUp() override { writeUsersCalendar(folder); }

  static Date moment(const WednesdayMoment& at) {
    return *Calendar::inZone(at.zone)->date(2026, 12, 16, at.hour, at.minute);
  }

  ZonedFolder folder{GetParam().zone, moment(GetParam())};
};

// The fixture at noon, and just past midnight, of each zone.
class RepeatingWhenQuestionsAtNoonTest : public RepeatingWhenQuestionsTest {};
class RepeatingWhenQuestionsJustPastMidnightTest : public RepeatingWhenQuestionsTest {};

// A question and what the entries agent answers at noon: the text, and the
// rows (title and local start) where the text alone does not show them.
struct RepeatingAnswerCase {
  std::string question;
  std::string text;
  std::vector<std::string> rows = {};
};

void expectAnswers(ZonedFolder& folder, const std::vector<RepeatingAnswerCase>& cases) {
  for (const RepeatingAnswerCase& c : cases) {
    const ZonedFolder::Answer answer = folder.ask(c.question);
    if (!c.text.empty()) {
      EXPECT_EQ(answer.text, c.text) << c.question;
    }
    if (!c.rows.empty()) {
      EXPECT_EQ(answer.rows, c.rows) << c.question;
    }
  }
}

// The questions the user asked at noon: each repeating entry by its coming
// occurrence, beside the one-off entries of its word (a lower-case title
// and one that answers after it included); the verb asks, the rest names.
TEST_P(RepeatingWhenQuestionsAtNoonTest, TheUsersQuestions) {
  const std::string standup =
      "\u201CTeam standup\u201D is tomorrow at 9:30 AM.\n"
      "\u201CStandup retro\u201D is Fri at 4:00 PM.";
  const std::string car = "\u201CCar service\u201D is Mon at 8:30 AM.";
  expectAnswers(
      folder,
      {
          {"when is the team standup?", "\u201CTeam standup\u201D is tomorrow at 9:30 AM."},
          {"when's standup?", standup},
          {"what time is standup?", standup},
          {"when do I take vitamins?",
           "\u201CTake vitamins\u201D is tomorrow at 8:00 AM.\n"
           "\u201CBuy vitamins\u201D is due tomorrow."},
          // "Yoga" written as a name: the title that writes it small
          // answers after the others, and is still listed.
          {"when is Yoga?",
           "\u201CYoga with Priya\u201D is Mon at 6:00 PM.\n"
           "\u201Cyoga mat delivery\u201D is Tue at 2:00 PM.\n"
           "\u201CFree yoga\u201D is Sat at 10:00 AM."},
          {"when do I pick up Sam?", "\u201CSam's flight lands\u201D is Wed, Dec 23 at 3:00 PM."},
          {"when do I pick up grandma?",
           "\u201CAfternoon tea with Grandma\u201D is Sat at 3:00 PM."},
          {"when do I drop off the car?", car},
          {"when do I drop the car off?", car},
          {"when is the will due?", "\u201CWrite the will\u201D is due Mon, Dec 28."},
      });
  // The self-chat answers alike.
  const std::string sam = folder.say("@quenbo when do I pick up Sam?");
  EXPECT_EQ(sam.substr(0, sam.find("\n\n")),
            "\u201CSam's flight lands\u201D is Wed, Dec 23 at 3:00 PM.")
      << sam;
}

// The search of a topic keeps its own order: the first 15 of the standup's
// entries by day, from a month back.
TEST_P(RepeatingWhenQuestionsTest, WhereIsTheStandupListsTheFirstFifteenByDay) {
  const ZonedFolder::Answer where = folder.ask("where is the standup?");
  ASSERT_FALSE(where.rows.empty()) << where.text;
  EXPECT_EQ(where.rows.front(), "Team standup @ 2026-11-16 09:30") << where.text;
  const ChatAnswer answer =
      folder.engine().dashboardAsk("where is the standup?", AskAgent::quenbo, std::nullopt, {});
  EXPECT_EQ(answer.rows.size() + static_cast<std::size_t>(answer.more), 15u) << answer.text;
}

// The same questions just past midnight: today's occurrences are coming,
// and the latest past one was yesterday's.
TEST_P(RepeatingWhenQuestionsJustPastMidnightTest, TheUsersQuestions) {
  expectAnswers(folder,
                {
                    {"when's standup?",
                     "\u201CTeam standup\u201D is today at 9:30 AM.\n"
                     "\u201CStandup retro\u201D is Fri at 4:00 PM."},
                    {"when was the standup?",
                     "\u201CTeam standup\u201D is Tue, Dec 15 at 9:30 AM.\n"
                     "\u201CTeam standup\u201D is today at 9:30 AM.\n"
                     "\u201CStandup retro\u201D is Fri at 4:00 PM."},
                    {"when do I take vitamins?",
                     "\u201CTake vitamins\u201D is today at 8:00 AM.\n"
                     "\u201CBuy vitamins\u201D is due tomorrow."},
                    {"when is Yoga?",
                     "\u201CYoga with Priya\u201D is Mon at 6:00 PM.\n"
                     "\u201Cyoga mat delivery\u201D is Tue at 2:00 PM.\n"
                     "\u201CFree yoga\u201D is Sat at 10:00 AM."},
                    {"when do I drop the car off?", "\u201CCar service\u201D is Mon at 8:30 AM."},
                });
}

// Questions that no tuning of the change saw, at noon: other wordings about
// the repeating entries in every tense, and the verbs of the questions
// beside entries that hold them.
TEST_P(RepeatingWhenQuestionsAtNoonTest, HeldOutQuestions) {
  const std::string yoga =
      "\u201CFree yoga\u201D is Sat at 10:00 AM.\n"
      "\u201CYoga with Priya\u201D is Mon at 6:00 PM.\n"
      "\u201Cyoga mat delivery\u201D is Tue at 2:00 PM.";
  expectAnswers(
      folder,
      {
          {"when is my next standup?",
           "\u201CTeam standup\u201D is tomorrow at 9:30 AM.\n"
           "\u201CStandup retro\u201D is Fri at 4:00 PM."},
          {"what day is yoga with priya?", "\u201CYoga with Priya\u201D is Mon at 6:00 PM."},
          // On now.
          {"when is the team sync?", "\u201CTeam sync\u201D is today at 11:30 AM."},
          {"when is yoga?", yoga},
          {"when do I have yoga?", yoga},
          // Four titles: a list, each title once.
          {"when is the team meeting?",
           "",
           {"Team sync @ 2026-12-16 11:30", "Team standup @ 2026-12-17 09:30",
            "Team lunch @ 2026-12-18 12:30", "team photo @ 2026-12-28 10:00"}},
          // The past tense: the latest past one first.
          {"when did I last have standup?",
           "\u201CTeam standup\u201D is today at 9:30 AM.\n"
           "\u201CTeam standup\u201D is tomorrow at 9:30 AM.\n"
           "\u201CStandup retro\u201D is Fri at 4:00 PM."},
          {"when was the last team standup?",
           "\u201CTeam standup\u201D is today at 9:30 AM.\n"
           "\u201CTeam standup\u201D is tomorrow at 9:30 AM."},
          {"when did I last take vitamins?",
           "\u201CTake vitamins\u201D is today at 8:00 AM.\n"
           "\u201CTake vitamins\u201D is tomorrow at 8:00 AM.\n"
           "\u201CBuy vitamins\u201D is due tomorrow."},
          // The verb asks; the rest names.
          {"when do I meet Sam?", "\u201CSam's flight lands\u201D is Wed, Dec 23 at 3:00 PM."},
          {"when do I see Grandma?", "\u201CAfternoon tea with Grandma\u201D is Sat at 3:00 PM."},
          {"when do I go to the gym?", "\u201CGym with Alex\u201D is tomorrow at 6:00 PM."},
          {"when do I take the dog out?", "\u201CWalk the dog\u201D is due today."},
          {"when should I pick up the dry cleaning?",
           "\u201CPick up the dry cleaning\u201D is due Sat."},
          // Nothing else names: the verb does.
          {"when do I drop off?", "\u201CDrop off the package\u201D is due Fri."},
          // Nouns after "the".
          {"when is the march?", "\u201CClimate march\u201D is Sat at 11:00 AM."},
          {"when is the may ball?", "\u201CMay Ball\u201D is Sat, Jan 9 at 7:00 PM."},
      });
}

// The same entries just past midnight: today's occurrences are coming, and
// the latest past ones were yesterday.
TEST_P(RepeatingWhenQuestionsJustPastMidnightTest, HeldOutQuestions) {
  expectAnswers(
      folder,
      {
          {"when is the team standup?", "\u201CTeam standup\u201D is today at 9:30 AM."},
          {"when is the team sync?", "\u201CTeam sync\u201D is today at 11:30 AM."},
          {"when do I take vitamins?",
           "\u201CTake vitamins\u201D is today at 8:00 AM.\n"
           "\u201CBuy vitamins\u201D is due tomorrow."},
          {"when did I last take vitamins?",
           "\u201CTake vitamins\u201D is Tue, Dec 15 at 8:00 AM.\n"
           "\u201CTake vitamins\u201D is today at 8:00 AM.\n"
           "\u201CBuy vitamins\u201D is due tomorrow."},
          {"when was yoga with Priya?",
           "\u201CYoga with Priya\u201D is Mon, Dec 14 at 6:00 PM.\n"
           "\u201CYoga with Priya\u201D is Mon at 6:00 PM."},
          {"when do I pick up Sam?", "\u201CSam's flight lands\u201D is Wed, Dec 23 at 3:00 PM."},
      });
}

const WednesdayMoment kWednesdayNoons[] = {
    {"Asia/Tokyo", 12, 0}, {"Pacific/Honolulu", 12, 0}, {"America/New_York", 12, 0}};
const WednesdayMoment kWednesdaysJustPastMidnight[] = {
    {"Asia/Tokyo", 0, 5}, {"Pacific/Honolulu", 0, 5}, {"America/New_York", 0, 5}};
INSTANTIATE_TEST_SUITE_P(AtNoon, RepeatingWhenQuestionsTest, ::testing::ValuesIn(kWednesdayNoons),
                         momentName);
INSTANTIATE_TEST_SUITE_P(JustPastMidnight, RepeatingWhenQuestionsTest,
                         ::testing::ValuesIn(kWednesdaysJustPastMidnight), momentName);
INSTANTIATE_TEST_SUITE_P(InTheirZones, RepeatingWhenQuestionsAtNoonTest,
                         ::testing::ValuesIn(kWednesdayNoons), momentName);
INSTANTIATE_TEST_SUITE_P(InTheirZones, RepeatingWhenQuestionsJustPastMidnightTest,
                         ::testing::ValuesIn(kWednesdaysJustPastMidnight), momentName);

// ---- Generated: every kind of repetition, begun at every distance ----

enum class Repeats { daily, weekdays, weekly };

// A repeating event and a one-off event sharing its word ("Choir practice",
// "Choir fair"), as wall times of the zone.
struct RepeatingPair {
  std::string word;
  Repeats repeats = Repeats::daily;
  int begunDaysAgo = 30;
  int startMinute = 0;  // of the day
  int minutes = 30;
  int oneOffDay = 0;  // from today
  int oneOffMinute = 0;
};

// An occurrence as the reference model sees it.
struct ModelOccurrence {
  std::string title;
  Date start;
  Date end;
};

// The reference model: the occurrences of the pair from a week back to a
// week ahead, read from the wall times.
std::vector<ModelOccurrence> modelOccurrences(const RepeatingPair& pair, const Calendar& calendar,
                                              Date today) {
  std::vector<ModelOccurrence> all;
  const std::string title =
      std::string(1, static_cast<char>(std::toupper(pair.word[0]))) + pair.word.substr(1);
  const int firstWeekday = calendar.weekday(*calendar.addingDays(today, -pair.begunDaysAgo));
  for (int day = -8; day <= 8; ++day) {
    const Date midnight = *calendar.addingDays(today, day);
    const int weekday = calendar.weekday(midnight);
    const bool on = pair.repeats == Repeats::daily      ? true
                    : pair.repeats == Repeats::weekdays ? (weekday >= 2 && weekday <= 6)
                                                        : weekday == firstWeekday;
    if (!on)
      continue;
    const Date start =
        *calendar.settingTime(midnight, pair.startMinute / 60, pair.startMinute % 60);
    all.push_back(ModelOccurrence{title + " practice", start, start.adding(pair.minutes * 60.0)});
  }
  const Date oneOff = *calendar.settingTime(*calendar.addingDays(today, pair.oneOffDay),
                                            pair.oneOffMinute / 60, pair.oneOffMinute % 60);
  all.push_back(ModelOccurrence{title + " fair", oneOff, oneOff.adding(3600)});
  return all;
}

// "today", "tomorrow", a weekday within the week ahead, else "Mon, Dec 14",
// and the time: the day of an event as a when-answer says it.
std::string modelDay(Date start, Date now, const Calendar& calendar) {
  const Date today = calendar.startOfDay(now);
  const Date day = calendar.startOfDay(start);
  std::string label;
  if (day == today)
    label = "today";
  else if (day == *calendar.addingDays(today, 1))
    label = "tomorrow";
  else if (day > today && day < *calendar.addingDays(today, 7))
    label = formatDate(start, "EEE", calendar);
  else
    label = formatDate(start, "EEE, MMM d", calendar);
  return label + " at " + formatDate(start, "h:mm a", calendar);
}

std::string modelSentence(const ModelOccurrence& occurrence, Date now, const Calendar& calendar) {
  return "\u201C" + occurrence.title + "\u201D is " + modelDay(occurrence.start, now, calendar) +
         ".";
}

// What the reference model answers: asked about what is coming, each
// title's occurrence in progress or next (a one-off earlier today still
// counts; one of an earlier day is gone), by day; in the past tense, each
// title's latest one begun before now, the latest first, then each title's
// next one to begin, by day.
std::vector<std::string> modelAnswer(const std::vector<ModelOccurrence>& all, bool past, Date now,
                                     const Calendar& calendar) {
  std::vector<const ModelOccurrence*> chosen;
  const auto pick = [&](auto keep, auto better) {
    std::vector<const ModelOccurrence*> picked;
    for (const ModelOccurrence& occurrence : all) {
      if (!keep(occurrence))
        continue;
      const auto same = std::find_if(picked.begin(), picked.end(), [&](const ModelOccurrence* o) {
        return o->title == occurrence.title;
      });
      if (same == picked.end())
        picked.push_back(&occurrence);
      else if (better(occurrence, **same))
        *same = &occurrence;
    }
    return picked;
  };
  const auto sooner = [](const ModelOccurrence& a, const ModelOccurrence& b) {
    return a.start < b.start;
  };
  const auto byStart = [](const ModelOccurrence* a, const ModelOccurrence* b) {
    return a->start < b->start;
  };
  if (past) {
    chosen =
        pick([&](const ModelOccurrence& o) { return o.start < now; },
             [](const ModelOccurrence& a, const ModelOccurrence& b) { return b.start < a.start; });
    std::sort(chosen.begin(), chosen.end(), [&](auto* a, auto* b) { return byStart(b, a); });
    std::vector<const ModelOccurrence*> coming =
        pick([&](const ModelOccurrence& o) { return !(o.start < now); }, sooner);
    std::sort(coming.begin(), coming.end(), byStart);
    chosen.insert(chosen.end(), coming.begin(), coming.end());
  } else {
    const Date today = calendar.startOfDay(now);
    chosen = pick(
        [&](const ModelOccurrence& o) {
          return o.end > now || (o.title.ends_with(" fair") && o.start >= today);
        },
        sooner);
    std::sort(chosen.begin(), chosen.end(), byStart);
  }
  std::vector<std::string> sentences;
  for (const ModelOccurrence* occurrence : chosen)
    sentences.push_back(modelSentence(*occurrence, now, calendar));
  return sentences;
}

// "YYYYMMDDTHHMMSS" of a wall time.
std::string wallTime(Date date, const Calendar& calendar) {
  return formatDate(date, "yyyyMMdd'T'HHmmss", calendar);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos)
      break;
    from = end + 1;
  }
  return lines;
}

// Seeded rounds: a zone, a day of the week around December 16 and a time
// of day (just past midnight, on a morning's hour, at noon, late at night);
// nine repeating events, one of each kind begun 30, 60 and 90 days ago, at
// random times, some of them on at that moment, each with a one-off event
// of the same word a few days before or after. Each is asked about in
// words of what is coming and in the past tense, and answered as the
// reference model answers.
TEST(RepeatingWhenQuestionsGenerated, EachTitleIsAnsweredByItsComingOrLatestPastOccurrence) {
  const char* const words[] = {"choir",   "chess",  "pottery", "piano",   "rowing",
                               "fencing", "karate", "tennis",  "ceramics"};
  const Repeats kinds[] = {Repeats::daily, Repeats::weekdays, Repeats::weekly};
  const int begun[] = {30, 60, 90};
  const char* const present[] = {"when is %s?", "what time is %s?", "when's my next %s?",
                                 "when do I have %s?", "which day is %s?"};
  const char* const pastTense[] = {"when did I last have %s?", "when was the last %s?",
                                   "when was %s?", "when did I last go to %s?"};
  const auto asked = [](const char* pattern, const std::string& word) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, word.c_str());
    return std::string(text);
  };
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::string zone = kRepeatingZones[below(3)];
    const Calendar calendar = *Calendar::inZone(zone);
    const int times[] = {5, 9 * 60 + 35, 12 * 60, 23 * 60 + 50, below(24 * 60)};
    const int minuteOfDay = times[below(5)];
    const Date day = *calendar.date(2026, 12, 14 + below(7));
    const Date now = *calendar.settingTime(day, minuteOfDay / 60, minuteOfDay % 60);
    ZonedFolder folder(zone, now);
    const Date today = calendar.startOfDay(now);

    std::vector<RepeatingPair> pairs;
    for (int i = 0; i < 9; ++i) {
      RepeatingPair pair;
      pair.word = words[i];
      pair.repeats = kinds[i / 3];
      pair.begunDaysAgo = begun[i % 3];
      pair.minutes = 30 + 15 * below(7);
      // One in three is on at this moment where it is on today, the others
      // at any quarter of an hour from 6 AM to 9:45 PM.
      const bool onNow = below(3) == 0 && minuteOfDay >= 60 && minuteOfDay + 60 < 24 * 60;
      pair.startMinute = onNow ? minuteOfDay - 15 : 6 * 60 + 15 * below(64);
      pair.oneOffDay = below(17) - 8;
      pair.oneOffMinute = 6 * 60 + 15 * below(64);
      pairs.push_back(pair);

      const std::string title =
          std::string(1, static_cast<char>(std::toupper(pair.word[0]))) + pair.word.substr(1);
      const Date first = *calendar.settingTime(*calendar.addingDays(today, -pair.begunDaysAgo),
                                               pair.startMinute / 60, pair.startMinute % 60);
      const std::string rule = pair.repeats == Repeats::daily ? "RRULE:FREQ=DAILY\r\n"
                               : pair.repeats == Repeats::weekdays
                                   ? "RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR\r\n"
                                   : "RRULE:FREQ=WEEKLY\r\n";
      Date start = first;
      // A rule of weekdays begun on a weekend day begins on the Monday after.
      while (pair.repeats == Repeats::weekdays &&
             (calendar.weekday(start) == 1 || calendar.weekday(start) == 7))
        start = *calendar.addingDays(start, 1);
      folder.event(pair.word, title + " practice", wallTime(start, calendar),
                   wallTime(start.adding(pair.minutes * 60.0), calendar), rule);
      const Date oneOff = *calendar.settingTime(*calendar.addingDays(today, pair.oneOffDay),
                                                pair.oneOffMinute / 60, pair.oneOffMinute % 60);
      folder.event(pair.word + "-fair", title + " fair", wallTime(oneOff, calendar),
                   wallTime(oneOff.adding(3600), calendar));
    }
    // Every title asked about in turn, first what is coming, then the past.
    for (const bool past : {false, true}) {
      for (const RepeatingPair& pair : pairs) {
        const std::string question =
            past ? asked(pastTense[below(4)], pair.word) : asked(present[below(5)], pair.word);
        const std::vector<std::string> expected =
            modelAnswer(modelOccurrences(pair, calendar, today), past, now, calendar);
        const ZonedFolder::Answer answer = folder.ask(question);
        EXPECT_EQ(linesOf(answer.text), expected)
            << "seed " << seed << " in " << zone << " at "
            << formatDate(now, "EEE yyyy-MM-dd HH:mm", calendar) << ": " << question;
        EXPECT_EQ(answer.rows.size(), expected.size()) << "seed " << seed << ": " << question;
      }
    }
  }
}

}  // namespace
}  // namespace pavisk
