#include "core/ask/question_router.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pavisk {
namespace {

using std::nullopt;
using Text = std::optional<std::string>;

AskRoute route(std::string target, Text kind = nullopt, Text status = nullopt, Text range = nullopt,
               Text query = nullopt, Text tag = nullopt) {
  return AskRoute{std::move(target), std::move(kind),  std::move(status),
                  std::move(range),  std::move(query), std::move(tag)};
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

void expectRoutes(const std::vector<RouteCase>& cases) {
  for (const RouteCase& c : cases)
    EXPECT_EQ(show(askRoute(c.text, c.previous)), show(c.expected))
        << "text: \"" << c.text << "\" after " << show(c.previous);
}

TEST(QuestionRouterTest, FreshRoutes) {
  expectRoutes({
      {"what's on today", route("schedule", nullopt, nullopt, "today")},
      {"am I free tomorrow", route("schedule", nullopt, nullopt, "tomorrow")},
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
  });
}

// A when-question that names an entry searches for it, wherever it is; one
// that names only the schedule's own words, or a day, keeps its route.
TEST(QuestionRouterTest, WhenQuestionsThatNameAnEntrySearchForIt) {
  expectRoutes({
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
      {"when does the yoga class start?", route("search", nullopt, nullopt, nullopt, "yoga class")},
      {"when is the yoga class?", route("search", nullopt, nullopt, nullopt, "yoga class")},
      {"when was my last yoga class?", route("search", nullopt, nullopt, nullopt, "yoga class")},
      // "did I" reads as a status: a status with a topic searches the topic.
      {"when did I last see the dentist?",
       route("search", nullopt, nullopt, nullopt, "see dentist")},
      {"when is the dentist", route("search", nullopt, nullopt, nullopt, "dentist")},
      {"where is the dentist?", route("search", nullopt, nullopt, nullopt, "dentist")},
      {"where is the birthday party?",
       route("search", nullopt, nullopt, nullopt, "birthday party")},
  });
}

// A follow-up that names a new subject in a when-question looks for it; one
// that names none keeps the route before.
TEST(QuestionRouterTest, AWhenFollowUpThatNamesASubjectSearchesForIt) {
  const AskRoute party = route("search", nullopt, nullopt, nullopt, "birthday party");
  const AskRoute today = route("schedule", nullopt, nullopt, "today");
  const AskRoute gardening = route("links", nullopt, nullopt, nullopt, "gardening");
  const AskRoute haircut = route("search", nullopt, nullopt, nullopt, "haircut");
  expectRoutes({
      {"when is that haircut?", haircut, party},
      {"and when is the haircut?", haircut, party},
      {"when is that haircut?", haircut, today},
      {"when is that haircut?", haircut, gardening},
      {"when is it?", party, party},
      {"and when is it?", party, party},
      {"when is that?", today, today},
      {"when is that meeting?", today, party},
      {"when is that tomorrow?", route("schedule", nullopt, nullopt, "tomorrow"), party},
  });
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
      // A named meeting is looked for among the entries, not in the schedule.
      {"when am I meeting the plumber?", true},
      {"when is the capital of France founded", false},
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
