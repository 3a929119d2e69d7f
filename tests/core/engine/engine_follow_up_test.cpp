/*
 * Checks how the phone engine folds a reply to a saved entry into that entry, and how such a merge
 * is taken back. A test seeds the item store or the note store directly, sends a reply through the
 * engine, then compares the reply text, the stored entry, the undo rows and the change count. The
 * undo row ties the two halves together: the merge writes it, and undo, removeMerge or a tapback
 * uses it up. Taking a merge back restores the entry and saves the follow-up as a note of its own.
 * The last test covers the headline that stands in for the title of an untitled note.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/engine/engine.hpp"
#include "support/engine_fixture.hpp"
#include "support/refusals.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::EngineTest;

// The helpers seed entries without going through the engine, so they add no undo rows and no
// counted changes. What a test finds in either comes from its own messages.
class EngineFollowUpTest : public EngineTest {
 protected:
  // A todo in the store with the notes `notes`.
  PavItem putTodo(const std::string& id, const std::string& title,
                  std::optional<std::string> notes = std::nullopt) {
    // The item is a local copy, so it has to be put again after the notes are set; otherwise the
    // store would keep the version without them.
    PavItem item = putItem(id, ItemKind::todo, title);
    item.notes = std::move(notes);
    items.put(item);
    return item;
  }
  InboxNote addNote(const std::string& text, std::optional<std::string> title = std::nullopt) {
    return store->addNote(text, std::move(title), std::nullopt, clock.now());
  }
  // A reply to `replyTo` in the self-chat.
  EngineReply reply(const std::string& text, const std::string& replyTo,
                    std::optional<std::string> guid = std::nullopt) {
    return handle(text, std::move(guid), replyTo);
  }
};

TEST_F(EngineFollowUpTest, AReplyAddsToTheItemItRepliesTo) {
  putTodo("item-1", "Fix the bike", "Flat tyre");
  const EngineReply merged = reply("the chain is rusty too", "item-1", "guid-1");
  // The reply confirms the merge's undo row, which a dislike takes back.
  const std::int64_t row = store->undoEntries(ConversationChannel::phone, 1).at(0).first;
  // The last field is the id of the undo row. A tapback is later given this value to name exactly
  // this merge.
  EXPECT_EQ(merged, (EngineReply{"➕ Added to “Fix the bike”: the chain is rusty too. Reply undo to "
                                 "take it back out.",
                                 "item-1", true, true, row}));
  EXPECT_EQ(items.item("item-1")->notes, "Flat tyre\nthe chain is rusty too");
  // The message guid is recorded against the entry it was merged into, because the merge creates
  // no entry that could carry the guid itself.
  EXPECT_EQ(store->mergedRef("guid-1"), "item-1");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(usage.empty());
  ASSERT_EQ(undoRows().size(), 1u);
  // A search limited to position 0 that returns 0 means "starts with". The test pins only the kind
  // of undo row, not the state serialized after it.
  EXPECT_EQ(undoRows()[0].rfind(R"({"unmerge":{"_0":{)", 0), 0u);
}

// The merge stands, but its reply is the error: no "Reply undo to take it
// back out" without the row that would, and the next undo does not reach
// past the merge.
TEST_F(EngineFollowUpTest, AMergeWhoseUndoRowCannotBeWrittenIsAnsweredWithTheError) {
  putTodo("item-1", "Fix the bike", "Flat tyre");
  const InboxNote note = addNote("Packing list");
  // This capture writes its undo row before inserts are refused. It is the older change that the
  // third undo at the end has to reach.
  say("t water plants");
  const std::string refusal = testing::refuseInserts(*store, "undo_log");
  EXPECT_EQ(reply("the chain is rusty too", "item-1", "guid-1").text.rfind("⚠️ disk full", 0),
            0u);
  EXPECT_EQ(items.item("item-1")->notes, "Flat tyre\nthe chain is rusty too");
  EXPECT_EQ(reply("add a charger", "note:" + std::to_string(note.id), "guid-2")
                .text.rfind("⚠️ disk full", 0),
            0u);
  EXPECT_EQ(store->note(note.id)->text, "Packing list\nadd a charger");
  // The count stands at one after a capture and two merges, although both merged texts were
  // written. A merge answered with the error is not reported as a change.
  EXPECT_EQ(changes, 1);

  testing::allowInserts(*store, refusal);
  const std::string cannot = "The last change can't be undone: its undo record could not be saved.";
  // Two merges lost their undo rows, so two undos are answered with this sentence. Each uses up
  // one lost record, and the third undo gets to the capture made before them.
  EXPECT_EQ(say("undo"), cannot);
  EXPECT_EQ(say("undo"), cannot);
  EXPECT_EQ(say("undo"), "↩️ Removed Water plants.");
}

TEST_F(EngineFollowUpTest, WhatIsNoFollowUpIsCapturedAsANewEntry) {
  putTodo("item-1", "Fix the bike");
  PavItem done = putTodo("item-done", "Old chore");
  done.completed = true;
  items.put(done);
  putItem("event-1", ItemKind::event, "Dentist");
  PavItem repeating = putTodo("item-repeat", "Water plants");
  repeating.recurring = true;
  items.put(repeating);
  const Bookmark page =
      store->saveBookmark(testing::url("https://example.com"), std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, clock.now());

  struct Case {
    std::string text;
    std::string replyTo;
  };
  const std::vector<Case> cases = {
      {"t also oil it", "item-1"},
      {"see https://example.org/chains", "item-1"},
      {"also tomorrow at 5pm", "item-1"},
      {"#bike !!!", "item-1"},
      {"also oil it", "item-done"},
      {"also oil it", "event-1"},
      {"also oil it", "item-repeat"},
      {"also oil it", "bookmark:" + std::to_string(page.id)},
      {"also oil it", "note:999"},
      {"also oil it", "item-gone"},
      {"also oil it", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " → " + c.replyTo);
    const EngineReply r = reply(c.text, c.replyTo);
    // A refused follow-up must still be saved as an entry, so that what the user wrote is not
    // lost.
    EXPECT_TRUE(r.isCapture);
    EXPECT_FALSE(r.merged);
  }
  // Four of the cases replied to this item, so notes that are still unset prove that none of them
  // leaked into it.
  EXPECT_EQ(items.item("item-1")->notes, std::nullopt);
}

TEST_F(EngineFollowUpTest, TheAppChannelNeverMerges) {
  putTodo("item-1", "Fix the bike");
  // This engine gets the same merger, and the item is one the phone engine would merge into, so
  // the channel is what makes the difference.
  auto app = makeEngine(ConversationChannel::app, &merger);
  EXPECT_FALSE(app->handle("the chain too", std::nullopt, "item-1", true).merged);
}

TEST_F(EngineFollowUpTest, AnItemsTagsGrowByTheFollowUpsTags) {
  putTodo("item-1", "Fix the bike", "Flat tyre\n\n#home");
  // Tags live in two places, the tag table and the last line of the notes. The test seeds both so
  // that it can see them grow together.
  store->setTags({"home"}, "item-1");
  reply("buy a pump #work #home", "item-1");
  EXPECT_EQ(store->tags("item-1"), (std::vector<std::string>{"home", "work"}));
  // The new text goes above the tag line rather than after it, and the tag line is rebuilt from
  // the union. "#home" was there already and is not repeated, while "#work" is added.
  EXPECT_EQ(items.item("item-1")->notes, "Flat tyre\nbuy a pump\n\n#home #work");
}

TEST_F(EngineFollowUpTest, TheMergersAnswerIsUsedAndARenameIsTold) {
  putTodo("item-1", "Fix the bike", "Flat tyre");
  // A scripted answer replaces title and notes as a whole. Without one, as in the tests above, the
  // follow-up is appended to the notes on a new line.
  merger.answer(MergedEntry{"Fix the bike chain", "Flat tyre; rusty chain"});
  EXPECT_EQ(reply("rusty chain", "item-1").text,
            "➕ Added to “Fix the bike” (renamed “Fix the bike chain”): rusty chain. Reply undo "
            "to take it back out.");
  ASSERT_EQ(merger.offered().size(), 1u);
  // The merger is offered the entry as it stood before the merge, with its old title and notes.
  EXPECT_EQ(merger.offered()[0].second,
            (FollowUpCandidate{"item-1", ItemKind::todo, "Fix the bike", "Flat tyre"}));
  EXPECT_EQ(items.item("item-1")->title, "Fix the bike chain");
}

TEST_F(EngineFollowUpTest, AnUntitledNoteStaysUntitledUnlessTheTitleChanges) {
  const InboxNote note = addNote("\n\nGift ideas for Sam\n- a book");
  const std::string ref = "note:" + std::to_string(note.id);
  // The first non-empty line serves as the title of an untitled note. The quoted text loses its
  // "!" because the sentence adds its own full stop, while the stored text keeps it.
  EXPECT_EQ(reply("a scarf!", ref).text,
            "➕ Added to “Gift ideas for Sam”: a scarf. Reply undo to take it back out.");
  // The merger did not change the title, so the headline goes back in as the first line of the
  // text and the title stays unset. The leading blank lines are gone.
  EXPECT_EQ(store->note(note.id)->text, "Gift ideas for Sam\n- a book\na scarf!");
  EXPECT_EQ(store->note(note.id)->title, std::nullopt);

  // This title differs from the headline "Gift ideas for Sam", so it is now stored as a real
  // title.
  merger.answer(MergedEntry{"Gifts for Sam", "- a book\n- a scarf\n- gloves"});
  reply("gloves", ref);
  EXPECT_EQ(store->note(note.id)->title, "Gifts for Sam");
}

TEST_F(EngineFollowUpTest, TheQuotedFollowUpIsCutAtEightyCharacters) {
  putTodo("item-1", "Plan");
  // One "!", 78 letters and one "." make exactly 80 characters, which is not cut. The punctuation
  // at both ends is dropped from the quote, leaving the 78 letters.
  const std::string eighty = "!" + std::string(78, 'a') + ".";
  // One character over the limit: 80 letters are kept and "…" marks the cut, followed by the full
  // stop of the sentence.
  const std::string longer = std::string(81, 'b');
  EXPECT_EQ(reply(eighty, "item-1").text,
            "➕ Added to “Plan”: " + std::string(78, 'a') + ". Reply undo to take it back out.");
  EXPECT_EQ(reply(longer, "item-1").text,
            "➕ Added to “Plan”: " + std::string(80, 'b') + "…. Reply undo to take it back out.");
}

TEST_F(EngineFollowUpTest, AMergeWithoutAMessageRecordsNoMergeButAnUndoRow) {
  putTodo("item-1", "Plan");
  // No guid is passed, so there is no message to tie to the item. The undo row does not depend on
  // one.
  EXPECT_TRUE(reply("extra spokes", "item-1").merged);
  EXPECT_EQ(undoRows().size(), 1u);
}

TEST_F(EngineFollowUpTest, UndoTakesTheFollowUpOutIntoANoteOfItsOwn) {
  putTodo("item-1", "Fix the bike", "Flat tyre");
  store->setTags({"home"}, "item-1");
  reply("the chain too #work", "item-1", "guid-1");

  EXPECT_EQ(engine->undo(),
            textReply("↩️ Took that out of “Fix the bike” and saved it as its own note."));
  EXPECT_EQ(items.item("item-1")->notes, "Flat tyre");
  // The tag that came with the follow-up leaves the item again, while the one it had before the
  // merge stays.
  EXPECT_EQ(store->tags("item-1"), std::vector<std::string>{"home"});
  const auto notes = store->notes(std::nullopt, 5);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].text, "the chain too");
  // The message is known as saved, now as that note.
  EXPECT_EQ(handle("the chain too #work", "guid-1", "item-1"),
            (EngineReply{"Already saved.", "note:" + std::to_string(notes[0].id), true, false}));
}

TEST_F(EngineFollowUpTest, TakingAMergeBackKeepsLaterChangesOfTheItem) {
  putTodo("item-1", "Fix the bike", "Flat tyre");
  merger.answer(MergedEntry{"Fix the bike chain", "Flat tyre\nrusty chain"});
  reply("rusty chain", "item-1");
  // The new date and the priority are written straight to the item store. They leave no undo row,
  // so the undo below still finds the merge as the newest change.
  items.reschedule("item-1", ResolvedDate{testing::nyTime(2026, 3, 14), std::nullopt, false, ""});
  PavItem later = *items.item("item-1");
  later.priority = Priority::high;
  items.put(later);

  engine->undo();
  const PavItem back = *items.item("item-1");
  // Title and notes return to their values from before the merge because the merge changed them.
  // The due date and priority were set afterwards and must survive.
  EXPECT_EQ(back.title, "Fix the bike");
  EXPECT_EQ(back.notes, "Flat tyre");
  EXPECT_EQ(back.due, testing::nyTime(2026, 3, 14));
  EXPECT_EQ(back.priority, Priority::high);
}

TEST_F(EngineFollowUpTest, TakingANoteMergeBackRestoresItsTextAndTitle) {
  const InboxNote note = addNote("Gift ideas", "Sam");
  const std::string ref = "note:" + std::to_string(note.id);
  reply("a scarf", ref);
  EXPECT_EQ(engine->removeMerge(EngineRef::note(note.id)),
            textReply("↩️ Took that out of “Sam” and saved it as its own note."));
  EXPECT_EQ(store->note(note.id)->text, "Gift ideas");
  EXPECT_EQ(store->note(note.id)->title, "Sam");
  // Taking the merge back uses up its row and writes no new one for the note it creates, so a
  // further undo would find nothing here.
  EXPECT_TRUE(undoRows().empty());
  EXPECT_EQ(changes, 2);
}

TEST_F(EngineFollowUpTest, ADislikeFindsTheNewestMergeIntoItsEntryOnce) {
  putTodo("item-1", "Fix the bike");
  putTodo("item-2", "Plan");
  reply("the chain", "item-1");
  reply("the budget", "item-2");
  // The merge into item-2 is newer, so this shows that the row is looked up by entry and not
  // simply taken from the top of the log.
  EXPECT_EQ(engine->removeMerge(EngineRef::item("item-1")).text,
            "↩️ Took that out of “Fix the bike” and saved it as its own note.");
  EXPECT_EQ(undoRows().size(), 1u);
  // The only row for this item is used up. The remaining one belongs to item-2 and must not be
  // taken in its place.
  EXPECT_EQ(engine->removeMerge(EngineRef::item("item-1")),
            textReply("👎 That one was already changed, so I left it alone."));
}

// A dislike on a merge's reply takes back that merge while its entry is as
// the merge left it: not after a second merge into it, nor after a change
// made elsewhere, until those are taken back.
TEST_F(EngineFollowUpTest, ADislikeTakesBackAMergeWhileItsEntryIsAsTheMergeLeftIt) {
  const std::string leftAlone = "👎 That one was already changed, so I left it alone.";
  const std::string tookOut =
      "↩️ Took that out of “Fix the bike” and saved it as its own note.";
  putTodo("item-1", "Fix the bike");
  const EngineReply first = reply("the chain", "item-1");
  const EngineReply second = reply("the brakes", "item-1");
  ASSERT_TRUE(first.change && second.change);
  // The second merge has changed the notes since, so restoring the state before the first one
  // would also wipe out "the brakes".
  EXPECT_EQ(engine->tapback(TapbackAction::undoMerge, "item-1", first.change).text, leftAlone);
  EXPECT_EQ(engine->tapback(TapbackAction::undoMerge, "item-1", second.change).text, tookOut);

  const std::string asMerged = items.at("item-1").title;
  // The title is edited in place in the fake store, standing for a change made outside the engine.
  items.at("item-1").title = "Fix the red bike";
  EXPECT_EQ(engine->tapback(TapbackAction::undoMerge, "item-1", first.change).text, leftAlone);
  items.at("item-1").title = asMerged;
  // The second merge is gone and the title is back, so the item again matches what the first merge
  // left, and its row becomes usable. The earlier refusals did not use it up.
  EXPECT_EQ(engine->tapback(TapbackAction::undoMerge, "item-1", first.change).text, tookOut);
  EXPECT_EQ(items.at("item-1").notes, std::nullopt);
}

TEST_F(EngineFollowUpTest, AFailedTakeBackKeepsItsRow) {
  putTodo("item-1", "Fix the bike");
  reply("the chain", "item-1");
  // The item disappears from the store without the engine knowing, so the take-back has nothing to
  // restore.
  items.remove("item-1");
  EXPECT_THROW(engine->removeMerge(EngineRef::item("item-1")), ItemStoreError);
  EXPECT_EQ(undoRows().size(), 1u);
}

TEST(EngineNoteHeadline, IsTheFirstNonEmptyLineCutToFortyCharacters) {
  struct Case {
    std::string text;
    std::string headline;
  };
  // Line ends are \n, \r, U+2028 and U+2029, and spaces around the line are kept. The last case
  // counts what a reader sees as one character: the thumb and its skin tone are two code points,
  // yet after 39 letters they fit as the fortieth character and must not be split.
  const std::vector<Case> cases = {
      {"\n\nGift ideas\nmore", "Gift ideas"},
      {"", ""},
      {"\n\r\n\u2028", ""},
      {std::string(50, 'x'), std::string(40, 'x')},
      {"  spaced  \rnext", "  spaced  "},
      {"one\u2029two", "one"},
      {std::string(39, 'a') + "👍🏽 tail", std::string(39, 'a') + "👍🏽"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Engine::noteHeadline(c.text), c.headline) << c.text;
}

}  // namespace
}  // namespace pavisk
