#include "core/ask/question_router.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk {
namespace {

using std::nullopt;
using Text = std::optional<std::string>;

AskRoute route(std::string target, Text kind = nullopt, Text status = nullopt, Text range = nullopt,
               Text query = nullopt, Text tag = nullopt) {
  return AskRoute{std::move(target), std::move(kind),  std::move(status),
                  std::move(range),  std::move(query), std::move(tag), nullopt};
}

std::string show(const std::optional<AskRoute>& r) {
  if (!r)
    return "none";
  std::string out = r->target;
  for (const auto& [name, value] : {std::pair{"kind", r->kind},
                                    {"status", r->status},
                                    {"range", r->range},
                                    {"query", r->query},
                                    {"tag", r->tag}})
    if (value)
      out += std::string(" ") + name + "=" + *value;
  return out;
}

struct RouteCase {
  std::string text;
  std::optional<AskRoute> expected;
  std::optional<AskRoute> previous = nullopt;
};

void expectRoutes(const std::vector<RouteCase>& cases, const NamesSavedEntry& names = {}) {
  for (const RouteCase& c : cases)
    EXPECT_EQ(show(askRoute(c.text, c.previous, names)), show(c.expected))
        << "text: \"" << c.text << "\" after " << show(c.previous);
}

// The saved entries of these tests, by their titles, as the engine reads
// them: the best match of a name among them (EntryName::answeredBy).
NamesSavedEntry savedTitles(std::vector<SavedTitle> titles) {
  return [titles = std::move(titles)](const EntryName& name) -> std::optional<NameMatch> {
    if (const auto answer = name.answeredBy(titles))
      return answer->match;
    return nullopt;
  };
}

const NamesSavedEntry& savedEntries() {
  static const NamesSavedEntry names = savedTitles({
      SavedTitle{"Dentist appointment", true},
      SavedTitle{"Team meeting", true},
      SavedTitle{"Board meeting", true},
      SavedTitle{"School event", true},
      SavedTitle{"Project", false},
      SavedTitle{"Yoga class", true},
      SavedTitle{"Birthday party", true},
      SavedTitle{"Haircut", true},
      SavedTitle{"Plumber", false},
      SavedTitle{"Budget", false},
      SavedTitle{"Gym", false},
      // Titles such as "Call Will", "Sam's going away party" and "Our
      // anniversary dinner" hold the words questions are worded with; so
      // may others.
      SavedTitle{"Call Will", false},
      SavedTitle{"Sam's going away party", true},
      SavedTitle{"Our anniversary dinner", true},
      SavedTitle{"We shall know what they would say", false},
      SavedTitle{"I'm supposed to be exactly on time", false},
  });
  return names;
}

// A question's route must not turn on what is saved unless it is a
// when-question: this names an entry by every word of every name.
std::optional<NameMatch> namesEverything(const EntryName& name) {
  NameMatch match;
  for (std::size_t i = 0; i < name.words().size(); ++i)
    match.words.push_back(i);
  match.naming = static_cast<int>(match.words.size());
  return match;
}

// A when-question's route when nothing it names is saved (the router told
// nothing, or told that nothing answers), and when the entries of the test
// are saved.
struct SavedRouteCase {
  std::string text;
  std::optional<AskRoute> nothingSaved;
  std::optional<AskRoute> saved;
};

void expectSavedRoutes(const std::vector<SavedRouteCase>& cases, const NamesSavedEntry& saved) {
  const NamesSavedEntry nothing = [](const EntryName&) { return std::optional<NameMatch>(); };
  for (const SavedRouteCase& c : cases) {
    EXPECT_EQ(show(askRoute(c.text, nullopt)), show(c.nothingSaved)) << c.text;
    EXPECT_EQ(show(askRoute(c.text, nullopt, nothing)), show(c.nothingSaved)) << c.text;
    EXPECT_EQ(show(askRoute(c.text, nullopt, saved)), show(c.saved)) << c.text;
  }
}

// The cases of the routes questions take, whatever is saved.
const std::vector<RouteCase>& freshRouteCases() {
  static const std::vector<RouteCase> cases = {
      {"what's on today", route("schedule", nullopt, nullopt, "today")},
      {"am I free tomorrow", route("schedule", nullopt, nullopt, "tomorrow")},
      // Being available is being free.
      {"when am I available?", route("schedule", nullopt, nullopt, "today")},
      {"what\u2019s happening", route("schedule", nullopt, nullopt, "today")},
      {"any overdue todos?", route("items", "todos", "overdue")},
      {"what did I finish this week", route("items", "all", "completed", "week")},
      {"any tasks not done yet", route("items", "tasks", "open")},
      {"how many tasks are left", route("items", "tasks", "open")},
      {"how am I doing", route("overview")},
      {"how am I doing this week", route("schedule", nullopt, nullopt, "week")},
      {"links about gardening", route("links", nullopt, nullopt, nullopt, "gardening")},
      {"what's in my house note?", route("notes", nullopt, nullopt, nullopt, "house")},
      {"articles #reading", route("links", nullopt, nullopt, nullopt, "reading", "reading")},
      {"notes #work", route("notes", nullopt, nullopt, nullopt, "work")},  // the tag is dropped
      {"#work", route("items", "all", "open", nullopt, nullopt, "work")},
      {"#work meetings", route("schedule", nullopt, nullopt, "today")},
      {"#Work tasks friday", route("items", "tasks", "open", "friday", nullopt, "work")},
      {"dentist done?", route("search", nullopt, nullopt, nullopt, "dentist")},
      {"hello there", route("search", nullopt, nullopt, nullopt, "hello")},
      {"what is it", nullopt},
      {"", nullopt},
      {"show me everything", route("items", "all", "open")},
      {"what about cooking?", route("search", nullopt, nullopt, nullopt, "cooking")},
      {"jan 15", route("schedule", nullopt, nullopt, "jan 15")},
      {"what do I have on January 5", route("schedule", nullopt, nullopt, "january 5")},
      {"this weekend", route("schedule", nullopt, nullopt, "weekend")},
      {"plans for next week", route("schedule", nullopt, nullopt, "next week")},
      {"remind", route("items", "reminders", "open")},
      // A summary of any form asks about the schedule.
      {"summarize my day", route("schedule", nullopt, nullopt, "today")},
      {"Summary of tomorrow", route("schedule", nullopt, nullopt, "tomorrow")},
      {"summaries please", route("schedule", nullopt, nullopt, "today")},
      // "next month" stays the range; the schedule look-up reads it.
      {"what's on next month", route("schedule", nullopt, nullopt, "next month")},
      {"anything this month", route("schedule", nullopt, nullopt, "month")},
  };
  return cases;
}

TEST(QuestionRouterTest, FreshRoutes) {
  expectRoutes(freshRouteCases());
  expectRoutes(freshRouteCases(), namesEverything);
}

// A when-question that names a saved entry searches for it, wherever it is;
// one that names only the schedule's own words, or a day, keeps its route.
TEST(QuestionRouterTest, WhenQuestionsThatNameAnEntrySearchForIt) {
  expectRoutes(
      {
          {"when is the team meeting?", route("search", nullopt, nullopt, nullopt, "team")},
          {"When’s my dentist appointment?", route("search", nullopt, nullopt, nullopt, "dentist")},
          {"what time is the board meeting", route("search", nullopt, nullopt, nullopt, "board")},
          {"which day is the school event", route("search", nullopt, nullopt, nullopt, "school")},
          {"when is the project due", route("search", nullopt, nullopt, nullopt, "project")},
          {"when is my meeting?", route("schedule", nullopt, nullopt, "today")},
          {"when am I free?", route("schedule", nullopt, nullopt, "today")},
          {"when am I busy this week", route("schedule", nullopt, nullopt, "week")},
          {"when is the team meeting tomorrow", route("schedule", nullopt, nullopt, "tomorrow")},
          {"do I have a team meeting today?", route("schedule", nullopt, nullopt, "today")},
          {"when are my overdue todos", route("items", "todos", "overdue")},
          // The words that ask about a time name no entry: the schedule's own
          // questions keep their route.
          {"what time does my meeting start?", route("schedule", nullopt, nullopt, "today")},
          {"when is my first meeting?", route("schedule", nullopt, nullopt, "today")},
          {"when does my next meeting begin?", route("schedule", nullopt, nullopt, "today")},
          {"what time do my meetings end?", route("schedule", nullopt, nullopt, "today")},
          {"when is my earliest appointment?", route("schedule", nullopt, nullopt, "today")},
          {"when is my next meeting?", route("schedule", nullopt, nullopt, "today")},
          {"what day is my appointment?", route("schedule", nullopt, nullopt, "today")},
          {"when is that one due?", route("schedule", nullopt, nullopt, "today")},
          // What is left after them is a name.
          {"when does the yoga class start?",
           route("search", nullopt, nullopt, nullopt, "yoga class")},
          {"when is the yoga class?", route("search", nullopt, nullopt, nullopt, "yoga class")},
          {"when was my last yoga class?",
           route("search", nullopt, nullopt, nullopt, "yoga class")},
          // "did I" reads as a status, and a status with a topic searches:
          // for the entry a when-question names, as any when-question does.
          {"when did I last see the dentist?",
           route("search", nullopt, nullopt, nullopt, "dentist")},
          {"when is the dentist", route("search", nullopt, nullopt, nullopt, "dentist")},
          {"where is the dentist?", route("search", nullopt, nullopt, nullopt, "dentist")},
          {"where is the birthday party?",
           route("search", nullopt, nullopt, nullopt, "birthday party")},
      },
      savedEntries());
}

// A when-question in everyday words: what it names is looked for when it is
// saved; otherwise the question goes where its words send it (the schedule's
// words, the overview's, a tag, or the search of its topic), as it does
// when the router is not told what is saved. The words that ask find
// nothing themselves, so they are no part of what is looked for.
TEST(QuestionRouterTest, WhenQuestionsInEverydayWordsNameOnlyWhatIsSaved) {
  const AskRoute today = route("schedule", nullopt, nullopt, "today");
  const auto search = [](std::string query) {
    return route("search", nullopt, nullopt, nullopt, std::move(query));
  };
  expectSavedRoutes(
      {
          // will
          {"when will my meeting start?", today, today},
          {"when will I be free?", today, today},
          {"when will the dentist appointment start?", today, search("dentist")},
          // would
          {"when would I be free?", today, today},
          {"when would the team meeting be?", today, search("team")},
          // shall
          {"when shall we have the team meeting?", today, search("team")},
          {"when shall we meet?", search("shall we meet"), search("shall we meet")},
          // we
          {"when are we meeting?", today, today},
          {"when are we meeting the plumber?", today, search("plumber")},
          // our
          {"when is our next meeting?", today, today},
          {"when is our yoga class?", search("our yoga class"), search("yoga class")},
          // they
          {"when are they free?", today, today},
          {"when are they coming to the birthday party?", search("they coming birthday party"),
           search("birthday party")},
          // I'm
          {"when's the earliest I'm free?", today, today},
          {"when\u2019s the haircut I'm booked for?", search("when's haircut i'm booked"),
           search("haircut")},
          // going to
          {"when is my meeting going to start?", today, today},
          {"when is the yoga class going to start?", search("yoga class going start"),
           search("yoga class")},
          // supposed to
          {"when am I supposed to be free?", today, today},
          {"when am I supposed to see the dentist?", search("supposed see dentist"),
           search("dentist")},
          // exactly
          {"when exactly is my appointment?", today, today},
          {"when exactly is the haircut?", search("exactly haircut"), search("haircut")},
          // The overview's words and a tag keep their routes, saved names or not.
          {"when will I see progress?", route("overview"), route("overview")},
          {"when will I see progress on the project?", route("overview"), route("overview")},
          {"when do I go to #gym?", route("items", "all", "open", nullopt, nullopt, "gym"),
           route("items", "all", "open", nullopt, nullopt, "gym")},
          {"when am I doing #gym?", route("items", "all", "open", nullopt, nullopt, "gym"),
           route("items", "all", "open", nullopt, nullopt, "gym")},
          {"when is the #team meeting?", today, today},
          // A day says where to look.
          {"when will the dentist appointment be tomorrow?",
           route("schedule", nullopt, nullopt, "tomorrow"),
           route("schedule", nullopt, nullopt, "tomorrow")},
      },
      savedEntries());
}

// A when-question names a saved entry only as a whole. Asking about a
// meeting, the words that only qualify it ("after lunch", "weekly") name no
// entry whose title holds them unless that entry is the meeting asked about;
// a word the question is worded with ("will") is part of the name where the
// title that holds the rest holds it too. Questions that do name an entry
// look for it by its name.
TEST(QuestionRouterTest, AWhenQuestionNamesAnEntryOnlyAsAWhole) {
  const NamesSavedEntry titles = savedTitles({
      SavedTitle{"Budget meeting", true},
      SavedTitle{"Lunch with Sam", true},
      SavedTitle{"Weekly review", false},
      SavedTitle{"Call Will", false},
      SavedTitle{"Call mom", false},
  });
  const AskRoute today = route("schedule", nullopt, nullopt, "today");
  const auto search = [](std::string query) {
    return route("search", nullopt, nullopt, nullopt, std::move(query));
  };
  expectSavedRoutes(
      {
          // A meeting, qualified by a word of another title.
          {"when is my next meeting after lunch?", today, today},
          {"when is my weekly meeting?", today, today},
          {"when is the weekly meeting?", today, today},
          {"when is my meeting after lunch with Sam?", today, today},
          // The meeting named.
          {"when is the budget meeting?", today, search("budget")},
          // Entries named as a whole.
          {"when is lunch with Sam?", search("lunch sam"), search("lunch sam")},
          {"when is the weekly review?", search("weekly review"), search("weekly review")},
          {"when should I call mom?", search("call mom"), search("call mom")},
          {"when is my lunch with Sam due?", today, search("lunch sam")},
          {"when is the weekly review due?", today, search("weekly review")},
          // "Will" beside "call" in "Call Will" is a name; alone it asks.
          {"when do I call Will?", search("call will"), search("call will")},
          {"when will I call Will?", search("will call will"), search("call will")},
          {"when is call Will due?", today, search("call will")},
          {"when is call mom due?", today, search("call mom")},
          {"when will my meeting start?", today, today},
          {"when will the budget meeting start?", today, search("budget")},
      },
      titles);
}

// The entries of a new user ("lunch with Sam tomorrow at 1pm", a morning
// run, afternoon tea with Grandma, a team meeting, drinks with Bill, a todo
// to pay the water bill…) and of the questions below: names that are common
// words (Bill, Will, Hope, Mark, Grace), parts of the day in titles.
const std::vector<SavedTitle>& newUsersTitles() {
  static const std::vector<SavedTitle> titles = {
      SavedTitle{"Lunch with Sam", true},
      SavedTitle{"Morning run", true},
      SavedTitle{"Afternoon tea with Grandma", true},
      SavedTitle{"Team meeting", true},
      SavedTitle{"Drinks with Bill", true},
      SavedTitle{"Pay the water bill", false},
      SavedTitle{"Weekly review", false},
      SavedTitle{"Call mom", false},
      SavedTitle{"Call Will", false},
      SavedTitle{"Haircut", true},
      SavedTitle{"Dentist at Smile Clinic", true},
      SavedTitle{"Coffee with Hope", true},
      SavedTitle{"Evening yoga", true},
      SavedTitle{"Dinner with Mark", true},
      SavedTitle{"Mark the essays", false},
      SavedTitle{"Book club", true},
      SavedTitle{"Pick up Grace", false},
      SavedTitle{"Parents evening", true},
      SavedTitle{"Night market with Rose", true},
      SavedTitle{"Water the plants", false},
  };
  return titles;
}

// A when-question's route when nothing it names is saved, and when the new
// user's entries are saved, with the titles its route's name answers to
// there (none: the route has no name).
struct NamedRouteCase {
  std::string text;
  std::optional<AskRoute> nothingSaved;
  std::optional<AskRoute> saved;
  std::vector<std::string> named = {};
};

// The titles among `titles` that answer to the name of a route.
std::vector<std::string> titlesNamed(const std::optional<AskRoute>& route,
                                     const std::vector<SavedTitle>& titles) {
  std::vector<std::string> named;
  if (!route || !route->name)
    return named;
  if (const auto answer = EntryName::ofText(*route->name).answeredBy(titles))
    for (std::size_t i : answer->titles)
      named.emplace_back(titles[i].title);
  return named;
}

void expectNamedRoutes(const std::vector<NamedRouteCase>& cases,
                       const std::vector<SavedTitle>& titles = newUsersTitles()) {
  const NamesSavedEntry nothing = [](const EntryName&) { return std::optional<NameMatch>(); };
  const NamesSavedEntry saved = savedTitles(titles);
  for (const NamedRouteCase& c : cases) {
    EXPECT_EQ(show(askRoute(c.text, nullopt)), show(c.nothingSaved)) << c.text;
    const auto unnamed = askRoute(c.text, nullopt, nothing);
    EXPECT_EQ(show(unnamed), show(c.nothingSaved)) << c.text;
    EXPECT_TRUE(!unnamed || !unnamed->name) << c.text;
    const auto route = askRoute(c.text, nullopt, saved);
    EXPECT_EQ(show(route), show(c.saved)) << c.text;
    EXPECT_EQ(titlesNamed(route, titles), c.named) << c.text;
  }
}

// A when-question names an entry by the words it calls it by, when they
// stand together in the entry's title: a question about being free, busy or
// available, a part of the day and a phrase that places the time ("after
// lunch", "in the morning") name nothing; a kind word beside a title word
// asks about that entry alone; a name that is a common word ("Bill",
// "Will") names the entry whose title holds it beside the question's other
// words. The questions of the new user, then questions of other wordings in
// each of these classes.
TEST(QuestionRouterTest, AWhenQuestionNamesAnEntryByWordsThatStandTogetherInItsTitle) {
  const AskRoute today = route("schedule", nullopt, nullopt, "today");
  const auto search = [](std::string query) {
    return route("search", nullopt, nullopt, nullopt, std::move(query));
  };
  expectNamedRoutes({
      // The new user's questions.
      {"when am I free after lunch?", today, today},
      {"when am I busy after lunch?", today, today},
      {"when am I free in the morning?", today, today},
      {"when will I be free after the run?", today, today},
      {"when is my meeting in the morning?", today, today},
      {"what time is my first meeting in the morning?", today, today},
      {"when is my afternoon meeting?", today, today},
      {"when\u2019s my first appointment in the afternoon?", today, today},
      {"when is the team meeting?", today, search("team"), {"Team meeting"}},
      {"when is my meeting with Bill?", today, search("bill"), {"Drinks with Bill"}},
      {"when is lunch with Sam?", search("lunch sam"), search("lunch sam"), {"Lunch with Sam"}},
      {"when is the weekly review?", search("weekly review"), search("weekly review"),
       {"Weekly review"}},
      {"when should I call mom?", search("call mom"), search("call mom"), {"Call mom"}},
      {"when do I call Will?", search("call will"), search("call will"), {"Call Will"}},
      {"when is the haircut I'm booked for?", search("haircut i'm booked"), search("haircut"),
       {"Haircut"}},
      // Being free, busy or available.
      {"when am I free this afternoon?", today, today},
      {"when are we free for lunch?", today, today},
      {"when is Sam free?", today, today},
      {"when will I be available after the book club?", today, today},
      // A part of the day.
      {"when is my morning meeting?", today, today},
      {"when is my evening appointment?", today, today},
      {"when is my morning run?", search("morning run"), search("morning run"), {"Morning run"}},
      {"when is my next run?", search("run"), search("run"), {"Morning run"}},
      {"what time is my night shift?", search("time night shift"), search("time night shift")},
      // A phrase that places the time.
      {"when is my next meeting before the book club?", today, today},
      {"when is my appointment after coffee with Hope?", today, today},
      {"when is my first meeting after dinner with Mark?", today, today},
      {"when is my appointment before lunch with Sam?", today, today},
      // A kind word beside a title word.
      {"when is my dentist appointment?", today, search("dentist"), {"Dentist at Smile Clinic"}},
      {"when is the book club meeting?", today, search("book club"), {"Book club"}},
      {"when is the team event?", today, search("team"), {"Team meeting"}},
      {"when is my meeting with Hope?", today, search("hope"), {"Coffee with Hope"}},
      // A name that is a common word.
      {"when do I pick up Grace?", search("pick grace"), search("pick up grace"),
       {"Pick up Grace"}},
      {"when is coffee with Hope?", search("coffee hope"), search("coffee hope"),
       {"Coffee with Hope"}},
      {"when do I pay the water bill?", search("pay water bill"), search("pay water bill"),
       {"Pay the water bill"}},
      {"when may I call Will?", search("may call will"), search("call will"), {"Call Will"}},
      {"when am I meeting Bill?", today, search("bill"),
       {"Drinks with Bill", "Pay the water bill"}},
      {"when is the bill due?", today, search("bill"), {"Pay the water bill", "Drinks with Bill"}},
  });
}

// Questions of the same classes that no tuning of the rule saw.
TEST(QuestionRouterTest, HeldOutWhenQuestionsNameOnlyWhatTheyCallAnEntry) {
  const AskRoute today = route("schedule", nullopt, nullopt, "today");
  const auto search = [](std::string query) {
    return route("search", nullopt, nullopt, nullopt, std::move(query));
  };
  expectNamedRoutes({
      // Being free, busy or available.
      {"when am I busy in the evening?", today, today},
      {"when am I available for drinks with Bill?", today, today},
      {"when will I be free after my haircut?", today, today},
      {"when\u2019s Grace free?", today, today},
      // A part of the day.
      {"when is my afternoon appointment?", today, today},
      {"what time is the evening event?", today, today},
      {"when is evening yoga?", search("evening yoga"), search("evening yoga"),
       {"Evening yoga"}},
      {"when is the lunchtime meeting?", today, today},
      // A phrase that places the time.
      {"when is my appointment before drinks with Bill?", today, today},
      {"what time is my first meeting after the haircut?", today, today},
      {"when is my meeting after the run?", today, today},
      {"when is my event during lunch?", today, today},
      // A kind word beside a title word.
      {"when is my appointment with the dentist?", today, search("dentist"),
       {"Dentist at Smile Clinic"}},
      {"when is my meeting with Mark?", today, search("mark"), {"Dinner with Mark"}},
      {"what day is the parents evening event?", today, search("parents evening"),
       {"Parents evening"}},
      {"when is my drinks appointment?", today, search("drinks"), {"Drinks with Bill"}},
      // A name that is a common word.
      {"when do I mark the essays?", search("mark essays"), search("mark essays"),
       {"Mark the essays"}},
      {"when is dinner with Mark?", search("dinner mark"), search("dinner mark"),
       {"Dinner with Mark"}},
      {"when should I water the plants?", search("water plants"), search("water plants"),
       {"Water the plants"}},
      {"when will I see Hope?", search("will see hope"), search("hope"), {"Coffee with Hope"}},
  });
}

// Entries whose titles share words: a todo to call the plumber and the
// plumber's visit, a ski trip and a train to Geneva, free yoga and a busy
// bee workshop, two bills and two titles with Mark.
const std::vector<SavedTitle>& sharedWordsTitles() {
  static const std::vector<SavedTitle> titles = {
      SavedTitle{"Call the plumber", false},
      SavedTitle{"Plumber visit", true},
      SavedTitle{"Ski trip", true},
      SavedTitle{"Train to Geneva", true},
      SavedTitle{"Free yoga", true},
      SavedTitle{"Busy Bee workshop", true},
      SavedTitle{"Pay the water bill", false},
      SavedTitle{"Split the bill with Sam", false},
      SavedTitle{"Mark the essays", false},
      SavedTitle{"Dinner with Mark", true},
      SavedTitle{"Arrive early at the airport", false},
  };
  return titles;
}

// The new user's questions about entries whose titles share words: each
// names every title its words name, the one whose words it writes first
// (the plumber's todo shares "the"; Geneva is a name, typed in lower case);
// free yoga is a title, while being free asks for the schedule.
TEST(QuestionRouterTest, AWhenQuestionNamesEveryTitleItsWordsName) {
  const AskRoute today = route("schedule", nullopt, nullopt, "today");
  const auto search = [](std::string query) {
    return route("search", nullopt, nullopt, nullopt, std::move(query));
  };
  expectNamedRoutes(
      {
          {"when is the plumber?", search("plumber"), search("plumber"),
           {"Call the plumber", "Plumber visit"}},
          {"when does the plumber come?", search("plumber come"), search("plumber"),
           {"Call the plumber", "Plumber visit"}},
          {"when's the trip to geneva?", search("when's trip geneva"), search("geneva"),
           {"Train to Geneva", "Ski trip"}},
          {"when is free yoga?", today, search("free yoga"), {"Free yoga"}},
          {"when am I free?", today, today},
      },
      sharedWordsTitles());
}

// Questions that no tuning of the rule saw: a question whose words two titles
// hold names both, the one whose words it writes first; free yoga and the
// busy bee workshop are titles, while being free or busy asks for the
// schedule.
TEST(QuestionRouterTest, HeldOutWhenQuestionsNameEveryTitleTheirWordsName) {
  const AskRoute today = route("schedule", nullopt, nullopt, "today");
  const auto search = [](std::string query) {
    return route("search", nullopt, nullopt, nullopt, std::move(query));
  };
  expectNamedRoutes(
      {
          {"when do I see the plumber?", search("see plumber"), search("plumber"),
           {"Call the plumber", "Plumber visit"}},
          {"when does the plumber arrive?", search("plumber arrive"), search("plumber"),
           {"Call the plumber", "Plumber visit"}},
          {"when is my trip to Geneva?", search("trip geneva"), search("geneva"),
           {"Train to Geneva", "Ski trip"}},
          {"when do I see mark?", search("see mark"), search("mark"),
           {"Dinner with Mark", "Mark the essays"}},
          {"when is the bill?", search("bill"), search("bill"),
           {"Split the bill with Sam", "Pay the water bill"}},
          {"when is the busy bee workshop?", today, search("busy bee workshop"),
           {"Busy Bee workshop"}},
          {"when is the free yoga?", today, search("free yoga"), {"Free yoga"}},
          {"when am I free for yoga?", today, today},
          {"when are we busy?", today, today},
      },
      sharedWordsTitles());
}

// A user's entries whose titles hold the verbs questions ask with ("Pick
// up…", "Meet…", "Go to…"), entries the rest of such questions name, nouns
// that are also words of dates and verbs ("the will", "the march"), and
// entries that repeat beside one-off ones sharing their words.
const std::vector<SavedTitle>& askingVerbTitles() {
  static const std::vector<SavedTitle> titles = {
      SavedTitle{"Pick up the dry cleaning", false},
      SavedTitle{"Sam's flight lands", true},
      SavedTitle{"Afternoon tea with Grandma", true},
      SavedTitle{"Drop off the package", false},
      SavedTitle{"Car service", true},
      SavedTitle{"Take out the trash", false},
      SavedTitle{"Walk the dog", false},
      SavedTitle{"Meet the architect", true},
      SavedTitle{"See the new flat", false},
      SavedTitle{"Go to the bank", false},
      SavedTitle{"Gym with Alex", true},
      SavedTitle{"Write the will", false},
      SavedTitle{"Climate march", true},
      SavedTitle{"May Ball", true},
      SavedTitle{"Take vitamins", true},
      SavedTitle{"Buy vitamins", false},
      SavedTitle{"Team standup", true},
      SavedTitle{"Standup retro", true},
  };
  return titles;
}

// Questions that no tuning of the change saw: the verb a question asks with
// names nothing while the rest of it names something; alone, it names; a
// "will", "may" or "march" after "the" is a noun; "when did I last…" names
// the entry it asks about.
TEST(QuestionRouterTest, HeldOutWhenQuestionsNameByTheirWordsNotTheirVerb) {
  const auto search = [](std::string query) {
    return route("search", nullopt, nullopt, nullopt, std::move(query));
  };
  expectNamedRoutes(
      {
          {"when do I meet Sam?", search("meet sam"), search("sam"), {"Sam's flight lands"}},
          {"when do I see Grandma?",
           search("see grandma"),
           search("grandma"),
           {"Afternoon tea with Grandma"}},
          {"when do I go to the gym?", search("go gym"), search("gym"), {"Gym with Alex"}},
          {"when do I take the dog out?", search("take dog out"), search("dog"), {"Walk the dog"}},
          {"when should I pick up the dry cleaning?",
           search("pick dry cleaning"),
           search("pick up dry cleaning"),
           {"Pick up the dry cleaning"}},
          {"when do I drop off?", search("drop off"), search("drop off"), {"Drop off the package"}},
          {"when is the march?", search("march"), search("march"), {"Climate march"}},
          {"when is the may ball?", search("may ball"), search("may ball"), {"May Ball"}},
          {"when did I last take vitamins?",
           search("take vitamins"),
           search("take vitamins"),
           {"Take vitamins", "Buy vitamins"}},
          {"when was the last standup?",
           search("standup"),
           search("standup"),
           {"Team standup", "Standup retro"}},
      },
      askingVerbTitles());
}

// What is saved is asked about only for the words a when-question calls an
// entry by: after its opener, up to what places the time, and only when one
// of them could name (not only little words, kinds and parts of the day).
TEST(QuestionRouterTest, OnlyTheNamedWordsAreLookedFor) {
  std::vector<std::string> asked;
  const NamesSavedEntry dentist = savedTitles({SavedTitle{"Dentist appointment", true}});
  const NamesSavedEntry finds = [&](const EntryName& name) {
    asked.push_back(name.text());
    return dentist(name);
  };
  EXPECT_EQ(show(askRoute("When will the dentist appointment start?", nullopt, finds)),
            show(route("search", nullopt, nullopt, nullopt, "dentist")));
  EXPECT_EQ(askRoute("When will the dentist appointment start?", nullopt, finds)->name,
            "will the dentist appointment");
  EXPECT_EQ(show(askRoute("when is my dentist appointment after lunch?", nullopt, finds)),
            show(route("search", nullopt, nullopt, nullopt, "dentist")));
  EXPECT_EQ(asked, (std::vector<std::string>{"will the dentist appointment",
                                             "will the dentist appointment",
                                             "is my dentist appointment"}));
  asked.clear();
  for (const char* text :
       {"what's on today", "when is my meeting tomorrow?", "#gym", "when do I go to #gym?",
        "when will I see progress?", "where is it?", "when will my meeting start?",
        "when are we meeting?", "when am I free after the dentist?",
        "when is my meeting in the morning?", "when is it?"})
    (void)askRoute(text, nullopt, finds);
  EXPECT_TRUE(asked.empty()) << asked.front();
}

// A follow-up that names a new subject in a when-question looks for it; one
// that names none keeps the route before.
TEST(QuestionRouterTest, AWhenFollowUpThatNamesASubjectSearchesForIt) {
  const AskRoute party = route("search", nullopt, nullopt, nullopt, "birthday party");
  const AskRoute today = route("schedule", nullopt, nullopt, "today");
  const AskRoute gardening = route("links", nullopt, nullopt, nullopt, "gardening");
  const AskRoute haircut = route("search", nullopt, nullopt, nullopt, "haircut");
  expectRoutes(
      {
          {"when is that haircut?", haircut, party},
          {"and when is the haircut?", haircut, party},
          {"when is that haircut?", haircut, today},
          {"when is that haircut?", haircut, gardening},
          {"when is it?", party, party},
          {"and when is it?", party, party},
          {"when is that?", today, today},
          {"when is that meeting?", today, party},
          {"when is that tomorrow?", route("schedule", nullopt, nullopt, "tomorrow"), party},
      },
      savedEntries());
  // A subject that is not saved is no new subject: the follow-up keeps the
  // route before, as the words of the question have it.
  expectRoutes({
      {"when is that haircut?", today, today},
      {"when is that haircut?", route("links", nullopt, nullopt, nullopt, "haircut"), gardening},
      {"when is that haircut?", haircut, party},
  });
}

// A follow-up keeps the name of the route before only while it asks about
// the same entry.
TEST(QuestionRouterTest, AFollowUpKeepsTheNameOnlyWhileItAsksAboutTheSameEntry) {
  const auto haircut = askRoute("when is the haircut?", nullopt, savedEntries());
  ASSERT_TRUE(haircut);
  EXPECT_EQ(haircut->name, "is the haircut");
  EXPECT_EQ(askRoute("when is it?", haircut, savedEntries()), haircut);
  const auto cooking = askRoute("what about cooking?", haircut, savedEntries());
  EXPECT_EQ(show(cooking), show(route("search", nullopt, nullopt, nullopt, "cooking")));
  EXPECT_EQ(cooking->name, nullopt);
  const auto party = askRoute("when is that birthday party?", haircut, savedEntries());
  EXPECT_EQ(party->name, "is that birthday party");
  EXPECT_EQ(askRoute("and tomorrow?", haircut, savedEntries()),
            route("schedule", nullopt, nullopt, "tomorrow"));
}

TEST(QuestionRouterTest, FollowUpsTakeOverThePreviousRoute) {
  const AskRoute completedTasks = route("items", "tasks", "completed", "week");
  const AskRoute workTodos = route("items", "todos", "open", nullopt, nullopt, "work");
  const AskRoute gardening = route("links", nullopt, nullopt, nullopt, "gardening");
  const AskRoute today = route("schedule", nullopt, nullopt, "today");
  expectRoutes({
      {"and yesterday?", route("items", "tasks", "completed", "yesterday"), completedTasks},
      {"and tomorrow?", route("schedule", nullopt, nullopt, "tomorrow"), completedTasks},
      {"what about tasks?", route("items", "tasks", "open", nullopt, nullopt, "work"), workTodos},
      {"only overdue #home", route("items", "todos", "overdue", nullopt, nullopt, "work"),
       workTodos},
      {"what about cooking?", route("links", nullopt, nullopt, nullopt, "cooking"), gardening},
      {"what about cooking?", today, today},
      {"and overdue ones", route("items", "all", "overdue"), today},
      {"and links?", route("links"), workTodos},
      // Not a follow-up: three plain words starting with a question word.
      {"what's due friday", route("schedule", nullopt, nullopt, "friday"), completedTasks},
  });
}

TEST(QuestionRouterTest, TopicWords) {
  EXPECT_EQ(askTopic("what's on my list for the trip to rome?"), "trip rome");
  EXPECT_EQ(askTopic("is it x y z"), nullopt);
  EXPECT_EQ(askTopic("anna's 2026 plans"), "anna's 2026 plans");
  EXPECT_EQ(askTopic(""), nullopt);
  EXPECT_EQ(topicStopWords().size(), 150u);
  EXPECT_EQ(completedRouteRanges().size(), 6u);
}

TEST(QuestionRouterTest, AboutEntries) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"what's on my calendar", true},
      {"what should I write for my sister", false},
      {"am I free tomorrow", true},
      {"write me a poem", false},
      {"who am I", true},
      {"did I finish the report", false},  // a search, not a list of entries
      {"did I finish my tasks", true},
      {"what is the capital of France", false},
      {"can you explain my taxes", false},
      {"do I know anything about rust", false},
      {"when am I meeting the plumber?", true},
      {"when is the capital of France founded", false},
      // A tag, the overview's words and the schedule's are about the entries
      // however the question is worded.
      {"when do I go to #gym?", true},
      {"when am I doing #gym?", true},
      {"when will I see progress?", true},
      {"when will I be free?", true},
      {"when's the earliest I'm free?", true},
      {"when am I supposed to be free?", true},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(CommandParser::isAboutEntries(text), expected) << text;
}

TEST(QuestionRouterTest, AnyTextRoutesWithoutFailing) {
  const std::string longText(50 * 1024, 'x');
  for (const std::string& text :
       {longText, "#" + longText, std::string("\xff\xfe"), std::string("what\0s", 6)}) {
    (void)askRoute(text, route("items", "all", "open"));
    (void)CommandParser::isAboutEntries(text);
  }
}

}  // namespace
}  // namespace pavisk
