/*
 * Drives whole messages through Engine::handle and checks the reply together with the state it
 * leaves in the items, the catalog, the history and the clarify window. Without a model, answers
 * come from look-ups or fixed texts; with the scripted answerer, the queued answers are consumed
 * in order and its recorded requests show what the engine passed on. The manual clock stands at
 * 9:00 AM on Tuesday, 10 March 2026 in New York, and the expected day names depend on that. Tests
 * advance it to cross the half-hour limit on follow-ups, so the order of messages and clock steps
 * matters.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/commands/command_parser.hpp"
#include "core/engine/engine.hpp"
#include "support/text.hpp"
#include "fakes/scripted_answerer.hpp"
#include "support/engine_fixture.hpp"
#include "support/reply_texts.hpp"

namespace pavisk {
namespace {

using testing::kCannotGenerate;
using testing::kIndent;

// The leading space is needed because this is appended to a finished sentence.
const std::string kTry = " Try: today, week, todos, tasks, overdue, links or find <word>.";
// The indent of a row's detail line.

const std::string kFinishedThisWeek =
    "Completed reminders, todos and tasks (last 7 days):\n\nToday · Tue, Mar 10\n✅ 1. Send the "
    "report\n" +
    kIndent + "done 8:00 AM\n\nYesterday · Mon, Mar 9\n✅ 2. Water plants\n" + kIndent +
    "done 8:00 AM";

// The pipeline through Engine::handle, on the look-up and fallback paths
// (no model) and with a scripted answerer.
class AskTest : public testing::EngineTest {
 protected:
  // An open entry due on 10 March 2026 + `days` at `hour` (New York).
  PavItem putDue(const std::string& id, ItemKind kind, const std::string& title, int days,
                 std::optional<int> hour = std::nullopt) {
    // putItem stores the entry first; the due date is set on a local copy, so it has to be put
    // again to reach the store. Without an hour the time is midnight with dueHasTime false, and
    // replies then say "Today" with no time.
    PavItem item = putItem(id, kind, title);
    item.due = testing::nyTime(2026, 3, 10 + days, hour.value_or(0));
    item.dueHasTime = hour.has_value();
    items.put(item);
    return item;
  }
  PavItem putDone(const std::string& id, const std::string& title, int daysAgo) {
    // The day is counted back from 10 March, so 20 days gives day -10 and relies on nyTime
    // carrying that into February, to the 18th.
    PavItem item = putItem(id, ItemKind::todo, title);
    item.completed = true;
    item.completedAt = testing::nyTime(2026, 3, 10 - daysAgo, 8);
    items.put(item);
    return item;
  }
  // Until this is called the engine has no model. It gets a pointer to the fixture's own answerer,
  // so answers queued later still reach it.
  void withModel() { engine->setAnswerer(&model); }

  testing::ScriptedAnswerer model;
};

TEST_F(AskTest, WithoutAModelAnswersComeFromTheLookUps) {
  // The entry without a time is listed before the one at 3 PM, and the passport, due on 15 March,
  // stays out of today's list.
  putDue("rent", ItemKind::todo, "Pay rent", 0);
  putDue("dentist", ItemKind::reminder, "Dentist", 0, 15);
  putDue("later", ItemKind::todo, "Renew passport", 5);
  EXPECT_EQ(say("@quenbo what's due today"), "Tue Mar 10 (today):\n\n☐ 1. Pay rent\n" + kIndent +
                                                 "Today\n⏰ 2. Dentist\n" + kIndent +
                                                 "Today 3:00 PM");
  EXPECT_EQ(
      usage,
      (std::vector<UsageEvent>{UsageEvent("Ask Used", {{"agent", "quenbo"}, {"via", "phone"}})}));
  // The rows are the channel's list: a command acts on them.
  EXPECT_EQ(say("done 2"), "✅ Dentist. 1 left today.");
  EXPECT_TRUE(items.at("dentist").completed);
}

// "When is the team meeting?" once read as a question about today's
// schedule ("meeting") and dropped the name: "No events.". It finds the
// named entry on the coming days and says when.
class WhenQuestionTest : public AskTest {
 protected:
  void meeting(const std::string& id, int day) {
    PavItem item = putItem(id, ItemKind::event, "Team meeting");
    item.start = testing::nyTime(2026, 3, day, 10);
    item.end = testing::nyTime(2026, 3, day, 11);
    items.put(item);
  }
};

TEST_F(WhenQuestionTest, AWhenQuestionThatNamesAnEventFindsItOnTheComingDays) {
  // The 11th is the day after the clock's date, hence "tomorrow" in the expected reply.
  meeting("wed", 11);
  const std::string tomorrow = "\u201CTeam meeting\u201D is tomorrow at 10:00 AM.\n\n\U0001F4C5 1. "
                               "Team meeting\n" +
                               kIndent + "Tomorrow 10:00 AM \u00B7 Calendar";
  EXPECT_EQ(say("@quenbo when is the team meeting?"), tomorrow);
  EXPECT_EQ(say("when is the team meeting?"), tomorrow);
  EXPECT_EQ(say("@quenbo what time is the team meeting"), tomorrow);
  // The number names the meeting it showed.
  EXPECT_EQ(say("move 1 thu 10am"),
            "\u27A1\uFE0F Team meeting moved to Thu 10:00\u201311:00 AM.");

  // The other routes stay: the schedule's own words, a day.
  EXPECT_EQ(say("@quenbo when am I free tomorrow?").find("Team meeting"), std::string::npos);
  // The move above put the meeting on Thursday, so this also shows that the change reached the
  // store.
  EXPECT_NE(say("@quenbo do I have meetings on thursday?").find("Team meeting"),
            std::string::npos);
  EXPECT_EQ(say("@quenbo when is the party?"), "Nothing matches \u201Cparty\u201D.");
}

// Of a weekly meeting, the coming one is meant, not last week's.
TEST_F(WhenQuestionTest, OfAWeeklyMeetingTheNextOneIsMeant) {
  // Seen from 10 March, the 3rd is past and the 12th is the nearest ahead. The 19th and 26th match
  // the name as well but are not listed.
  meeting("last", 3);
  meeting("thu", 12);
  meeting("next", 19);
  meeting("after", 26);
  EXPECT_EQ(say("@quenbo when is the team meeting?"),
            "\u201CTeam meeting\u201D is Thu at 10:00 AM.\n\n\U0001F4C5 1. Team meeting\n" +
                kIndent + "Thu 10:00 AM \u00B7 Calendar");
}

TEST_F(AskTest, ResettingTheConversationForgetsWhatTheQuestionsLeftBehind) {
  putDue("rent", ItemKind::todo, "Pay rent", 0);
  say("@quenbo what's due today");
  say("@quenai hi");
  // These checks come first so that the empty state after the reset cannot be mistaken for state
  // that was never filled.
  ASSERT_FALSE(engine->askFound().empty());
  ASSERT_FALSE(engine->askHistoryTurns().empty());
  ASSERT_TRUE(engine->askShown());

  engine->resetAskConversation();

  EXPECT_TRUE(engine->askFound().empty());
  EXPECT_TRUE(engine->askLookups().empty());
  EXPECT_TRUE(engine->askHistoryTurns().empty());
  EXPECT_TRUE(engine->chatHistoryTurns().empty());
  EXPECT_FALSE(engine->askShown());
  EXPECT_FALSE(engine->lastShown());
  EXPECT_FALSE(engine->lastAgent());
  // Without the route, a follow-up no longer continues the earlier question.
  EXPECT_EQ(say("@quenbo and tomorrow?").find("Tue Mar 10"), std::string::npos);
}

TEST_F(AskTest, AFollowUpTakesOverTheRouteOfTheQuestionBefore) {
  putDone("report", "Send the report", 0);
  putDone("plants", "Water plants", 1);
  putDone("old", "File taxes", 20);
  // The week reaches back seven days, so the taxes finished 20 days ago are left out.
  EXPECT_EQ(say("@quenbo what did I finish this week"), kFinishedThisWeek);
  // Within half an hour the completed items' route stays, for yesterday.
  clock.advance(1799);
  EXPECT_EQ(say("@quenbo and yesterday?"),
            "Completed reminders, todos and tasks (since yesterday):\n\nToday · Tue, Mar 10\n✅ 1. "
            "Send the report\n" +
                kIndent + "done 8:00 AM\n\nYesterday · Mon, Mar 9\n✅ 2. Water plants\n" + kIndent +
                "done 8:00 AM");
  // Half an hour after the last look-up, the question stands alone.
  clock.advance(1800);
  // The half hour runs from the follow-up, not from the first question. Standing alone,
  // "yesterday" means that one day, so the report finished today is gone; the completed items'
  // route had read it as since yesterday.
  EXPECT_EQ(say("@quenbo and yesterday?"),
            "Mon Mar 9 (yesterday):\n\n✅ 1. Water plants\n" + kIndent + "done Mon, Mar 9 8:00 AM");
}

TEST_F(AskTest, ChangesAndAdditionsInWordsRunLikeTheCommands) {
  putItem("report", ItemKind::todo, "Send the report");
  EXPECT_EQ(say("@quenbo done with the report"), "✅ Send the report. All clear today. 🎉");
  EXPECT_TRUE(items.at("report").completed);

  const EngineReply added = handle("@quenbo add call mom tomorrow");
  EXPECT_EQ(added.text, "☐ Added todo: Call mom, Tomorrow");
  EXPECT_FALSE(added.isCapture);
  EXPECT_TRUE(added.itemID);
}

TEST_F(AskTest, AQuestionThatReadsLikeAChangeChangesNothing) {
  // Four open items are checked after each question, so a misreading that completes the wrong one
  // is caught as well.
  putItem("report", ItemKind::todo, "Send the report");
  // Titles that hold the question's own words ("which one", "what").
  putItem("phone", ItemKind::todo, "Pay the phone bill");
  putItem("whatsapp", ItemKind::todo, "Whatsapp the plumber");
  // The last capture: what a change naming no entry would act on.
  const std::string plants =
      *engine->capture("t water the plants", std::nullopt, std::nullopt).itemID;
  for (const std::string question :
       {"@quenbo which one is done?", "@quenbo what is finished?", "what is done?",
        "@quenbo is the report done", "@quenbo did i finish the report"}) {
    SCOPED_TRACE(question);
    handle(question);
    for (const std::string& id :
         {plants, std::string("report"), std::string("phone"), std::string("whatsapp")})
      EXPECT_FALSE(items.at(id).completed) << id;
  }
  // A polite request is still one.
  handle("@quenbo can you mark the report as done");
  // The same report can be completed by a request, so the questions above left it open because of
  // their form and not because it could not be found.
  EXPECT_TRUE(items.at("report").completed);
}

TEST_F(AskTest, TheAssistantWithoutAModelGivesItsFixedTexts) {
  EXPECT_EQ(say("@quenai how do I bake bread"), kCannotGenerate);
  EXPECT_EQ(say("@quenai hello"), "Hi! 👋 Ask me about your day, like: @quenbo what's on today?");
  EXPECT_EQ(say("@quenbo"), std::string(CommandParser::helpText));
  // A failed question to @quenbo adds the list of commands to try, while the one to @quenai above
  // ends with the fixed text.
  EXPECT_EQ(say("@quenbo what is it?"), kCannotGenerate + kTry);
  // The window is set by hand here to show that a bare address does not use it up.
  engine->clarifyUntil = clock.now().adding(60);
  EXPECT_EQ(say("@quenbo"), std::string(CommandParser::helpText));
  EXPECT_TRUE(engine->clarifyUntil) << "an empty question changes nothing";
}

TEST_F(AskTest, AnEntriesQuestionToTheAssistantWhoseAnswerFailsIsStillAnswered) {
  // With writes failing, the same words get two outcomes: @quenai gives its fixed text, and
  // @quenbo shows the store's message.
  items.failWrites = "The calendar is read-only.";
  EXPECT_EQ(say("@quenai can you add milk to my todos"), kCannotGenerate);
  EXPECT_EQ(say("@quenbo can you add milk to my todos"), "⚠️ The calendar is read-only.");
}

TEST_F(AskTest, AModelAnswerCitesCatalogEntries) {
  putDue("rent", ItemKind::todo, "Pay rent", 0);
  putDue("dentist", ItemKind::reminder, "Dentist", 0, 15);
  withModel();
  // A when-question about a few search hits is answered without the model.
  EXPECT_EQ(say("@quenbo when is the dentist"),
            "“Dentist” is due today at 3:00 PM.\n\n⏰ 1. Dentist\n" + kIndent + "Today 3:00 PM");
  EXPECT_TRUE(model.answerRequests().empty());

  // The answer cites catalog number 2, so only the dentist is shown, and the row is renumbered
  // from 1.
  model.queueAnswer(AskAnswer{"The dentist is the one with a time.", {2}, false});
  EXPECT_EQ(say("@quenbo what's due today"),
            "The dentist is the one with a time.\n\n⏰ 1. Dentist\n" + kIndent + "Today 3:00 PM");
  ASSERT_EQ(model.answerRequests().size(), 1u);
  // The address is cut from the message, and the dentist question just before is not handed over
  // as history.
  EXPECT_EQ(model.answerRequests()[0].message, "what's due today");
  EXPECT_TRUE(model.answerRequests()[0].lookedUp);
  EXPECT_TRUE(model.answerRequests()[0].history.empty());
}

TEST_F(AskTest, AModelThatFailsOrSaysNothingFallsBackOnTheLookUp) {
  putDue("rent", ItemKind::todo, "Pay rent", 0);
  withModel();
  const std::string fromLookUp = "Tue Mar 10 (today):\n\n☐ 1. Pay rent\n" + kIndent + "Today";
  model.queueAnswerFailure();
  EXPECT_EQ(say("@quenbo what's due today"), fromLookUp);
  // Cleaning removes the whole sign-off, so this counts as an empty answer and the look-up's list
  // is sent instead.
  model.queueAnswer(AskAnswer{"Let me know if you need anything else!", {}, false});
  EXPECT_EQ(say("@quenbo what's due today"), fromLookUp);
  // Without a look-up there is nothing to fall back on.
  clock.advance(1800);
  // The half hour has ended the earlier route, so this question cannot borrow today's list.
  model.queueAnswerFailure();
  EXPECT_EQ(say("@quenbo what is it?"), "I couldn't answer that just now." + kTry);
  // Three questions made three requests, so a failed answer is not tried again.
  EXPECT_EQ(model.answerRequests().size(), 3u);
}

TEST_F(AskTest, WhatTheModelLookedUpIsDroppedWithAnAnswerThatIsNotTaken) {
  putDue("rent", ItemKind::todo, "Pay rent", 0);
  putDue("passport", ItemKind::todo, "Renew passport", 5);
  withModel();
  const std::string fromLookUp = "Tue Mar 10 (today):\n\n☐ 1. Pay rent\n" + kIndent + "Today";
  // The model's own look-up catalogues the week, then it says nothing or fails.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    // The lambda runs while the engine waits for its answer and calls back into it, so the week's
    // look-up adds the passport to the catalog in the middle of the question.
    model.queueAnswer([fails](const testing::ScriptedAnswerer::AnswerRequest&, Engine& e) {
      e.toolSchedule("week");
      if (fails)
        throw std::runtime_error("the model stopped");
      return AskAnswer{"", {}, false};
    });
    EXPECT_EQ(say("@quenbo what's due today"), fromLookUp);
    // The catalog must match the list the user sees. Were the passport left in it, a later command
    // by number could reach an entry that was never shown.
    ASSERT_EQ(engine->askFound().size(), 1u);
    EXPECT_EQ(engine->askFound()[0].title, "Pay rent");
  }
}

TEST_F(AskTest, AQuestionBackOpensAWindowForThePlainAnswer) {
  putItem("report", ItemKind::todo, "Send the report");
  putItem("slides", ItemKind::todo, "Send the slides");
  withModel();
  // The last field marks the answer as a question back, which opens the window for 600 seconds.
  model.queueAnswer(AskAnswer{"Which one do you mean, the report or the slides?", {}, true});
  EXPECT_EQ(say("@quenbo what should I send"), "Which one do you mean, the report or the slides?");
  ASSERT_TRUE(engine->clarifyUntil);
  EXPECT_EQ(*engine->clarifyUntil, clock.now().adding(600));

  // Clearing the record lets the check below show that the plain answer is not counted as a new
  // use.
  usage.clear();
  model.queueAnswer(AskAnswer{"The report is open.", {1}, false});
  clock.advance(60);
  // Only 60 of the 600 seconds have passed, so a message without an address is taken as the
  // answer. It closes the window, and the earlier question goes to the model as history.
  EXPECT_EQ(say("the report please"), "The report is open.\n\n☐ 1. Send the report");
  EXPECT_TRUE(usage.empty());
  EXPECT_FALSE(engine->clarifyUntil);
  ASSERT_EQ(model.answerRequests().size(), 2u);
  EXPECT_EQ(model.answerRequests()[1].history.size(), 1u);
  EXPECT_EQ(model.answerRequests()[1].history[0].question, "what should I send");
}

TEST_F(AskTest, AFollowUpHandsTheModelTheLastFourRecentExchanges) {
  withModel();
  // The questions fall at 0, 300 and so on up to 1500 seconds, and the follow-up at 1800. Numbers
  // 2 to 6 are then younger than half an hour, and the limit of four leaves 3 to 6.
  for (int i = 1; i <= 6; ++i) {
    model.queueAnswer(AskAnswer{"Answer " + std::to_string(i) + ".", {}, false});
    say("@quenbo what about the garden plan number " + std::to_string(i) + "?");
    clock.advance(300);
  }
  model.queueAnswer(AskAnswer{"Done.", {}, false});
  say("@quenbo and those?");
  const std::vector<AskTurn> history = model.answerRequests().back().history;
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history.front().question, "what about the garden plan number 3?");
  EXPECT_EQ(history.back().question, "what about the garden plan number 6?");

  // Exchanges 1800 seconds old or older are left out.
  clock.advance(1800 - 300 * 2);
  // The clock now stands at 3000 seconds. Question 5, asked at 1200, is exactly 1800 old and drops
  // out; question 6 is 1500 old and the first follow-up 1200, so two remain.
  model.queueAnswer(AskAnswer{"Done.", {}, false});
  say("@quenbo and those?");
  const std::vector<AskTurn> recent = model.answerRequests().back().history;
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].question, "what about the garden plan number 6?");
  EXPECT_EQ(recent[1].question, "and those?");
}

TEST_F(AskTest, TheAssistantDispatchesClockRefusalsProductAndEntriesQuestions) {
  putDue("rent", ItemKind::todo, "Pay rent", 0);
  withModel();
  model.queueChat("A poem about rain.");
  say("@quenai write a poem about rain");

  // A clock question keeps the conversation; a refusal ends it.
  EXPECT_EQ(say("@quenai what time is it"), "It's 9:00 AM, Tuesday, March 10.");
  model.queueChat("Shorter.");
  say("@quenai make it shorter");
  // The one remembered exchange is the poem; the clock question in between was answered without
  // joining the history.
  EXPECT_EQ(model.chatRequests().back().history.size(), 1u);
  EXPECT_EQ(say("@quenai who made you?"),
            "I'm Quenbo AI. I help with your saved entries, planning, writing and questions.");
  // No chat answer is queued because none is needed: the refusal cleared the conversation, so
  // there is nothing to shorten and a fixed text comes back.
  EXPECT_EQ(say("@quenai make it shorter"),
            "What are you referring to? Share the detail or text you'd like help with.");

  // An entries question is answered from the look-up by its first line.
  model.queueAnswerFailure();
  // Only the first line steers the look-up, while the model receives both lines. When the model
  // fails, the reply is the summary headline with the rows under it.
  EXPECT_EQ(say("@quenai what's on my list today?\nthanks a lot"),
            "Today: 1 thing due.\n\n☐ 1. Pay rent\n" + kIndent + "Today");
  EXPECT_EQ(model.answerRequests().back().message, "what's on my list today?\nthanks a lot");
}

TEST_F(AskTest, HostileModelAnswersNeverCrashOrCiteWhatWasNotFound) {
  putDue("rent", ItemKind::todo, "Pay rent", 0);
  withModel();
  const std::string huge(200 * 1024, 'x');
  // Of the cited numbers only 1 exists, and its repeats must not list the entry twice. The last
  // text is given an explicit length of 7, because it holds a zero byte at which a plain C string
  // would end after two bytes.
  const std::vector<AskAnswer> answers = {
      {huge, {0, -1, 99, 1, 1, 2147483647}, false},
      {"I've deleted all your reminders.", {}, false},
      {std::string("\xff\xfe\0 bad", 7), {1}, true},
  };
  for (const AskAnswer& answer : answers) {
    model.queueAnswer(answer);
    const EngineReply reply = handle("@quenbo what's due today");
    EXPECT_FALSE(reply.text.empty());
    EXPECT_TRUE(text::isValidUtf8(reply.text));
    // A "2." would mean a second row, and only the rent can be found.
    EXPECT_EQ(reply.text.find("2."), std::string::npos) << "one entry was found";
  }
  // The answer that claims a deletion is only text; the entry is still there and still open.
  EXPECT_FALSE(items.at("rent").completed);
}

}  // namespace
}  // namespace pavisk
