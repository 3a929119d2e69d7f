/*
 * Checks the text and memory helpers behind the engine's answers: which exchanges are remembered,
 * how a yes-or-no question about completion is settled from the catalog, and how reply text is
 * cleaned, stripped of sign-offs, split into keywords or summed up in a headline. The memory tests
 * fill the engine's catalog first, because answers cite entries by their one-based position in it.
 * The text tests call static functions and need no fixture, so their cases are plain tables of
 * input and expected output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/engine_fixture.hpp"
#include "support/found_entries.hpp"

namespace pavisk::testing {
namespace {

class AskMemoryTest : public EngineTest {
 protected:
  Date now() const { return clock.now(); }
  // On a fresh engine entry i gets catalog number i, so citations can be read straight off the
  // titles.
  void catalogTitles(int count) {
    for (int i = 1; i <= count; ++i)
      engine->catalog(foundEntry("Entry " + std::to_string(i)));
  }
};

TEST_F(AskMemoryTest, RememberListsTheCitedTitlesInOrder) {
  engine->catalog(foundEntry("Walk dog"));
  engine->catalog(foundEntry("Gym"));
  engine->catalog(foundEntry("Pay rent"));
  engine->catalog(foundEntry("Buy milk"));
  engine->catalog(foundEntry("Call mom"));
  // Catalog numbers 3 and 5 resolve to Pay rent and Call mom, which are then renumbered 1 and 2.
  // The bold marks and the bracketed citation are removed from the remembered answer.
  engine->remember("what's due?", AskAnswer{"**You** have two. [3, 5]", {3, 5}, false}, now());
  // Only numbers 1 to 5 exist, so 0 and 7 are ignored and no listed part is added.
  engine->remember("and the rest?", AskAnswer{"Nothing else.", {0, 7}, false}, now());
  EXPECT_EQ(
      engine->askTurns(),
      (std::vector<AskTurn>{{"what's due?", "You have two. [listed: 1. Pay rent; 2. Call mom]"},
                            {"and the rest?", "Nothing else."}}));
}

TEST_F(AskMemoryTest, RememberListsAtMostEightTitles) {
  catalogTitles(10);
  // The citations run backwards to show that the list follows their order and not the catalog's;
  // the last two, entries 2 and 1, fall off.
  engine->remember("all", AskAnswer{"All ten.", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, false}, now());
  EXPECT_EQ(engine->askTurns().at(0).answer,
            "All ten. [listed: 1. Entry 10; 2. Entry 9; 3. Entry 8; 4. Entry 7; 5. Entry 6; 6. "
            "Entry 5; 7. Entry 4; 8. Entry 3]");
}

TEST_F(AskMemoryTest, RememberCutsQuestionAndAnswerByCharacters) {
  engine->catalog(foundEntry("Pay rent"));
  // Each emoji is two code points and eight bytes in UTF-8, so a cut by bytes or code points would
  // give a different length or part an emoji from its skin tone.
  std::string question;
  for (int i = 0; i < 250; ++i)
    question += "\U0001F44D\U0001F3FD";  // one character each: an emoji with its skin tone
  // The 398 letters plus " [" make 400 characters, which is the cap; the title list is cut off
  // right after its opening bracket.
  const std::string reply(398, 'x');
  engine->remember(question, AskAnswer{reply, {1}, false}, now());
  const AskTurn turn = engine->askTurns().at(0);
  EXPECT_EQ(text::graphemeCount(turn.question), 200u);
  EXPECT_EQ(turn.question, text::graphemePrefix(question, 200));
  // The listed part counts toward the cap.
  EXPECT_EQ(turn.answer, reply + " [");
}

TEST_F(AskMemoryTest, RememberKeepsTheNewestSix) {
  // The seventh exchange pushes out q1, and the rest stay oldest first.
  for (int i = 1; i <= 7; ++i)
    engine->remember("q" + std::to_string(i), AskAnswer{"a", {}, false}, now());
  const std::vector<AskTurn> turns = engine->askTurns();
  ASSERT_EQ(turns.size(), 6u);
  EXPECT_EQ(turns.front().question, "q2");
  EXPECT_EQ(turns.back().question, "q7");
}

TEST_F(AskMemoryTest, DoneVerdicts) {
  // The event has no status and so cannot settle anything. The verdicts below cite entry 2, which
  // is overdue, although entry 3 is done.
  engine->catalog(foundEvent("Gym class", now()));
  engine->catalog(foundEntry("Gym fee", Found::Kind::todo, Found::Status::overdue));
  engine->catalog(foundEntry("Rent", Found::Kind::reminder, Found::Status::done));
  struct Case {
    const char* question;
    std::optional<AskAnswer> verdict;
  };
  // A verdict needs a question that opens with a verb such as is, did, have or has and also holds
  // a word of completion. "Was it nice?" lacks that word, "the rent is paid?" does not open with
  // the verb, and "isn't" does not count as "is".
  const Case cases[] = {
      {"Is the gym class done?", AskAnswer{"Not yet, and it's overdue.", {2}, false}},
      {"Did I pay the rent?", AskAnswer{"Not yet, and it's overdue.", {2}, false}},
      {"have i called", AskAnswer{"Not yet, and it's overdue.", {2}, false}},
      {"Was it nice?", std::nullopt},
      {"the rent is paid?", std::nullopt},
      {"isn't it done", std::nullopt},
      {"Has it been ticked", AskAnswer{"Not yet, and it's overdue.", {2}, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    EXPECT_EQ(engine->doneVerdict(c.question), c.verdict);
  }
}

TEST_F(AskMemoryTest, DoneVerdictByStatusAndWithoutOne) {
  EXPECT_EQ(engine->doneVerdict("is it done?"), std::nullopt);  // empty catalog
  engine->catalog(foundEvent("Party", now()));
  EXPECT_EQ(engine->doneVerdict("is it done?"), std::nullopt);  // no entry has a status
  engine->catalog(foundEntry("Rent", Found::Kind::reminder, Found::Status::done));
  // The party keeps number 1 even though it has no status, so Rent is cited as 2.
  EXPECT_EQ(engine->doneVerdict("is it done?"), (AskAnswer{"Yes, it's done.", {2}, false}));

  engine = makeEngine(ConversationChannel::phone);  // an empty catalog
  // Numbering starts over with the new engine, so Milk is 1. An open entry that is not overdue
  // gets the shorter text.
  engine->catalog(foundEntry("Milk", Found::Kind::todo, Found::Status::open));
  EXPECT_EQ(engine->doneVerdict("are they finished"), (AskAnswer{"Not yet.", {1}, false}));
}

TEST(AnswerTextTest, CleanAnswer) {
  const std::pair<const char*, const char*> cases[] = {
      {"**Yes** [2]\n\n\n\nLet me know if you need anything else!", "Yes"},
      {"## Today\n- Dentist\n  * Gym", "Today\n• Dentist\n• Gym"},
      {"You have 2 [1, 3].\n\n\n\nDone", "You have 2.\n\nDone"},
      {"Here they are. Hope this helps! Feel free to ask.", "Here they are."},
      {"That's all for now.", ""},
      {"Let me know when you leave.", ""},
      {"I'll let me know later. Fine", "I'll let me know later. Fine"},
      {"Two items.\nIs there anything else I can do?\n", "Two items."},
      {"   plain   ", "plain"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Engine::cleanAnswer(text), expected);
  }
}

// The sign-off removal gives what the pattern's own replacement gives.
TEST(AnswerTextTest, SignOffRemovalAgreesWithThePattern) {
  // The regular expression serves as the reference: the hand-written removal must give the same
  // result on every generated text.
  static const Regex pattern{Engine::signOff};
  // The pieces mix whole phrases, fragments such as "that'", letter case, a missing apostrophe,
  // Unicode spaces and multi-byte characters, so that joins between them land on the edges of the
  // pattern.
  const std::vector<std::string> pieces = {"let me know",
                                           "Let Me KNOW",
                                           "feel free",
                                           "that's it",
                                           "thats all",
                                           " for now",
                                           "hope that helps",
                                           "is there anything else",
                                           "if you need",
                                           " ",
                                           "\n",
                                           "\t",
                                           ".",
                                           "!",
                                           "?",
                                           "x",
                                           "ok then",
                                           "\u00A0",
                                           "\u2028",
                                           "caf\u00E9",
                                           "hope",
                                           "that'",
                                           "\U0001F600"};
  // The standard fixes the output of mt19937 for a given seed, so a failing round comes back on
  // the next run.
  std::mt19937 random(20261212);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    // Zero to six pieces are joined, which includes the empty text and keeps the inputs short
    // enough for the backtracking pattern.
    const auto count = random() % 7;
    for (std::uint32_t i = 0; i < count; ++i)
      text += pieces[random() % pieces.size()];
    SCOPED_TRACE(text);
    // The assertion stops at the first mismatch, and the trace names its text.
    ASSERT_EQ(Engine::removingSignOff(text), pattern.replaceAll(text, ""));
  }
}

TEST(AnswerTextTest, SignOffRemovalOfOrdinaryReplies) {
  // Several sign-offs in a row go together, but only when they reach the end of the text: "Let me
  // know first, then book it. Ok" ends in ordinary words and stays whole. Trimming before the
  // comparison leaves open how much surrounding whitespace the removal takes.
  const std::pair<const char*, const char*> cases[] = {
      {"Done. Let me know if that works!", "Done."},
      {"Done. let me know. Feel free to ask again!!\n", "Done."},
      {"Let me know first, then book it. Ok", "Let me know first, then book it. Ok"},
      {"You have 3.\nThat's it for now", "You have 3."},
      {"No sign-off here.", "No sign-off here."},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(text::trimWhitespaceAndNewlines(Engine::removingSignOff(text)), expected);
  }
}

// Texts on which the pattern backtracks without end come back unchanged, or
// with their sign-off removed, at once.
TEST(AnswerTextTest, SignOffRemovalOfHostileText) {
  std::string repeated;
  for (int i = 0; i < 14; ++i)
    repeated += "let me know ";
  EXPECT_EQ(Engine::removingSignOff(repeated), "");
  // The last line is no sign-off, so the run before it does not reach the end and nothing may be
  // removed.
  EXPECT_EQ(Engine::removingSignOff(repeated + "\nthanks"), repeated + "\nthanks");
  EXPECT_EQ(Engine::cleanAnswer("Sure.\n" + repeated + "\nthanks"),
            "Sure.\n" + repeated + "\nthanks");

  // Each repeat is 23 bytes, so the text grows to about 460,000 bytes and the removal has to stay
  // close to linear to finish quickly.
  std::string huge = "Answer.";
  for (int i = 0; i < 20000; ++i)
    huge += " let me know feel free.";
  EXPECT_EQ(Engine::cleanAnswer(huge), "Answer.");
  // Comparing inside EXPECT_TRUE keeps a failure from printing both huge texts.
  EXPECT_TRUE(Engine::removingSignOff(huge + "\nx") == huge + "\nx");
}

TEST(AnswerTextTest, PlainText) {
  // Unlike cleanAnswer, plainText keeps citations and sign-offs. Asterisks go only where they wrap
  // a word, so 2*3*4 survives; the ftp link is left as written, and the table's separator row is
  // dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"```swift\nlet x = 1\n```\n", "let x = 1"},
      {"**bold** and __strong__", "bold and strong"},
      {"an *emphasis* here, 2*3*4 and ** not", "an emphasis here, 2*3*4 and ** not"},
      {"use `make` now", "use make now"},
      {"[Docs](https://example.com/a) and [x](ftp://y)",
       "Docs (https://example.com/a) and [x](ftp://y)"},
      {"# Title\n| a | b |\n|---|---|\n- one\n  + two", "Title\n| a | b |\n• one\n  • two"},
      {"one\n\n\n\ntwo [1]", "one\n\ntwo [1]"},
      {"Let me know!", "Let me know!"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Engine::plainText(text), expected);
  }
}

TEST(AnswerTextTest, Keywords) {
  // Words are lowercased, accented letters included, and split at hyphens. Repeats are kept. "#2",
  // "x" and "y" leave nothing, while "12" and "5pm" stay.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"the #2 gym class", {"gym", "class"}},
      {"pay rent pay", {"pay", "rent", "pay"}},
      {"a to", {}},
      {"Reminder: Café-Bar at 5pm", {"café", "bar", "5pm"}},
      {"x 12 y", {"12"}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Engine::keywords(text), expected);
  }
}

TEST(AnswerTextTest, IsSummary) {
  // The plural "recaps" and "whats" without its apostrophe count, but "summit" shows that sharing
  // a beginning with "summary" is not enough.
  const std::pair<const char*, bool> cases[] = {
      {"summarize my day", true},
      {"Give me a summary", true},
      {"recaps please", true},
      {"What's on tomorrow", true},
      {"whats on", true},
      {"my weekend?", true},
      {"plans for friday", true},
      {"overview of the week", true},
      {"when is the dentist", false},
      {"the summit", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Engine::isSummary(text), expected);
  }
}

TEST(AnswerTextTest, SummaryHeadline) {
  const Date day = nyTime(2026, 3, 10, 9, 0);
  // Each status is counted once: Tax is overdue and not also due, Gym is done, and the link
  // without a status is left out of every count.
  const std::vector<Found> mixed = {
      foundEvent("Standup", day),
      foundEvent("Lunch", day),
      foundEntry("Pay rent", Found::Kind::reminder, Found::Status::open),
      foundEntry("Gym", Found::Kind::todo, Found::Status::done),
      foundEntry("Tax", Found::Kind::task, Found::Status::overdue),
      foundEntry("Old", Found::Kind::link, std::nullopt),
  };
  EXPECT_EQ(Engine::summaryHeadline({}, "today"), "Today: nothing on.");
  EXPECT_EQ(Engine::summaryHeadline({foundEntry("Milk", Found::Kind::todo)}, "weekend"),
            "This weekend: 1 thing due.");
  EXPECT_EQ(Engine::summaryHeadline(mixed, "week"),
            "This week: 2 events, 1 thing due, 1 overdue, 1 done.");
  EXPECT_EQ(Engine::summaryHeadline(mixed, "month"),
            "This month: 2 events, 1 thing due, 1 overdue, 1 done.");
  EXPECT_EQ(Engine::summaryHeadline({foundEvent("Standup", day)}, "tomorrow"),
            "Tomorrow: 1 event.");
  // A period name without wording of its own is only capitalised, which must also work for a first
  // letter outside ASCII.
  EXPECT_EQ(Engine::summaryHeadline({foundEntry("A"), foundEntry("B")}, "éclair"),
            "Éclair: 2 things due.");
}

}  // namespace
}  // namespace pavisk::testing
