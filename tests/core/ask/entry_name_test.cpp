#include "core/ask/entry_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pavisk {
namespace {

// The words a question calls an entry by: after its asking words, up to
// what places the time, a clause of its own or the verb after a kind;
// none when only little words, kinds and parts of the day are left.
TEST(EntryNameTest, AQuestionCallsAnEntryByTheWordsAfterItsAskingWords) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"when is lunch with Sam?", "is lunch with Sam"},
      {"When\u2019s the team meeting?", "the team meeting"},
      {"what time does the yoga class start?", "does the yoga class start"},
      {"where is the birthday party", "is the birthday party"},
      {"when is my meeting with Bill?", "is my meeting with Bill"},
      {"when do I call Will?", "do I call Will"},
      // A "will" after "the" is a noun.
      {"when is the will due?", "is the will due"},
      // What places the time, and a clause of its own, are no part of it.
      {"when am I free after lunch?", "am I free"},
      {"when is my lunch before the run?", "is my lunch"},
      {"when is the haircut I'm booked for?", "is the haircut"},
      // A kind ends it unless a little word follows; after "we" it is what
      // someone does.
      {"when will the dentist appointment start?", "will the dentist appointment"},
      {"when is my meeting going to start?", std::nullopt},
      {"when are we meeting the plumber?", "are we meeting the plumber"},
      // Nothing that could name.
      {"when is my meeting in the morning?", std::nullopt},
      {"what time is my afternoon appointment?", std::nullopt},
      {"when are we meeting?", std::nullopt},
      {"when is it?", std::nullopt},
      {"when?", std::nullopt},
      // Not a question about when or where.
      {"call mom tomorrow", std::nullopt},
      {"whenever is fine", std::nullopt},
  };
  for (const auto& [question, name] : cases) {
    const std::optional<EntryName> found = EntryName::inQuestion(question);
    EXPECT_EQ(found ? std::optional(found->text()) : std::nullopt, name) << question;
  }
  EXPECT_EQ(EntryName::ofText("is the team meeting"),
            *EntryName::inQuestion("when is the team meeting?"));
  EXPECT_EQ(EntryName::wordsOf("\u2018Sam\u2019s\u2019 party"),
            (std::vector<std::string>{"sam's", "party"}));
  EXPECT_EQ(EntryName::wordsOf("'Dune' night"), (std::vector<std::string>{"dune", "night"}));
}

struct TitleAnswerCase {
  std::string name;
  std::vector<SavedTitle> titles;
  std::vector<std::string> answering;  // best first title; none when no title answers
  std::string query = "";
};

// Which saved titles answer to a name: every title that holds as many of
// its words that name as the best one does, those whose words stand
// together in it first, and what the search looks for then.
TEST(EntryNameTest, TheTitlesWhoseWordsStandTogetherInTheNameAnswerBest) {
  const SavedTitle teamMeeting = SavedTitle{"Team meeting", true};
  const SavedTitle drinks = SavedTitle{"Drinks with Bill", true};
  const SavedTitle waterBill = SavedTitle{"Pay the water bill", false};
  const SavedTitle callMom = SavedTitle{"Call mom", false};
  const SavedTitle callWill = SavedTitle{"Call Will", false};
  const std::vector<TitleAnswerCase> cases = {
      // "tea" is no "team"; the title with the kind asked about comes first.
      {"is the team meeting",
       {SavedTitle{"Afternoon tea with Grandma", true}, SavedTitle{"Team lunch", true},
        teamMeeting},
       {"Team meeting", "Team lunch"},
       "team"},
      {"is the tea", {teamMeeting}, {}},
      // Words that stand together outdo a word alone, and a meeting is no todo.
      {"is my meeting with bill", {waterBill, drinks}, {"Drinks with Bill"}, "bill"},
      {"do i pay the water bill", {drinks, waterBill}, {"Pay the water bill"}, "pay water bill"},
      // A word a title writes with a capital is a name: that title comes
      // first, however the question types it; the other is listed too.
      {"see bill", {drinks, waterBill}, {"Drinks with Bill", "Pay the water bill"}, "bill"},
      {"see Bill", {waterBill, drinks}, {"Drinks with Bill", "Pay the water bill"}, "bill"},
      {"see the dentist",
       {SavedTitle{"Dentist at Smile Clinic", true}, SavedTitle{"Kids dentist", true}},
       {"Dentist at Smile Clinic", "Kids dentist"},
       "dentist"},
      // The first word of a title has its capital by custom: it tells
      // nothing, where a small "bill" inside a title is no name.
      {"see Bill",
       {waterBill, SavedTitle{"Bill review", false}},
       {"Bill review", "Pay the water bill"},
       "bill"},
      // A little word a title lacks is passed over, in either.
      {"do i call will", {callMom, callWill}, {"Call Will"}, "call will"},
      {"is my call with will", {callMom, callWill}, {"Call Will"}, "call will"},
      {"should i call my mom", {callMom, callWill}, {"Call mom"}, "call mom"},
      {"do i call mom", {SavedTitle{"Call my mom", false}}, {"Call my mom"}, "call mom"},
      // A kind beside a title word: an event answers, a todo only with the kind.
      {"is the dentist appointment",
       {SavedTitle{"Dentist at Smile Clinic", true}},
       {"Dentist at Smile Clinic"},
       "dentist"},
      {"is the dentist appointment", {SavedTitle{"Dentist", false}}, {}},
      {"is the dentist appointment",
       {SavedTitle{"Book dentist appointment", false}},
       {"Book dentist appointment"},
       "dentist"},
      {"is my weekly meeting", {SavedTitle{"Weekly review", false}}, {}},
      // A kind names nothing, on either side; nor does a word that says when.
      {"shall we meet", {teamMeeting}, {}},
      {"is my afternoon", {SavedTitle{"Afternoon tea with Grandma", true}}, {}},
      {"is my next meeting", {SavedTitle{"Next steps workshop", true}}, {}},
      {"is my next run",
       {SavedTitle{"Next steps workshop", true}, SavedTitle{"Morning run", true}},
       {"Morning run"},
       "run"},
      {"is the first aid course",
       {SavedTitle{"First aid course", true}, SavedTitle{"Yoga class", true}},
       {"First aid course"},
       "first aid course"},
      {"is the afternoon tea",
       {SavedTitle{"Afternoon tea with Grandma", true}},
       {"Afternoon tea with Grandma"},
       "afternoon tea"},
      // What is asked about: the words after the article, then the earlier.
      {"am i supposed to see the dentist",
       {SavedTitle{"I'm supposed to be exactly on time", false},
        SavedTitle{"Dentist appointment", true}},
       {"Dentist appointment", "I'm supposed to be exactly on time"},
       "dentist"},
      {"is the project due",
       {SavedTitle{"Due diligence", false}, SavedTitle{"Project", false}},
       {"Project"},
       "project"},
      // Words alike but for their ends or a possessive.
      {"is the dentists", {SavedTitle{"Dentist", true}}, {"Dentist"}, "dentists"},
      {"is sam's party",
       {SavedTitle{"Sam\u2019s going away party", true}},
       {"Sam\u2019s going away party"},
       "sam's"},
      {"is the party at sam's",
       {SavedTitle{"Sam's going away party", true}},
       {"Sam's going away party"},
       "party"},
      {"is it", {callWill}, {}},
  };
  for (const TitleAnswerCase& c : cases) {
    const EntryName name = EntryName::ofText(c.name);
    const auto answer = name.answeredBy(c.titles);
    std::vector<std::string> answering;
    if (answer)
      for (std::size_t i : answer->titles)
        answering.emplace_back(c.titles[i].title);
    EXPECT_EQ(answering, c.answering) << c.name;
    EXPECT_EQ(answer ? name.query(answer->match) : "", c.query) << c.name;
  }
}

// A question and the saved titles its name answers to, best first; none
// when the question names nothing or no title answers.
struct QuestionTitlesCase {
  std::string question;
  std::vector<SavedTitle> titles;
  std::vector<std::string> answering;
  std::string query = "";
};

void expectTitlesNamed(const std::vector<QuestionTitlesCase>& cases) {
  for (const QuestionTitlesCase& c : cases) {
    const std::optional<EntryName> name = EntryName::inQuestion(c.question);
    const auto answer = name ? name->answeredBy(c.titles) : std::nullopt;
    std::vector<std::string> answering;
    if (answer)
      for (std::size_t i : answer->titles)
        answering.emplace_back(c.titles[i].title);
    EXPECT_EQ(answering, c.answering) << c.question;
    EXPECT_EQ(answer ? name->query(answer->match) : "", c.query) << c.question;
  }
}

// A new user's todo to call the plumber, the plumber's visit, a ski trip, a
// train to Geneva and free yoga: a question lists every title its words name
// (both of the plumber's), the title that writes a place typed in lower
// case first, and free yoga by its name.
TEST(EntryNameTest, AQuestionListsEveryTitleItsWordsName) {
  const std::vector<SavedTitle> saved = {
      SavedTitle{"Call the plumber", false}, SavedTitle{"Plumber visit", true},
      SavedTitle{"Ski trip", true},          SavedTitle{"Train to Geneva", true},
      SavedTitle{"Free yoga", true},
  };
  expectTitlesNamed({
      {"when is the plumber?", saved, {"Call the plumber", "Plumber visit"}, "plumber"},
      {"when does the plumber come?", saved, {"Call the plumber", "Plumber visit"}, "plumber"},
      {"when\u2019s the trip to geneva?", saved, {"Train to Geneva", "Ski trip"}, "geneva"},
      {"when is free yoga?", saved, {"Free yoga"}, "free yoga"},
  });
  // Words held only by a longer word that begins like them name a title
  // where no title holds the words themselves.
  expectTitlesNamed({
      {"when is my meeting with Mark?",
       {SavedTitle{"Night market with Rose", true}, SavedTitle{"Dinner with Mark", true}},
       {"Dinner with Mark"},
       "mark"},
      {"when is the dent?",
       {SavedTitle{"Dentist appointment", true}, SavedTitle{"Dental checkup", true}},
       {"Dentist appointment", "Dental checkup"},
       "dent"},
  });
  // An event that does not say its kind answers a question about a meeting
  // or an appointment, but after one that does, wherever the question puts
  // the kind.
  const std::vector<SavedTitle> team = {SavedTitle{"Team lunch", true},
                                        SavedTitle{"Team meeting", true}};
  expectTitlesNamed({
      {"when is the meeting with the team?", team, {"Team meeting", "Team lunch"}, "team"},
      {"when is the team meeting?", team, {"Team meeting", "Team lunch"}, "team"},
      {"when is my appointment at the vet?",
       {SavedTitle{"Vet visit", true}, SavedTitle{"Vet appointment for Rex", true}},
       {"Vet appointment for Rex", "Vet visit"},
       "vet"},
  });
}

// The verb the asker asks with and its particle ("pick up", "drop … off")
// name nothing while the rest of the question names something: the entry
// that holds the name answers, not the one that holds the verb; alone, the
// verb names. "will" and "may" after "the" are nouns.
TEST(EntryNameTest, TheAskersVerbNamesOnlyWhereNothingElseDoes) {
  const SavedTitle cleaning{"Pick up the dry cleaning", false};
  const SavedTitle flight{"Sam's flight lands", true};
  expectTitlesNamed({
      {"when do I pick up Sam?", {cleaning, flight}, {"Sam's flight lands"}, "sam"},
      {"when do I have to pick up Sam?", {cleaning, flight}, {"Sam's flight lands"}, "sam"},
      {"when am I picking up Sam?", {cleaning, flight}, {"Sam's flight lands"}, "sam"},
      {"when do I pick up grandma?",
       {cleaning, SavedTitle{"Afternoon tea with Grandma", true}},
       {"Afternoon tea with Grandma"},
       "grandma"},
      {"when do I drop off the car?",
       {SavedTitle{"Drop off the package", false}, SavedTitle{"Car service", true}},
       {"Car service"},
       "car"},
      {"when do I drop the car off?",
       {SavedTitle{"Drop off the package", false}, SavedTitle{"Car service", true}},
       {"Car service"},
       "car"},
      {"when do I pick up?", {cleaning, flight}, {"Pick up the dry cleaning"}, "pick up"},
      // A title holding the verb and the name answers first.
      {"when do I pick up Sam?",
       {flight, SavedTitle{"Pick up Sam from school", false}},
       {"Pick up Sam from school", "Sam's flight lands"},
       "pick up sam"},
      // Nouns after "the": "the will" is no name of Will.
      {"when is the will due?",
       {SavedTitle{"Call Will", false}, SavedTitle{"Write the will", false}},
       {"Write the will", "Call Will"},
       "will"},
      {"when is the may ball?",
       {SavedTitle{"Ball game", true}, SavedTitle{"May Ball", true}},
       {"May Ball"},
       "may ball"},
  });
}

// Questions that no tuning of the rule saw: every title that holds as many
// of the words that name as the best one does is listed, however the
// question writes them; a title holding a word no other holds comes first;
// the verb a question asks with names nothing.
TEST(EntryNameTest, HeldOutQuestionsListEveryTitleTheirWordsName) {
  const SavedTitle callPlumber{"Call the plumber", false};
  const SavedTitle plumberVisit{"Plumber visit", true};
  const SavedTitle skiTrip{"Ski trip", true};
  const SavedTitle geneva{"Train to Geneva", true};
  const SavedTitle freeYoga{"Free yoga", true};
  const SavedTitle yogaWithAnna{"Yoga with Anna", true};
  expectTitlesNamed({
      // An article two titles share with the question.
      {"when is the bill?",
       {SavedTitle{"Pay the water bill", false}, SavedTitle{"Split the bill with Sam", false}},
       {"Split the bill with Sam", "Pay the water bill"},
       "bill"},
      // A name typed in lower case.
      {"when do I see mark?",
       {SavedTitle{"Mark the essays", false}, SavedTitle{"Dinner with Mark", true}},
       {"Dinner with Mark", "Mark the essays"},
       "mark"},
      {"when\u2019s the concert in vienna?",
       {SavedTitle{"Concert tickets", false}, SavedTitle{"Dinner in Vienna", true}},
       {"Dinner in Vienna", "Concert tickets"},
       "vienna"},
      {"when is my trip to Geneva?", {skiTrip, geneva}, {"Train to Geneva", "Ski trip"}, "geneva"},
      // The only word two titles share; with a word only one of them holds.
      {"when is yoga?", {freeYoga, yogaWithAnna}, {"Free yoga", "Yoga with Anna"}, "yoga"},
      {"when is yoga with anna?", {freeYoga, yogaWithAnna}, {"Yoga with Anna"}, "yoga anna"},
      {"when is the trip to paris?",
       {skiTrip, SavedTitle{"Trip planning", false}, SavedTitle{"Paris flight", true}},
       {"Paris flight", "Ski trip", "Trip planning"},
       "paris"},
      // A title holding "busy".
      {"when is the busy bee workshop?",
       {SavedTitle{"Bee keeping class", true}, SavedTitle{"Busy Bee workshop", true}},
       {"Busy Bee workshop"},
       "busy bee workshop"},
      // The verb the question asks with.
      {"when does the plumber arrive?",
       {callPlumber, SavedTitle{"Arrive early at the airport", false}, plumberVisit},
       {"Call the plumber", "Plumber visit"},
       "plumber"},
  });
}

}  // namespace
}  // namespace pavisk
