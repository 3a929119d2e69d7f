/*
 * Checks how the classifier turns a message into a guess by setting a language model's answers
 * against the rule parser's reading. A message normally opens two requests at once, one for the
 * kind and one for the title and detail, and the tests script each answer by schema name,
 * "ModelKind" or "ModelText". Many expected guesses start from RuleParser::parse on the same
 * message and change just the fields the model decides, so they follow the parser when it changes.
 * Where timing matters, a Gate holds answers back until it is opened or the request is cancelled.
 */
#include "core/capture/capture_classifier.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/capture/rule_parser.hpp"
#include "support/text.hpp"
#include "fakes/scripted_language_model.hpp"
#include "platform/model/unavailable_language_model.hpp"
#include "support/dates.hpp"

namespace pavisk {
namespace {

using testing::Gate;
using testing::newYork;
using testing::nyTime;
using testing::RecordedRequest;
using testing::RecordedSession;
using testing::ScriptedAnswer;
using testing::ScriptedLanguageModel;

// Starts with the full stop that ends the "Today is ..." line, since the date before it changes
// with now. The tests compare the whole instructions, so a change of wording, arrow or line break
// in the classifier has to be made here too. There is no newline at the end because the
// corrections paragraph brings its own "\n\n".
const std::string kKindTail = R"txt(.

Kinds:
- reminder: one thing to do at a specific time, that needs an alert then.
- todo: a small action, maybe with a due day, no alert needed.
- task: larger work or a step in a project that takes focus or several sittings.
- event: a scheduled happening that blocks time on a calendar: meetings, meals with people, appointments, classes, flights, parties. Doing a chore at a time is a reminder, not an event.
- bookmark: the message is mainly a link to save for later.
- note: an idea, fact or piece of information to remember; not an action and not an event.

Rules:
- Most messages with a time are reminders. A time alone does not make an event. "call Bren at 5" is a reminder; "coffee with Bren at 5" is an event.
- If a link comes with an action and a time, it is that action, not a bookmark.
- Statements of fact ("X is Y"), quotes, sayings, thoughts and memories are notes, in any language.
- Only something the person has to do is a todo, task or reminder.

Examples:
"pay the electricity bill tomorrow 9am" → reminder
"call dad at 7" → reminder
"defrost the chicken in 30 min" → reminder
"1:1 with Quorla 3pm" → event
"barber sat 10am" → event
"drinks with the team thu 6-8pm" → event
"buy batteries" → todo
"finish Breaking Bad" → todo
"send the lease to the landlord by wed" → todo
"draft the Q4 roadmap doc #work" → task
"research e-bikes" → task
"https://example.com/article read later" → bookmark
"book flights tomorrow https://example.com/flights" → reminder
"the locker combo is 71-98-03" → note
"idea: a podcast about old maps" → note
"quote of the day: the obstacle is the way" → note
"जीवन एउटा यात्रा हो" → note
"loved the momos at that place in Marrowgate" → note)txt";

const std::string kTextInstructions =
    R"txt(You turn a short note a person texted to themselves into a title and a description for a to-do app.
The title is the bare action, occasion or topic. The description is the whole message cleaned up: clear sentences that keep every fact, name, amount and reason, in the language of the message. Never add anything that isn't in the message.
Leave out dates and times entirely; the app shows them separately. When the message is only the title's words, the description is empty.

Examples:
"buy groceries from Tovamart tomorrow 9am" → title "Buy groceries", detail "From Tovamart."
"call Tovin dai about the land papers at 5" → title "Call Tovin dai", detail "About the land papers."
"send invoice to Kestrelwise for September, 40 hours" → title "Send invoice", detail "To Kestrelwise for September, 40 hours."
"quillmoor project had retrospective and based on that we need to make a call, velmir needs to summarize this for me" → title "Catch up with Velmir", detail "The Quillmoor project had its retrospective. Based on it we need to make a call, and Velmir needs to summarize it for me."
"prepare slides for monday's review, use the new template" → title "Prepare slides", detail "For Monday's review, using the new template."
"quote of the day: stay hungry, stay foolish" → title "Quote of the day", detail "Stay hungry, stay foolish."
"the garage code is 5930" → title "Garage code", detail "5930"
"buy milk" → title "Buy milk", detail "")txt";

// Fills both fields, because a record without detail counts as a failed text request.
ScriptedAnswer textAnswer(std::string_view title, std::string_view detail) {
  Json record = Json::object();
  record["title"] = title;
  record["detail"] = detail;
  return ScriptedAnswer::jsonValue(record);
}

// The leading :: is needed, since inside pavisk the bare name testing means pavisk::testing.
// GoogleTest builds a new fixture for each test, so scripts and recorded sessions do not carry
// over.
class FoundationModelClassifierTest : public ::testing::Test {
 protected:
  // Declared before classifier, because members are initialised in order of declaration and
  // classifier is built from it.
  std::shared_ptr<ScriptedLanguageModel> model = std::make_shared<ScriptedLanguageModel>();
  FoundationModelClassifier classifier{model, newYork(), "en_US"};
  const Date now = nyTime(2025, 3, 12, 10, 0);  // a Wednesday

  CaptureGuess rules(std::string_view text) const {
    return RuleParser::parse(text, now, newYork());
  }
  CaptureGuess classify(std::string_view text, const std::vector<Correction>& corrections = {}) {
    return classifier.classify(text, now, corrections);
  }
};

// --- the texts sent -------------------------------------------------------

TEST_F(FoundationModelClassifierTest, KindInstructionsWithoutCorrections) {
  EXPECT_EQ(FoundationModelClassifier::instructions(now, {}, newYork(), "en_US"),
            "You sort short notes a person texts to themselves into one kind of item.\n"
            "Today is Wednesday, March 12, 2025, 10:00 AM" +
                kKindTail);
}

TEST_F(FoundationModelClassifierTest, KindInstructionsCarryTheLastEightCorrectionsOldestFirst) {
  std::vector<Correction> corrections;
  // Ten corrections are built and the last is replaced below. With the limit of eight, messages 1
  // and 2 fall out, which leaves 3 to 9 and then the replacement.
  for (int i = 1; i <= 10; ++i)
    corrections.push_back({"message " + std::to_string(i), ItemKind::todo, ItemKind::event});
  // Quotes inside a message are expected to go in unescaped, as in "idea: "maps"".
  corrections.back() = {"idea: \"maps\"", ItemKind::task, ItemKind::note};

  std::string expected =
      "You sort short notes a person texts to themselves into one kind of item.\n"
      "Today is Wednesday, March 12, 2025, 10:00 AM" +
      kKindTail + "\n\nThe user corrected these before; follow their preference:";
  for (int i = 3; i <= 9; ++i)
    expected += "\n\"message " + std::to_string(i) + "\" → event (not todo)";
  expected += "\n\"idea: \"maps\"\" → note (not task)";
  EXPECT_EQ(FoundationModelClassifier::instructions(now, corrections, newYork(), "en_US"),
            expected);
}

TEST_F(FoundationModelClassifierTest, TextInstructionsAndTheTwoRecords) {
  EXPECT_EQ(ModelText::instructions(), kTextInstructions);
  // The comparison above would miss a slip made in both copies of the text; this count catches it
  // when it changes the length.
  EXPECT_EQ(text::graphemeCount(ModelText::instructions()), 1441u);

  EXPECT_EQ(ModelKind::schema(),
            (RecordSchema{"ModelKind",
                          std::nullopt,
                          {SchemaProperty::enumeration(
                              "kind", "What kind of item this is.",
                              {"reminder", "todo", "task", "event", "bookmark", "note"})}}));
  EXPECT_EQ(
      ModelText::schema(),
      (RecordSchema{
          "ModelText",
          std::nullopt,
          {SchemaProperty::text(
               "title",
               "The core of the item in 2 to 4 words, in the language of the message: a verb and "
               "its object for actions ('Buy groceries', 'Call Tovin dai'), the occasion for "
               "events ('Dinner with Bren'), a short label for notes ('Quote on life'). No places, "
               "reasons, amounts, dates, times, links or #tags."),
           SchemaProperty::text(
               "detail",
               "A clear description of the item, written from the message: one to three short "
               "sentences that keep every fact, name, amount and reason, with grammar and wording "
               "tidied. Leave out the date and time. Empty only when the title already says "
               "everything. Never invent anything.")}}));
}

TEST_F(FoundationModelClassifierTest, AsksForKindAndTextOnTwoSessionsWithGreedyOptions) {
  const std::vector<Correction> corrections = {
      {"coffee at 5", ItemKind::reminder, ItemKind::event}};
  const std::string message = "buy groceries from tovamart tomorrow 9am";
  model->script("ModelKind", ScriptedAnswer::kindRecord("reminder"));
  model->script("ModelText", textAnswer("Buy groceries", "From Tovamart."));

  const CaptureGuess guess = classify(message, corrections);

  // The kind, date and other fields stay as the rules read them; the model agrees on reminder,
  // which gives 0.95.
  CaptureGuess expected = rules(message);
  expected.source = CaptureGuess::Source::model;
  expected.confidence = 0.95;
  expected.title = "Buy groceries";
  // The model answered "From Tovamart.": the final full stop goes, the name takes back its small
  // t, and the capital F stays although the message has "from".
  expected.detail = "From tovamart";  // in the message's own letters
  EXPECT_EQ(guess, expected);

  const auto sessions = model->sessions();
  ASSERT_EQ(sessions.size(), 2u);
  for (const auto& s : sessions)
    EXPECT_TRUE(s.tools.empty());
  const auto kind = model->requests("ModelKind");
  const auto text = model->requests("ModelText");
  ASSERT_EQ(kind.size(), 1u);
  ASSERT_EQ(text.size(), 1u);
  // Each request carries the index of its session, so the check does not depend on which of the
  // two was opened first.
  EXPECT_EQ(sessions[kind[0].session].instructions,
            FoundationModelClassifier::instructions(now, corrections, newYork(), "en_US"));
  EXPECT_EQ(sessions[text[0].session].instructions, kTextInstructions);
  EXPECT_EQ(kind[0].prompt, message);
  EXPECT_EQ(text[0].prompt, message);
  EXPECT_EQ(kind[0].options, GenerationOptions::greedy());
  EXPECT_EQ(text[0].options, GenerationOptions::greedy());
  EXPECT_FALSE(kind[0].options.temperature);
  EXPECT_FALSE(kind[0].options.maximumResponseTokens);
}

// --- without the model ------------------------------------------------------

TEST_F(FoundationModelClassifierTest, WithTheModelOffEveryMessageGetsTheRulesGuessAndNoRequest) {
  // A model that is off is not a failed request: the rules' guess comes back whole, with its own
  // confidence and source, and is not lowered to 0.6. The messages take in a plain time, a prefix,
  // a link and an empty string.
  model->setAvailability(ModelAvailability::unavailable("model not ready"));
  const FoundationModelClassifier onLinux(std::make_shared<UnavailableLanguageModel>(), newYork(),
                                          "en_US");
  for (const std::string message : {"call mom at 5", "r buy milk", "idea: a podcast about maps",
                                    "https://example.com/a", "dinner with Bren friday 7pm", ""}) {
    EXPECT_EQ(classify(message), rules(message)) << message;
    EXPECT_EQ(onLinux.classify(message, now, {}), rules(message)) << message;
  }
  EXPECT_EQ(classify("call mom at 5").source, CaptureGuess::Source::rules);
  EXPECT_TRUE(model->sessions().empty());
  EXPECT_EQ(classifier.availability(), "unavailable (model not ready)");
  EXPECT_EQ(onLinux.availability(), "unavailable (no on-device model on this system)");
  EXPECT_FALSE(onLinux.isAvailable());
  EXPECT_EQ(onLinux.tidy("Buy milk", std::nullopt, ItemKind::todo, now), std::nullopt);
}

TEST_F(FoundationModelClassifierTest, ABareLinkMakesNoRequest) {
  EXPECT_EQ(classify("https://example.com/article"), rules("https://example.com/article"));
  EXPECT_TRUE(model->requests().empty());
  // Zero reads show that the link is recognised before the model's availability is asked, so the
  // order of these two checks matters.
  EXPECT_EQ(model->availabilityReads(), 0);
}

TEST_F(FoundationModelClassifierTest, AvailabilityAndPrewarm) {
  EXPECT_TRUE(classifier.isAvailable());
  EXPECT_EQ(classifier.availability(), "available");
  classifier.prewarm();
  const auto sessions = model->sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].instructions, "Prewarm.");
  EXPECT_EQ(sessions[0].prewarms, 1);
  EXPECT_TRUE(model->requests().empty());

  model->setAvailability(ModelAvailability::unavailable("off"));
  classifier.prewarm();
  EXPECT_EQ(model->sessions().size(), 1u);
}

// --- combining the model's kind with the rules' guess ---------------------

struct CombineCase {
  const char* name;
  ItemKind model;
  ItemKind rules;
  // Words for a date as the rules found them; combine has to read them itself, so "someday" counts
  // as no date.
  std::optional<std::string> whenPhrase;
  bool link;
  const char* text;
  ItemKind kind;
  double confidence;
  // The rules' kind when it lost to the final one, empty when the two agree.
  std::optional<ItemKind> alternative;
};

TEST_F(FoundationModelClassifierTest, CombineFollowsTheSanityRulesAndAgreement) {
  using K = ItemKind;
  const std::vector<CombineCase> cases = {
      {"event without a date, rules todo", K::event, K::todo, {}, false, "x", K::todo, 0.95, {}},
      {"event and rules event, phrase unreadable", K::event, K::event, "someday", false, "x",
       K::todo, 0.6, K::event},
      {"reminder without a date, rules todo",
       K::reminder,
       K::todo,
       {},
       false,
       "x",
       K::todo,
       0.95,
       {}},
      {"reminder without a date, rules task",
       K::reminder,
       K::task,
       {},
       false,
       "x",
       K::todo,
       0.85,
       K::task},
      {"reminder with a date, rules event", K::reminder, K::event, "tomorrow at 5pm", false, "x",
       K::reminder, 0.85, K::event},
      {"event with a date, rules reminder", K::event, K::reminder, "tomorrow at 5pm", false, "x",
       K::event, 0.85, K::reminder},
      {"task, rules note", K::task, K::note, {}, false, "x", K::task, 0.6, K::note},
      {"bookmark without a link", K::bookmark, K::todo, {}, false, "x", K::todo, 0.95, {}},
      {"bookmark with a link", K::bookmark, K::todo, {}, true, "x", K::bookmark, 0.6, K::todo},
      {"note for an action", K::note, K::todo, {}, false, "pay rent", K::todo, 0.95, {}},
      {"note with a date",
       K::note,
       K::todo,
       "tomorrow",
       false,
       "the sky is blue tomorrow",
       K::todo,
       0.95,
       {}},
      {"note for a statement",
       K::note,
       K::todo,
       {},
       false,
       "the sky is blue",
       K::note,
       0.6,
       K::todo},
      {"event without a date, rules note", K::event, K::note, {}, false, "x", K::note, 0.95, {}},
      {"event without a date, rules bookmark",
       K::event,
       K::bookmark,
       {},
       true,
       "x",
       K::bookmark,
       0.95,
       {}},
  };
  for (const auto& c : cases) {
    CaptureGuess r;
    r.kind = c.rules;
    r.title = "Title";
    r.whenPhrase = c.whenPhrase;
    r.tags = {"home"};
    r.priority = Priority::high;
    // 0.8 appears in no expected row, so a confidence passed through from the rules would show as
    // a failure.
    r.confidence = 0.8;
    if (c.link)
      r.url = Url::parse("https://example.com/a");
    r.source = CaptureGuess::Source::rules;

    const CaptureGuess g = FoundationModelClassifier::combine(c.model, r, c.text, now, newYork());
    CaptureGuess expected = r;
    expected.kind = c.kind;
    expected.confidence = c.confidence;
    expected.alternative = c.alternative;
    // The source is model even when the final kind is the one the rules gave.
    expected.source = CaptureGuess::Source::model;
    EXPECT_EQ(g, expected) << c.name;
  }
}

// --- the model's answers ---------------------------------------------------

TEST_F(FoundationModelClassifierTest, APrefixKeepsItsKindAndTheTextRequestSeesTheBody) {
  // This gate is never opened, so classify would hang here if it waited for the kind answer.
  auto never = std::make_shared<Gate>();
  model->script("ModelKind", ScriptedAnswer::kindRecord("event").heldBy(never));
  model->script("ModelText", textAnswer("Buy milk", ""));

  const CaptureGuess guess = classify("r buy milk");

  EXPECT_EQ(guess, rules("r buy milk"));
  EXPECT_EQ(guess.kind, ItemKind::reminder);
  EXPECT_EQ(guess.source, CaptureGuess::Source::prefix);
  EXPECT_EQ(guess.confidence, 1.0);
  // The text request gets the body without "r ", while the kind request gets the message as typed.
  EXPECT_EQ(model->requests("ModelText")[0].prompt, "buy milk");
  EXPECT_EQ(model->requests("ModelKind")[0].prompt, "r buy milk");
  EXPECT_TRUE(model->requests("ModelKind")[0].cancelled);  // not awaited for its answer
  // Cancelling has to finish before classify returns; nothing may still be running for a message
  // that already has its guess.
  EXPECT_EQ(model->inFlight(), 0u);
}

TEST_F(FoundationModelClassifierTest, AFailedKindRequestGivesTheRulesWithConfidenceAtMostPointSix) {
  const std::string message = "call mom tomorrow at 5pm";
  // Guards the test itself: with the rules at 0.6 or below, the lowering to 0.6 could not be seen.
  ASSERT_EQ(rules(message).confidence, 0.9);
  // The answers fail in different ways, from valid JSON that breaks the schema to JSON without its
  // closing brace and a thrown error, and must end in the same guess.
  const std::vector<std::pair<const char*, ScriptedAnswer>> failures = {
      {"value outside the choices", ScriptedAnswer::json(R"({"kind": "meeting"})")},
      {"missing field", ScriptedAnswer::json(R"({"title": "Call mom"})")},
      {"wrong type", ScriptedAnswer::json(R"({"kind": 3})")},
      {"malformed JSON", ScriptedAnswer::json(R"({"kind": "reminder")")},
      {"failure", ScriptedAnswer::failure()},
      {"thrown error", ScriptedAnswer::thrown()},
  };
  for (const auto& [name, answer] : failures) {
    model->script("ModelKind", answer);
    // A good text answer is on offer, yet the expected guess is the rules' own: when the kind
    // fails, the title and detail are dropped with it.
    model->script("ModelText", textAnswer("Call Mom", "About the trip"));
    CaptureGuess expected = rules(message);
    expected.confidence = 0.6;
    EXPECT_EQ(classify(message), expected) << name;
  }
  EXPECT_EQ(model->inFlight(), 0u);
}

TEST_F(FoundationModelClassifierTest, AFailedKindRequestCancelsTheTextRequest) {
  auto never = std::make_shared<Gate>();
  model->script("ModelKind", ScriptedAnswer::failure());
  // Held by a gate that stays shut, so this request can end by cancellation alone.
  model->script("ModelText", textAnswer("Call mom", "").heldBy(never));
  CaptureGuess expected = rules("call mom tomorrow at 5pm");
  expected.confidence = 0.6;
  EXPECT_EQ(classify("call mom tomorrow at 5pm"), expected);
  EXPECT_TRUE(model->requests("ModelText")[0].cancelled);
  EXPECT_EQ(model->inFlight(), 0u);
}

TEST_F(FoundationModelClassifierTest, AFailedTextRequestKeepsTheRulesTitleAndNoDetail) {
  for (auto answer : {ScriptedAnswer::failure(), ScriptedAnswer::thrown(),
                      ScriptedAnswer::json(R"({"title": "Call mom"})")}) {
    model->script("ModelKind", ScriptedAnswer::kindRecord("reminder"));
    model->script("ModelText", answer);
    // A lost text answer costs the kind nothing: the guess still counts as the model's, at the
    // full 0.95, while the title falls back to the rules and the detail stays empty.
    const CaptureGuess guess = classify("call mom tomorrow at 5pm about the trip to spain");
    EXPECT_EQ(guess.title, rules("call mom tomorrow at 5pm about the trip to spain").title);
    EXPECT_EQ(guess.source, CaptureGuess::Source::model);
    EXPECT_EQ(guess.confidence, 0.95);
    EXPECT_FALSE(guess.detail);
  }
}

TEST_F(FoundationModelClassifierTest, ControlCharactersInTheModelsTextAreDropped) {
  model->script("ModelKind", ScriptedAnswer::kindRecord("todo"));
  // The space after \x01 matters: a hex escape takes in every hex digit that follows, so
  // "\x01from" would read the f as part of the character.
  model->script("ModelText", textAnswer("Buy\x07 milk\x1b", "Oat milk\x01 from the shop"));
  const CaptureGuess guess = classify("buy oat milk from the shop");
  EXPECT_EQ(guess.title, "Buy milk");
  EXPECT_EQ(guess.detail, "Oat milk from the shop");
}

TEST_F(FoundationModelClassifierTest, TheCallersStopEndsBothRequestsAndTheRulesStand) {
  auto never = std::make_shared<Gate>();
  // Chooses by schema name, because the two requests run at once and may reach the model in either
  // order.
  model->setResponder([never](const RecordedSession&, const RecordedRequest& r) {
    return (r.schema.name == "ModelKind" ? ScriptedAnswer::kindRecord("todo") : textAnswer("x", ""))
        .heldBy(never);
  });
  std::stop_source stop;
  std::optional<CaptureGuess> guess;
  // classify blocks until it has a guess, so it needs its own thread for the stop to arrive in the
  // middle.
  std::thread caller(
      [&] { guess = classifier.classify("call mom tomorrow at 5pm", now, {}, stop.get_token()); });
  // Stopping before both requests are in flight would test a stop that came too early, not one
  // that ends running requests.
  ASSERT_TRUE(model->waitForInFlight(2));
  stop.request_stop();
  caller.join();
  CaptureGuess expected = rules("call mom tomorrow at 5pm");
  // A stop is treated like a failed kind request: the rules' 0.9 is lowered to 0.6 and no error
  // reaches the caller.
  expected.confidence = 0.6;
  EXPECT_EQ(guess, expected);
  EXPECT_EQ(model->inFlight(), 0u);
}

TEST_F(FoundationModelClassifierTest, TwoClassificationsInFlightAtOnceOnOneClassifier) {
  auto gate = std::make_shared<Gate>();
  model->setResponder([gate](const RecordedSession&, const RecordedRequest& r) {
    const bool dinner = r.prompt.find("dinner") != std::string::npos;
    if (r.schema.name == "ModelKind")
      return ScriptedAnswer::kindRecord(dinner ? "event" : "todo").heldBy(gate);
    return (dinner ? textAnswer("Dinner with Bren", "") : textAnswer("Buy milk", "")).heldBy(gate);
  });
  std::optional<CaptureGuess> dinner, milk;
  std::thread a([&] { dinner = classify("dinner with bren friday 7pm"); });
  std::thread b([&] { milk = classify("buy milk"); });
  ASSERT_TRUE(model->waitForInFlight(4));  // both requests of both messages
  // Opened once the four requests are waiting together; a classifier that handled one message at a
  // time would stop at two and fail the wait above.
  gate->open();
  a.join();
  b.join();

  EXPECT_EQ(dinner->kind, ItemKind::event);
  EXPECT_EQ(dinner->title, "Dinner with Bren");
  EXPECT_EQ(dinner->confidence, 0.95);
  EXPECT_EQ(milk->kind, ItemKind::todo);
  EXPECT_EQ(milk->title, "Buy milk");
  EXPECT_EQ(model->mostInFlight(), 4u);
}

// --- tidy -------------------------------------------------------------------

TEST_F(FoundationModelClassifierTest, TidyOffersOnlyWhatTheModelChanged) {
  // Unchanged title, no description: nothing to offer.
  model->script("ModelKind", ScriptedAnswer::kindRecord("todo"));
  model->script("ModelText", textAnswer("Buy milk", ""));
  EXPECT_EQ(classifier.tidy("Buy milk", std::nullopt, ItemKind::todo, now), std::nullopt);

  // A shorter title and the rest as the description.
  model->script("ModelKind", ScriptedAnswer::kindRecord("task"));
  // The model put everything in the title. The expected result keeps the part that was the item's
  // title and moves the rest to the detail in the message's own letters, "main street" and not
  // "Main Street", with a capital at the start.
  model->script("ModelText",
                textAnswer("Pick up the dry cleaning from the shop on Main Street", ""));
  EXPECT_EQ(classifier.tidy("pick up the dry cleaning", "from the shop on main street",
                            ItemKind::todo, now),
            (FoundationModelClassifier::Tidied{"Pick up the dry cleaning",
                                               "From the shop on main street"}));
  // Title and description are joined with ". " into one message. back() is used because requests
  // of the earlier step stay on record.
  EXPECT_EQ(model->requests("ModelKind").back().prompt,
            "pick up the dry cleaning. from the shop on main street");

  // The rules decided: the kind request failed, or a prefix forced the kind.
  model->script("ModelKind", ScriptedAnswer::failure());
  EXPECT_EQ(classifier.tidy("buy milk", std::nullopt, ItemKind::todo, now), std::nullopt);
  model->script("ModelText", textAnswer("Buy milk", "From the corner shop"));
  // The new description is not offered although it differs: the leading "t" forces the kind, and
  // tidy passes on nothing when the rules decided.
  EXPECT_EQ(classifier.tidy("t buy milk", std::nullopt, ItemKind::todo, now), std::nullopt);

  model->setAvailability(ModelAvailability::unavailable("off"));
  const auto before = model->requests().size();
  EXPECT_EQ(classifier.tidy("buy milk", std::nullopt, ItemKind::todo, now), std::nullopt);
  EXPECT_EQ(model->requests().size(), before);
}

TEST(RuleClassifierTest, IsTheRuleParserAlone) {
  const RuleClassifier classifier(newYork());
  const Date now = nyTime(2025, 3, 12, 10, 0);
  // The correction is for this very message and says event, so equality with the plain parse shows
  // that corrections are ignored here.
  const std::vector<Correction> corrections = {
      {"call mom at 5", ItemKind::reminder, ItemKind::event}};
  EXPECT_EQ(classifier.classify("call mom at 5", now, corrections),
            RuleParser::parse("call mom at 5", now, newYork()));
}

}  // namespace
}  // namespace pavisk
