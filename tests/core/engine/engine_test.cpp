/*
 * Sends texts to an Engine through the shared fixture and checks the reply together with what the
 * message leaves behind. The engine carries state from one message to the next: stored pages, the
 * clarify window, an open delete question and the last capture. Tests therefore set that state up
 * first, send a text, then look at which parts survived. The fixture's usage list and changes
 * counter collect what the engine reports, so they grow over a test unless cleared.
 */
#include "core/engine/engine.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/commands/command_parser.hpp"
#include "support/text.hpp"
#include "support/engine_fixture.hpp"

namespace pavisk {
namespace {

using testing::EngineTest;

const std::string kCannotGenerate =
    "Quenbo AI can't generate a reply right now. You can still search and manage your saved "
    "entries.";
// Starts with a space because it is appended directly to a finished sentence.
const std::string kTry = " Try: today, week, todos, tasks, overdue, links or find <word>.";

// `count` lines of `width` letters each.
std::string lines(int count, int width) {
  // Each line repeats its own letter so that a page can be recognised by its content: lines(3,
  // 1000) is 1000 a's, 1000 b's and 1000 c's joined by two newlines.
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      text += "\n";
    // The remainder keeps long inputs within a to z. For lines(200, 500) the last index is 199,
    // and 'a' + 199 = 296 would not fit in a char.
    text += std::string(static_cast<std::size_t>(width), static_cast<char>('a' + i % 26));
  }
  return text;
}

TEST_F(EngineTest, BlankTextGetsTheEmptyReplyAndKeepsThePages) {
  engine->paginate(textReply(lines(3, 1000)));
  ASSERT_EQ(engine->storedPages().size(), 2u);

  // The last text is a no-break space and a line separator, so blank covers Unicode white space
  // and not just the ASCII kind.
  for (const std::string text : {"", "   ", " \n\t\r\n ", "\u00A0\u2028"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(handle(text), EngineReply{});
  }
  EXPECT_EQ(engine->storedPages().size(), 2u);
  EXPECT_TRUE(usage.empty());
}

TEST_F(EngineTest, AssistantMessagesAndQuestionsAreRoutedWithTheirUsageEvents) {
  struct Case {
    std::string text;
    std::string reply;
    std::string agent;
  };
  const std::vector<Case> cases = {
      {"@quenai",
       "🤖 Start with @quenai to ask Quenbo AI anything:\n"
       "@quenai explain compound interest simply\n"
       "@quenai what's 18% of 2,450?\n"
       "@quenai write a birthday message for my sister\n"
       "@quenai make it shorter\n"
       "Use @quenbo to search your saved entries.",
       "quenai"},
      {"hey @quenai, explain compound interest", kCannotGenerate, "quenai"},
      {"@quenbo", std::string(CommandParser::helpText), "quenbo"},
      {"@quenbo what's due today", "Nothing scheduled, due or done Tue Mar 10 (today).", "quenbo"},
      {"what is due tomorrow?", "Nothing scheduled, due or done Wed Mar 11 (tomorrow).", "quenbo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared on each round, since the check below expects exactly the one event of this text.
    usage.clear();
    EXPECT_EQ(handle(c.text), (EngineReply{c.reply, std::nullopt, false, false}));
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0], UsageEvent("Ask Used", {{"agent", c.agent}, {"via", "phone"}}));
  }

  // An engine of another channel reports into the same usage list; only the "via" property tells
  // the two apart.
  auto app = makeEngine(ConversationChannel::app);
  usage.clear();
  app->handle("@quenai hi", std::nullopt, std::nullopt, true);
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0].properties.at("via"), "app");
}

TEST_F(EngineTest, AQuestionWithoutALookUpThatTheAnswererLeavesEmptyCouldNotBeAnswered) {
  answerer.available = true;
  EXPECT_EQ(say("@quenbo what is it?"), "I couldn't answer that just now." + kTry);
  EXPECT_EQ(say("@quenbo is that so?"), "I couldn't answer that just now." + kTry);
}

TEST_F(EngineTest, DuringTheClarifyWindowAPlainTextIsAQuestionAndEndsTheWindow) {
  engine->clarifyUntil = clock.now().adding(600);
  // The quoted words show that the text was searched for without "the" and "with".
  EXPECT_EQ(say("the one with the blue cover"), "Nothing matches “one blue cover”.");
  EXPECT_TRUE(usage.empty());
  EXPECT_FALSE(engine->clarifyUntil);
}

TEST_F(EngineTest, PagedRepliesKeepTheirFurtherPagesForLater) {
  const EngineReply three{lines(3, 1000), "item-1", true, false};
  const EngineReply first = engine->paginate(three);
  // Only the text is cut; the identifier and both flags pass through paging unchanged.
  EXPECT_EQ(first, (EngineReply{lines(1, 1000) + "\n(more)", "item-1", true, false}));
  ASSERT_EQ(engine->storedPages().size(), 2u);

  // The flag says whether pages remain after the call. Asking for 0 takes nothing and reports
  // true; 1 takes the b page and leaves c; 5 takes just the c page and reports false. The stored
  // pages carry no "(more)" mark themselves.
  EXPECT_EQ(engine->takePages(0), (Engine::TakenPages{{}, true}));
  const std::string second(1000, 'b');
  const std::string third(1000, 'c');
  EXPECT_EQ(engine->takePages(1), (Engine::TakenPages{{second}, true}));
  EXPECT_EQ(engine->takePages(5), (Engine::TakenPages{{third}, false}));
  EXPECT_EQ(engine->takePages(1), (Engine::TakenPages{{}, false}));

  // A reply that fits is returned as it is and empties the stored pages.
  engine->paginate(three);
  // 1500 characters fit on one page, while two of the 1000-letter lines with their newline (2001)
  // do not, which is why the three lines above make three pages.
  const EngineReply fits = textReply(std::string(1500, 'x'));
  EXPECT_EQ(engine->paginate(fits), fits);
  EXPECT_TRUE(engine->storedPages().empty());
}

TEST_F(EngineTest, MoreThroughAPagedHandleWalksEveryStoredPage) {
  // The reply to "more" goes through handle too, yet it must not empty the remaining pages as
  // another reply that fits on one page does.
  engine->paginate(textReply(lines(3, 1000)));
  EXPECT_EQ(handle("more").text, std::string(1000, 'b') + "\n(more)");
  EXPECT_EQ(handle("more").text, std::string(1000, 'c'));
  EXPECT_EQ(handle("more").text, "That's everything.");
}

TEST_F(EngineTest, AnUnpagedReplyLeavesTheStoredPagesAlone) {
  engine->paginate(textReply(lines(3, 1000)));
  handle("@quenai hi", std::nullopt, std::nullopt, /*paged=*/false);
  EXPECT_EQ(engine->storedPages().size(), 2u);
  // The same text with paging on: its reply fits on one page, so the old pages are replaced by
  // none.
  handle("@quenai hi");
  EXPECT_TRUE(engine->storedPages().empty());
}

TEST_F(EngineTest, ResettingTheConversationForgetsPagesAndListNumbers) {
  engine->paginate(textReply(lines(3, 1000)));
  engine->clarifyUntil = clock.now().adding(600);
  // Both channels get a list entry with number 1, so the checks below can tell a reset of the
  // phone channel from one that clears every channel.
  store->setListContext({ListEntry{1, "item-1", "todo", std::nullopt, std::nullopt}}, clock.now(),
                        ConversationChannel::phone);
  store->setListContext({ListEntry{1, "item-2", "todo", std::nullopt, std::nullopt}}, clock.now(),
                        ConversationChannel::app);

  engine->resetAskConversation();

  EXPECT_TRUE(engine->storedPages().empty());
  EXPECT_FALSE(engine->clarifyUntil);
  EXPECT_FALSE(engine->pendingConfirmation());
  EXPECT_FALSE(engine->lastCapture());
  // The clock has not moved since the lists were stored, so the phone entry is missing because of
  // the reset and not because of its age.
  EXPECT_FALSE(store->listEntry(1, clock.now(), 1800, ConversationChannel::phone));
  EXPECT_TRUE(store->listEntry(1, clock.now(), 1800, ConversationChannel::app));
}

TEST_F(EngineTest, HooksAreOptionalAndReplaceable) {
  engine->settingsChanged();
  EXPECT_EQ(changes, 1);
  // Replaces the fixture's hooks with empty ones; the next settingsChanged has nothing to call,
  // and the counter stays at 1.
  engine->setHooks({}, {}, {});
  engine->settingsChanged();
  EXPECT_EQ(changes, 1);
  engine->setLastAlert("item-9");
  EXPECT_EQ(engine->lastAlertItemID(), "item-9");
  engine->setLastAlert(std::nullopt);
  EXPECT_FALSE(engine->lastAlertItemID());
  EXPECT_EQ(engine->via(), "phone");
}

TEST_F(EngineTest, HeldNoticesAreGivenOnReleaseUsageInOrderChangesAsOne) {
  engine->holdNotices();
  say("t buy milk");
  say("@quenbo what's due today");
  engine->settingsChanged();
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(usage.empty());
  engine->releaseNotices();
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(usage.size(), 2u);
  EXPECT_EQ(usage[0].name, "Item Created");
  EXPECT_EQ(usage[1].name, "Ask Used");
  // Released, they go out at once again; a release with nothing held gives
  // nothing.
  engine->releaseNotices();
  EXPECT_EQ(changes, 1);
  say("t buy bread");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(usage.size(), 3u);
}

TEST_F(EngineTest, AFailureIsTheErrorReplyUnpagedAndKeepsThePages) {
  engine->paginate(textReply(lines(3, 1000)));
  items.failWrites = "The calendar is read-only.";
  EXPECT_EQ(handle("t buy milk"), textReply("⚠️ The calendar is read-only."));
  // A normal one-page reply would have emptied the stored pages. The error reply skips paging, so
  // "more" still works after a failure.
  EXPECT_EQ(engine->storedPages().size(), 2u);
}

TEST_F(EngineTest, AnyTextGetsAReplyAndLeavesNothingHalfSaved) {
  // Covers very long input, bytes that are not valid UTF-8, numbers too large for 64 bits and an
  // embedded NUL. The explicit length 5 keeps the "b" after the NUL, which a plain C string would
  // lose.
  const std::vector<std::string> texts = {
      std::string(100 * 1024, 'x'), lines(200, 500),
      "\xff\xfe buy \xc3 milk",     "🎉🎉🎉",
      "done 99999999999999999999",  "snooze 99999999999999999999 99999999999999999999h",
      std::string("t a\0b", 5),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const EngineReply reply = handle(text);
    EXPECT_FALSE(reply.text.empty());
    // A reply may quote the text it answers, so broken input bytes must not reach it.
    EXPECT_TRUE(text::isValidUtf8(reply.text));
  }
  // Every undo row left by these texts must be a create, and an item it names must really be in
  // the item store: a row without its entry would be a half-done save.
  for (const std::string& json : undoRows()) {
    const UndoAction action = decodeUndoAction(json);
    const auto* created = std::get_if<undo::Create>(&action);
    ASSERT_TRUE(created) << json;
    if (created->ref.isItem()) {
      EXPECT_TRUE(items.item(created->ref.id)) << json;
    }
  }
}

TEST_F(EngineTest, ACommandRunsWithItsUsageEventAndTheRepliedToEntry) {
  putItem("item-1", ItemKind::todo, "Buy milk");
  // The third argument is the entry being replied to; it gives the bare "done" its target without
  // a list number.
  const EngineReply reply = handle("done", std::nullopt, "item-1");
  EXPECT_EQ(reply.text, "✅ Buy milk. All clear today. 🎉");
  EXPECT_TRUE(items.at("item-1").completed);
  EXPECT_EQ(usage,
            std::vector<UsageEvent>{UsageEvent::command(command::Done{std::nullopt}, "phone")});
}

TEST_F(EngineTest, DuringTheClarifyWindowCommandsAndHandlesKeepTheirRoads) {
  engine->clarifyUntil = clock.now().adding(600);
  const EngineReply today = handle("today");
  // Running the command directly gives the same reply but adds no usage event, so the count below
  // is still 1 after both calls.
  EXPECT_EQ(today, engine->run(command::List{list_filter::Today{}}, std::nullopt));
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0].name, "Command Used");
  EXPECT_TRUE(engine->clarifyUntil);

  EXPECT_EQ(say("@quenai hello"), "Hi! 👋 Ask me about your day, like: @quenbo what's on today?");
  EXPECT_TRUE(engine->clarifyUntil);

  // At the very instant the window ends, a plain text is a capture again.
  engine->clarifyUntil = clock.now();
  EXPECT_TRUE(handle("t buy milk").isCapture);
}

TEST_F(EngineTest, AnOpenDeleteQuestionIsDroppedSilentlyByAnotherText) {
  putItem("item-1", ItemKind::todo, "Buy milk");
  // Makes number 1 stand for item-1 on the phone channel, so that "delete 1" has a target.
  store->setListContext({ListEntry{1, "item-1", "todo", std::nullopt, std::nullopt}}, clock.now(),
                        ConversationChannel::phone);
  EXPECT_EQ(say("delete 1"), "🗑 Delete Buy milk? (yes / no)");
  // The new text is answered as an ordinary capture with no word about the open question, and the
  // item asked about stays.
  EXPECT_EQ(say("t buy bread"), "☐ Todo: Buy bread. Reply k if it's a task.");
  EXPECT_FALSE(engine->pendingConfirmation());
  EXPECT_TRUE(items.item("item-1"));
}

}  // namespace
}  // namespace pavisk
