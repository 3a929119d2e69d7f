/*
 * Checks the undo log from both ends: what a change writes into it and what an undo then reverses,
 * answers and removes. Most tests put an item, note or bookmark in place, log an action holding
 * its earlier state, change the entry and call undo, which takes the channel's newest row first.
 * Rows are kept per channel in the store, so a second engine on the same store sees them too.
 * Order matters in each test: the earlier state has to be captured before the change, and the row
 * pushed last is the first one reversed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "core/engine/engine.hpp"
#include "support/core_log.hpp"
#include "support/engine_fixture.hpp"
#include "support/failures.hpp"
#include "support/refusals.hpp"
#include "support/reply_texts.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::EngineTest;
using testing::failureText;
using testing::kCannotUndo;
using testing::nyTime;

// Whether the call throws UndoNotRecorded.
template <typename F>
bool notRecorded(F&& call) {
  // Looks at the type of the exception only; where the wording matters, a test uses failureText
  // instead.
  return testing::thrown<UndoNotRecorded>(std::forward<F>(call)).has_value();
}

class EngineUndoTest : public EngineTest {
 protected:
  // Writes the row straight into the store instead of through the engine's pushUndo, so a test can
  // log any action on either channel, including one that names an entry that does not exist. The
  // case name is stored beside the encoded record as the row's kind.
  std::int64_t push(const UndoAction& action,
                    ConversationChannel channel = ConversationChannel::phone) {
    return store->pushUndo(std::string(caseName(action)), encodeUndoAction(action), clock.now(),
                           channel);
  }
  // A bookmark saved without a title is answered for by its host, which is why the title is
  // optional here.
  std::int64_t addBookmark(const std::string& link, const std::optional<std::string>& title) {
    return store
        ->saveBookmark(testing::url(link), title, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt, {}, std::nullopt, clock.now())
        .id;
  }
  // The item is stored a second time because putItem has already put it without its times. The
  // returned copy serves as the earlier state to log.
  PavItem putEvent(const std::string& id, Date start, Date end, bool allDay) {
    PavItem event = putItem(id, ItemKind::event, "Dentist");
    event.start = start;
    event.end = end;
    event.allDay = allDay;
    items.put(event);
    return event;
  }
};

TEST_F(EngineUndoTest, PushWritesTheRecordForTheEnginesChannel) {
  const std::int64_t id = engine->pushUndo(undo::Create{EngineRef::bookmark(42)});
  EXPECT_EQ(store->undoEntries(ConversationChannel::phone, 5),
            (std::vector<std::pair<std::int64_t, std::string>>{
                {id, R"({"create":{"_0":{"bookmark":{"_0":42}}}})"}}));
  EXPECT_TRUE(store->undoEntries(ConversationChannel::app, 5).empty());
  // Popping the row gives its kind first, the same word that keys the record.
  EXPECT_EQ(store->popUndo(id, ConversationChannel::phone)->first, "create");
}

// A change whose row cannot be written takes its place in the channel's
// history all the same: one undo answers that it cannot be undone, the next
// reverses the change before it. The marker is a row when the log takes one
// (a record the encoder refuses), else it is kept in memory.
TEST_F(EngineUndoTest, AChangeWithoutItsRowIsNeverReachedPast) {
  struct Case {
    std::string name;
    bool logRefusesRows;
  };
  for (const Case& c :
       {Case{"the record cannot be encoded", false}, Case{"the log takes no row", true}}) {
    SCOPED_TRACE(c.name);
    // Each pass has to leave nothing behind for the next: its last undo removes item-1, and
    // item-2, which no undo touches, is removed by hand at the end.
    putItem("item-1", ItemKind::todo, "First");
    engine->pushUndo(undo::Create{EngineRef::item("item-1")});
    PavItem second = putItem("item-2", ItemKind::todo, "Second");
    std::optional<std::string> refusal;
    if (c.logRefusesRows) {
      // From here the undo log takes no row, until the returned text is handed to allowInserts.
      refusal = testing::refuseInserts(*store, "undo_log", "1", "disk I/O error");
    } else {
      // A due date that is not a number cannot be encoded, while the log itself still takes rows,
      // so the marker can be written as one.
      second.due = Date::fromSecondsSince1970(std::numeric_limits<double>::quiet_NaN());
    }
    ScopedLogCapture log;
    // A search from position 0 that finds the text at 0 is a test of how the message begins; what
    // follows the cause is left open.
    EXPECT_EQ(
        failureText([&] { engine->pushUndo(undo::Update{second}); })
            .rfind(c.logRefusesRows ? "disk I/O error"
                                    : "The undo record holds a date that is not a finite number.",
                   0),
        0u);
    // The second failed push in this pass, so that two places in the history have to be kept and
    // not just one.
    EXPECT_TRUE(notRecorded([&] { engine->pushUndo(undo::Update{second}); }));
    EXPECT_NE(log.lines()[0].find("push undo failed: "), std::string::npos) << log.lines()[0];
    // With a refusing log only the row of item-1 is there. With an unencodable record there are
    // three: that row and one marker for each of the two failed pushes.
    EXPECT_EQ(undoRows().size(), c.logRefusesRows ? 1u : 3u);
    if (refusal)
      testing::allowInserts(*store, *refusal);

    // Two lost changes, two answers that say so. Only then does the third undo reach the creation
    // of item-1; if a marker were missing, it would be removed one step too early, for a change
    // the user did not mean.
    EXPECT_EQ(engine->undo(), textReply(kCannotUndo));
    EXPECT_EQ(engine->undo(), textReply(kCannotUndo));
    EXPECT_EQ(engine->undo(), textReply("↩️ Removed First."));
    EXPECT_EQ(engine->undo(), textReply("Nothing to undo."));
    items.remove("item-2");
  }
}

// The memory of a change without a row goes into the log once the log takes
// rows again, below the newer changes, and so outlives the engine.
TEST_F(EngineUndoTest, AChangeWithoutItsRowIsRememberedAcrossARestart) {
  putItem("item-1", ItemKind::todo, "First");
  putItem("item-2", ItemKind::todo, "Second");
  putItem("item-3", ItemKind::todo, "Third");
  engine->pushUndo(undo::Create{EngineRef::item("item-1")});
  const std::string refusal = testing::refuseInserts(*store, "undo_log");
  // The log refuses this one, so for now the change to item-2 is known only to this engine.
  EXPECT_TRUE(notRecorded([&] { engine->pushUndo(undo::Create{EngineRef::item("item-2")}); }));
  testing::allowInserts(*store, refusal);
  // The first push the log takes again. The remembered change has to be written before this row,
  // or the order of the two would be swapped on the way back.
  engine->pushUndo(undo::Create{EngineRef::item("item-3")});

  // A new engine on the same store has none of the first one's memory, so the answer about the
  // lost change below can only come from a row.
  auto restarted = makeEngine(ConversationChannel::phone);
  EXPECT_EQ(restarted->undo(), textReply("↩️ Removed Third."));
  EXPECT_EQ(restarted->undo(), textReply(kCannotUndo));
  EXPECT_EQ(restarted->undo(), textReply("↩️ Removed First."));
  EXPECT_EQ(restarted->undo(), textReply("Nothing to undo."));

  // A change of one channel without a row leaves the other's undo alone.
  auto app = makeEngine(ConversationChannel::app);
  // Item-2 is still there, since its lost change was never reversed. This gives the phone channel
  // a good row while the app channel gets a failed one.
  push(undo::Create{EngineRef::item("item-2")});
  const std::string again = testing::refuseInserts(*store, "undo_log");
  EXPECT_TRUE(notRecorded([&] { app->pushUndo(undo::Create{EngineRef::item("item-2")}); }));
  testing::allowInserts(*store, again);
  // The phone's undo goes to its own row and does not meet the app's lost change, which the app's
  // next undo answers for.
  EXPECT_EQ(engine->undo(), textReply("↩️ Removed Second."));
  EXPECT_EQ(app->undo(), textReply(kCannotUndo));
  EXPECT_EQ(app->undo(), textReply("Nothing to undo."));
}

TEST_F(EngineUndoTest, NothingToUndoOnAChannelWithoutRows) {
  push(undo::Create{EngineRef::note(1)}, ConversationChannel::app);
  EXPECT_EQ(engine->undo(), textReply("Nothing to undo."));
  // An undo that finds no row reports no change, and the app's row is still there afterwards.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(undoRows(ConversationChannel::app).size(), 1u);
}

TEST_F(EngineUndoTest, AnUnreadableRowIsDroppedAndTheNextOlderChangeReversed) {
  putItem("item-1", ItemKind::todo, "Buy milk");
  push(undo::Create{EngineRef::item("item-1")});
  // The kind is right but the record is not: its key is "Create", where the engine writes
  // "create", and a bare number stands where a reference belongs.
  store->pushUndo("create", R"({"Create":{"_0":1}})", clock.now(), ConversationChannel::phone);

  // A single undo drops the unreadable row and goes on to the one below it, so the user gets a
  // reversal, the log ends up empty and one change is counted.
  EXPECT_EQ(engine->undo(), textReply("↩️ Removed Buy milk."));
  EXPECT_FALSE(items.item("item-1"));
  EXPECT_TRUE(undoRows().empty());
  EXPECT_EQ(changes, 1);
}

TEST_F(EngineUndoTest, AGoneItemIsPassedOverForTheNextOlderChange) {
  PavItem tea = putItem("item-1", ItemKind::todo, "Buy tea");
  push(undo::Update{tea});
  items.rename("item-1", "Buy green tea");
  // Pushed last, so undo meets it first. Nothing has this id, so there is nothing to reverse or
  // answer for, and the same call goes on to the rename.
  push(undo::Create{EngineRef::item("deleted-in-the-calendar")});

  EXPECT_EQ(engine->undo(), textReply("↩️ Buy tea is back as it was."));
  EXPECT_EQ(items.item("item-1")->title, "Buy tea");
  EXPECT_EQ(engine->undo(), textReply("Nothing to undo."));
}

// A note or link deleted since its capture is still a row: undoing the
// capture answers for it and leaves it deleted, instead of reaching past it
// to an older change.
TEST_F(EngineUndoTest, UndoingTheCreationOfANoteOrLinkDeletedSinceAnswersForIt) {
  PavItem tea = putItem("item-1", ItemKind::todo, "Buy tea");
  push(undo::Update{tea});
  // The rename is the older change that must stay in place while the two newer rows, for entries
  // already deleted, are answered.
  items.rename("item-1", "Buy green tea");
  const InboxNote note = store->addNote("idea", std::nullopt, std::nullopt, clock.now());
  push(undo::Create{EngineRef::note(note.id)});
  const auto bookmark = addBookmark("https://example.com/a", "A page");
  push(undo::Create{EngineRef::bookmark(bookmark)});
  store->deleteNote(note.id, clock.now());
  store->deleteBookmark(bookmark, clock.now());

  // The title can still be read from the deleted bookmark. Each of these two undos uses up one
  // row, and only the third one reaches the tea.
  EXPECT_EQ(engine->undo(), textReply("↩️ Removed A page."));
  EXPECT_FALSE(store->liveBookmark(bookmark));
  EXPECT_EQ(engine->undo(), textReply("↩️ Removed the note."));
  EXPECT_FALSE(store->note(note.id));
  EXPECT_EQ(engine->undo(), textReply("↩️ Buy tea is back as it was."));
  EXPECT_EQ(engine->undo(), textReply("Nothing to undo."));
}

TEST_F(EngineUndoTest, UndoingCreationsRemovesTheEntries) {
  putItem("item-1", ItemKind::todo, "Buy milk");
  const InboxNote note = store->addNote("idea", std::nullopt, std::nullopt, clock.now());
  const auto titled = addBookmark("https://example.com/a", "A page");
  const auto untitled = addBookmark("https://example.com/b", std::nullopt);
  push(undo::Create{EngineRef::item("item-1")});
  push(undo::Create{EngineRef::note(note.id)});
  push(undo::Create{EngineRef::bookmark(titled)});
  push(undo::Create{EngineRef::bookmark(untitled)});

  // Saved without a title, so the answer names the host of its link.
  EXPECT_EQ(engine->undo(), textReply("↩️ Removed example.com."));
  EXPECT_EQ(engine->undo(), textReply("↩️ Removed A page."));
  EXPECT_FALSE(store->liveBookmark(titled));
  EXPECT_EQ(engine->undo(), textReply("↩️ Removed the note."));
  EXPECT_FALSE(store->note(note.id));
  EXPECT_EQ(engine->undo(), textReply("↩️ Removed Buy milk."));
  EXPECT_FALSE(items.item("item-1"));
  EXPECT_EQ(engine->undo(), textReply("Nothing to undo."));
  // Four reversals, four changes; the last undo found nothing and adds none.
  EXPECT_EQ(changes, 4);
}

// A link texted again merges into the bookmark saved first and makes no new
// one: its undo writes that bookmark back as it was (title, tags) and leaves
// it saved; the next undo takes back the first save.
TEST_F(EngineUndoTest, UndoingALinkTextedAgainKeepsTheLinkSavedFirst) {
  const std::string link = "https://b.example/two";
  LinkInfo page;
  page.title = "Two";
  links.answer(link, page);
  EXPECT_EQ(say(link + " #read"), "\U0001F516 Saved: Two #read.");
  const std::vector<Bookmark> first = store->bookmarks(std::nullopt, std::nullopt, 5);
  ASSERT_EQ(first.size(), 1u);

  // The page now answers with another title, so the second save changes both the title and the
  // tags of the stored bookmark, and the undo has two fields to put back.
  page.title = "Two, revised";
  links.answer(link, page);
  clock.advance(60);
  // The new tag joins the old one instead of replacing it.
  EXPECT_EQ(say(link + " #later"), "\U0001F516 Saved: Two, revised #later #read.");
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Two is back as it was.");
  // Compares the whole bookmark with the copy taken before the second save, so a field left
  // changed would show here, as would a second bookmark.
  EXPECT_EQ(store->bookmarks(std::nullopt, std::nullopt, 5), first);
  // Two saves and one undo.
  EXPECT_EQ(changes, 3);

  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Removed Two.");
  EXPECT_TRUE(store->bookmarks(std::nullopt, std::nullopt, 5).empty());
  EXPECT_EQ(say("undo"), "Nothing to undo.");
}

TEST_F(EngineUndoTest, UndoingATickPutsBackCompletionAndTitleChangedSince) {
  // Captured before the tick and the rename. The rename logs no row of its own, yet it is taken
  // back as well, because the undo writes the recorded title and not just the tick.
  PavItem before = putItem("item-1", ItemKind::todo, "Buy milk");
  push(undo::Update{before});
  items.setCompleted("item-1", true);
  items.rename("item-1", "Buy oat milk");

  EXPECT_EQ(engine->undo(), textReply("↩️ Buy milk is back as it was."));
  EXPECT_FALSE(items.item("item-1")->completed);
  EXPECT_EQ(items.item("item-1")->title, "Buy milk");
}

TEST_F(EngineUndoTest, UndoingAMoveOfAnUndatedItemLeavesTheNewDate) {
  PavItem before = putItem("item-1", ItemKind::todo, "Buy milk");
  push(undo::Update{before});
  items.reschedule("item-1", ResolvedDate{nyTime(2026, 3, 13), std::nullopt, false, ""});

  EXPECT_EQ(engine->undo(), textReply("↩️ Buy milk is back as it was."));
  // The record has no due date to put back, and the undo does not clear the one set since: 13
  // March stays, although the answer says the item is as it was.
  EXPECT_EQ(items.item("item-1")->due, nyTime(2026, 3, 13));
}

TEST_F(EngineUndoTest, UndoingAMoveOfAReminderPutsBackItsDueDateAndTimeFlag) {
  PavItem before = putItem("item-1", ItemKind::reminder, "Call Sam");
  before.due = nyTime(2026, 3, 10, 15, 0);
  before.dueHasTime = true;
  items.put(before);
  push(undo::Update{before});
  // The move names a day without a time, so it changes both the due date and the time flag; the
  // undo has to restore the two together, or 15:00 would be read as a plain day.
  items.reschedule("item-1", ResolvedDate{nyTime(2026, 3, 13), std::nullopt, false, ""});

  engine->undo();
  EXPECT_EQ(items.item("item-1")->due, nyTime(2026, 3, 10, 15, 0));
  EXPECT_TRUE(items.item("item-1")->dueHasTime);
}

TEST_F(EngineUndoTest, UndoingAMoveOfAnEventPutsBackItsStartEndAndAllDayFlagExactly) {
  struct Case {
    std::string name;
    Date start, end;
    bool allDay;
    ResolvedDate movedTo;
  };
  // Each case breaks a different shortcut. The first changes the day. The second shrinks 90
  // minutes to 20, so moving only the start back would end the event at 14:20 and not 15:30. The
  // third turns an all-day event into a timed one, so the flag has to come back with both dates.
  const std::vector<Case> cases = {
      {"timed event moved to another day",
       nyTime(2026, 3, 10, 14, 0),
       nyTime(2026, 3, 10, 15, 30),
       false,
       {nyTime(2026, 3, 13), std::nullopt, false, ""}},
      {"timed event given another range",
       nyTime(2026, 3, 10, 14, 0),
       nyTime(2026, 3, 10, 15, 30),
       false,
       {nyTime(2026, 3, 11, 9, 0), nyTime(2026, 3, 11, 9, 20), true, ""}},
      {"all-day event given a time",
       nyTime(2026, 3, 10),
       nyTime(2026, 3, 12),
       true,
       {nyTime(2026, 3, 11, 9, 0), std::nullopt, true, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass stores the event under the same id again, and its undo uses up the row it pushed,
    // so the cases do not affect each other.
    const PavItem before = putEvent("event-1", c.start, c.end, c.allDay);
    push(undo::Update{before});
    items.reschedule("event-1", c.movedTo);

    EXPECT_EQ(engine->undo(), textReply("↩️ Dentist is back as it was."));
    const PavItem after = *items.item("event-1");
    EXPECT_EQ(after.start, c.start);
    EXPECT_EQ(after.end, c.end);
    EXPECT_EQ(after.allDay, c.allDay);
  }
}

TEST_F(EngineUndoTest, UndoingADashboardEditWritesTheItemAndItsTagsBack) {
  PavItem before = putItem("item-1", ItemKind::todo, "Buy paper");
  PavItem after = before;
  after.title = "Buy paper and toner";
  after.priority = Priority::high;
  items.put(after);
  // Tags are kept in the store under the item's id and not in the item, so the action carries the
  // old ones separately; putting the item back would not bring them back.
  store->setTags({"office", "urgent"}, "item-1");
  push(undo::DashboardUpdate{before, after, {"office"}});

  // The answer names the item by its old title, the one it has again after the undo.
  EXPECT_EQ(engine->undo(), textReply("↩️ Buy paper is back as it was."));
  EXPECT_EQ(items.item("item-1")->title, "Buy paper");
  EXPECT_EQ(items.item("item-1")->priority, Priority::none);
  EXPECT_EQ(store->tags("item-1"), std::vector<std::string>{"office"});
}

TEST_F(EngineUndoTest, UndoingABookmarkEditRestoresItsFields) {
  const auto id = addBookmark("https://example.com/bread", "Sourdough basics");
  // Copied before the edit, since the record has to hold the fields the edit overwrites.
  const Bookmark before = *store->bookmark(id);
  store->editBookmark(id, testing::url("https://example.com/bread"), "Bread", "", {"baking"});
  push(undo::UpdateBookmark{before});

  EXPECT_EQ(engine->undo(), textReply("↩️ Sourdough basics is back as it was."));
  EXPECT_EQ(store->bookmark(id)->title, "Sourdough basics");
}

TEST_F(EngineUndoTest, UndoingADeleteBringsTheEntryBack) {
  PavItem milk = putItem("item-1", ItemKind::todo, "Buy milk");
  store->setTags({"home"}, "item-1");
  // No push is needed here: deleting an entry logs its own undo row, with the tags it had.
  engine->deleteEntry(EngineRef::item("item-1"), true);
  EXPECT_FALSE(items.item("item-1"));

  EXPECT_EQ(engine->undo(), textReply("↩️ Restored Buy milk."));
  // A restored item is a new one with a new id, so the test has to find it through the index
  // instead of asking for item-1.
  const auto rows = store->indexRows({IndexRow::State::open});
  ASSERT_EQ(rows.size(), 1u);
  const std::string newID = rows[0].itemID;
  EXPECT_NE(newID, "item-1");
  EXPECT_TRUE(rows[0].isFromApp());
  EXPECT_EQ(items.item(newID)->title, "Buy milk");
  // The tags were stored under the old id and have to be written again under the new one.
  EXPECT_EQ(store->tags(newID), std::vector<std::string>{"home"});
}

// A reversal that fails says why and leaves its row where it was, so that
// the next undo (or the same Undo button) tries it again; nothing older is
// reversed in its place and nothing reports a restore that did not happen.
TEST_F(EngineUndoTest, AReversalThatFailsKeepsItsRowForAnotherTry) {
  putItem("item-1", ItemKind::todo, "Buy milk");
  putItem("item-2", ItemKind::todo, "Call mum");
  push(undo::Create{EngineRef::item("item-2")});
  engine->deleteEntry(EngineRef::item("item-1"), true);
  const auto rows = store->undoEntries(ConversationChannel::phone, 5);
  // The creation of item-2 and, above it, the deletion of item-1; rows[0] is the newest.
  ASSERT_EQ(rows.size(), 2u);

  // Every way in is tried while writes fail: the text command turns the failure into a warning
  // reply, the dashboard's call throws it with the same text.
  items.failWrites = "The calendar \"Home\" is read-only.";
  EXPECT_EQ(say("undo"), "\u26A0\uFE0F The calendar \"Home\" is read-only.");
  EXPECT_EQ(failureText([&] { engine->undoDashboard(rows[0].first); }),
            "The calendar \"Home\" is read-only.");
  // Compares ids and records, so a row that was popped and pushed again under another id would not
  // pass. The dashboard's button holds the id and needs it to stay.
  EXPECT_EQ(store->undoEntries(ConversationChannel::phone, 5), rows);
  // Only Call mum is open: the milk was not restored, and the older creation was not reversed in
  // its place.
  EXPECT_EQ(items.incompleteReminders(std::nullopt).size(), 1u);

  items.failWrites.reset();
  // The same row id as in the failed try; this time it works and uses the row up, so the next undo
  // reaches the creation below it.
  EXPECT_EQ(engine->undoDashboard(rows[0].first), textReply("↩️ Restored Buy milk."));
  EXPECT_EQ(engine->undo(), textReply("↩️ Removed Call mum."));
  EXPECT_EQ(engine->undo(), textReply("Nothing to undo."));
}

TEST_F(EngineUndoTest, UndoingBookmarkAndNoteDeletesAnswersWithTheirTitles) {
  const auto page = addBookmark("https://example.com/a", std::nullopt);
  const InboxNote note = store->addNote("idea", std::nullopt, std::nullopt, clock.now());
  engine->deleteEntry(EngineRef::bookmark(page), true);
  engine->deleteEntry(EngineRef::note(note.id), true);
  // No bookmark has this id, so there is no title or host to name and the answer falls back to
  // "the link".
  push(undo::Delete{EngineSnapshot::bookmark(999)});

  EXPECT_EQ(engine->undo(), textReply("↩️ Restored the link."));
  EXPECT_EQ(engine->undo(), textReply("↩️ Restored the note."));
  EXPECT_TRUE(store->note(note.id));
  EXPECT_EQ(engine->undo(), textReply("↩️ Restored example.com."));
  EXPECT_TRUE(store->liveBookmark(page));
}

TEST_F(EngineUndoTest, UndoingAReplaceRemovesTheNewEntryAndRestoresTheOld) {
  // The replacement is laid out by hand: the old item is captured and removed, then the new one is
  // put in its place.
  const PavItem old = putItem("item-1", ItemKind::todo, "Buy milk");
  items.remove("item-1");
  putItem("item-2", ItemKind::todo, "Buy oat milk");
  push(undo::Replace{EngineSnapshot::ofItem(old), EngineRef::item("item-2")});

  EXPECT_EQ(engine->undo(), textReply("↩️ Restored Buy milk."));
  EXPECT_FALSE(items.item("item-2"));
  // One open item, so the old one came back and the new one did not stay beside it.
  EXPECT_EQ(items.incompleteReminders(std::nullopt).size(), 1u);
}

TEST_F(EngineUndoTest, UndoingAReplaceWhoseNewEntryIsGoneStillRestoresTheOld) {
  const PavItem old = putItem("item-1", ItemKind::todo, "Buy milk");
  items.remove("item-1");
  // A creation whose item is gone is passed over, but a replacement still has the old entry to
  // bring back, so the missing new one must not stop it.
  push(undo::Replace{EngineSnapshot::ofItem(old), EngineRef::item("deleted-elsewhere")});

  EXPECT_EQ(engine->undo(), textReply("↩️ Restored Buy milk."));
  const auto open = items.incompleteReminders(std::nullopt);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].title, "Buy milk");
}

TEST_F(EngineUndoTest, RepeatedUndoWalksBackNewestFirst) {
  putItem("item-1", ItemKind::todo, "First");
  putItem("item-2", ItemKind::todo, "Second");
  push(undo::Create{EngineRef::item("item-1")});
  push(undo::Create{EngineRef::item("item-2")});
  EXPECT_EQ(engine->undo().text, "↩️ Removed Second.");
  EXPECT_EQ(engine->undo().text, "↩️ Removed First.");
  // An undo leaves no row of its own; if it did, the second call would bring Second back instead
  // of going on to First.
  EXPECT_EQ(engine->undo().text, "Nothing to undo.");
}

TEST_F(EngineUndoTest, DeletingAMissingItemChangesNothing) {
  EXPECT_EQ(failureText([&] { engine->deleteEntry(EngineRef::item("gone"), true); }),
            "That item no longer exists.");
  // The delete fails before anything is logged, so a later undo does not meet a row for a deletion
  // that never happened.
  EXPECT_TRUE(undoRows().empty());
}

TEST_F(EngineUndoTest, TitlesAndSnapshotsOfEachKind) {
  putItem("item-1", ItemKind::todo, "Buy milk");
  const auto page = addBookmark("https://example.com/a", "A page");
  EXPECT_EQ(engine->titleOf(EngineRef::item("item-1")), "Buy milk");
  EXPECT_EQ(engine->titleOf(EngineRef::bookmark(page)), "A page");
  // A note is named without being looked up, so even an id that no note has gives an answer, where
  // a bookmark or an item that is missing fails.
  EXPECT_EQ(engine->titleOf(EngineRef::note(12345)), "the note");
  EXPECT_EQ(failureText([&] { engine->titleOf(EngineRef::bookmark(999)); }),
            "That item no longer exists.");
  EXPECT_EQ(failureText([&] { engine->titleOf(EngineRef::item("gone")); }),
            "That item no longer exists.");

  // Notes and bookmarks are captured by id alone, which is enough because deleting them keeps the
  // row; an id without an entry is therefore accepted. An item is captured with its contents,
  // since it has to be created again.
  EXPECT_EQ(engine->snapshot(EngineRef::note(5)), EngineSnapshot::note(5));
  EXPECT_EQ(engine->snapshot(EngineRef::bookmark(999)), EngineSnapshot::bookmark(999));
  EXPECT_EQ(engine->snapshot(EngineRef::item("item-1")).item.title, "Buy milk");
}

}  // namespace
}  // namespace pavisk
