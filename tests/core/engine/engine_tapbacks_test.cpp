#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/core_log.hpp"
#include "support/earlier_fingerprints.hpp"
#include "support/engine_fixture.hpp"
#include "support/refusals.hpp"

namespace pavisk::testing {
namespace {

constexpr const char* kGone = "That one is already gone.";
constexpr const char* kChanged = "\U0001F44E That one was already changed, so I left it alone.";

class EngineTapbacksTest : public EngineTest {
 protected:
  // An entry saved as a capture: in its store, with the channel's create row.
  std::string captured(const EngineRef& ref) {
    engine->pushUndo(undo::Create{ref});
    return ref.encode();
  }
  std::string capturedItem(const std::string& id, ItemKind kind, const std::string& title) {
    putItem(id, kind, title);
    return captured(EngineRef::item(id));
  }
  std::string capturedNote(const std::string& text) {
    return captured(
        EngineRef::note(store->addNote(text, std::nullopt, std::nullopt, clock.now()).id));
  }
  std::string capturedLink(const std::string& url, const std::string& title) {
    const Bookmark saved =
        store->saveBookmark(*Url::parse(url), title, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, {}, std::nullopt, clock.now());
    return captured(EngineRef::bookmark(saved.id));
  }
};

TEST_F(EngineTapbacksTest, TapbackTexts) {
  struct Case {
    const char* name;
    std::function<std::string()> target;  // sets up the entry, returns its reference text
    TapbackAction action;
    EngineReply reply;
  };
  const std::vector<Case> cases = {
      {"dislike on a capture", [&] { return capturedItem("r1", ItemKind::reminder, "Call mom"); },
       TapbackAction::undoCapture,
       textReply("\u21A9\uFE0F Removed Call mom. Send undo to bring it back.")},
      {"dislike on a note", [&] { return capturedNote("Pasta recipe"); },
       TapbackAction::undoCapture,
       textReply("\u21A9\uFE0F Removed the note. Send undo to bring it back.")},
      {"dislike on a link", [&] { return capturedLink("https://example.com/a", ""); },
       TapbackAction::undoCapture,
       textReply("\u21A9\uFE0F Removed example.com. Send undo to bring it back.")},
      {"dislike without a capture row",
       [&] {
         putItem("r2", ItemKind::reminder, "No row");
         return std::string("r2");
       },
       TapbackAction::undoCapture, textReply(kChanged)},
      {"dislike on an item deleted elsewhere",
       [&] {
         const std::string ref = capturedItem("r3", ItemKind::todo, "Gone");
         items.remove("r3");
         return ref;
       },
       TapbackAction::undoCapture, textReply(kGone)},
      {"dislike on a note deleted since",
       [&] {
         const std::string ref = capturedNote("Deleted");
         store->deleteNote(EngineRef::decode(ref).row, clock.now());
         return ref;
       },
       TapbackAction::undoCapture, textReply(kGone)},
      {"dislike on a merge reply without a merge row",
       [&] { return capturedItem("r6", ItemKind::todo, "Not merged"); }, TapbackAction::undoMerge,
       textReply(kChanged)},
      {"emphasis on a reminder",
       [&] {
         putItem("r4", ItemKind::reminder, "Pay rent");
         return std::string("r4");
       },
       TapbackAction::important,
       EngineReply{"\u203C\uFE0F Pay rent is now high priority.", "r4", false, false}},
      {"emphasis on an event",
       [&] {
         putItem("e1", ItemKind::event, "Lunch");
         return std::string("e1");
       },
       TapbackAction::important,
       textReply("\U0001F4C5 Lunch is an event, and events don't have a priority.")},
      {"emphasis on a high item",
       [&] {
         PavItem item = putItem("r5", ItemKind::todo, "Taxes");
         item.priority = Priority::high;
         items.put(item);
         return std::string("r5");
       },
       TapbackAction::important, textReply("\u203C\uFE0F Taxes is already high priority.")},
      {"emphasis on a link", [&] { return std::string("bookmark:7"); }, TapbackAction::important,
       textReply("\u26A0\uFE0F That only works on reminders and events.")},
      {"emphasis on a missing item", [&] { return std::string("nope"); }, TapbackAction::important,
       textReply(kGone)},
  };
  for (const auto& c : cases) {
    const std::string target = c.target();
    EXPECT_EQ(engine->tapback(c.action, target), c.reply) << c.name;
  }
}

TEST_F(EngineTapbacksTest, ATakenBackCaptureComesBackWithUndoAndCannotBeTakenBackTwice) {
  const std::string ref = capturedItem("r1", ItemKind::todo, "Buy milk");
  engine->tapback(TapbackAction::undoCapture, ref);
  EXPECT_FALSE(items.item("r1"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, ref).text, kChanged);

  EXPECT_EQ(engine->undo().text, "\u21A9\uFE0F Restored Buy milk.");
  EXPECT_EQ(engine->undo().text, "Nothing to undo.");
}

// A link texted again is no longer the first capture's alone: a dislike on
// the reply of either save (both name the link) leaves it saved, also once
// the second save was undone (its change is taken back already). So does a
// dislike naming a link that a kind fix saved again.
TEST_F(EngineTapbacksTest, ALinkTextedAgainIsNotTakenBack) {
  struct TextedAgainCase {
    std::string site;
    std::string then;  // sent after the link was texted again
  };
  const std::vector<TextedAgainCase> cases = {
      {"a.example", ""},
      {"b.example", "undo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site + " " + c.then);
    const std::string link = "https://" + c.site + "/two";
    const EngineReply first = handle(link);
    ASSERT_TRUE(first.itemID);
    clock.advance(60);
    EXPECT_EQ(handle(link + " #again").itemID, first.itemID);
    if (!c.then.empty()) {
      ASSERT_EQ(say(c.then), "\u21A9\uFE0F " + c.site + " is back as it was.");
    }
    const std::vector<Bookmark> before = store->bookmarks(std::nullopt, c.site, 5);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *first.itemID).text, kChanged);
    EXPECT_EQ(store->bookmarks(std::nullopt, c.site, 5), before);
  }
}

// A kind fix that saves a link already saved merges into it: a dislike
// naming the link (the fix's reply and the link's own first reply both do)
// leaves the link and the fix alone; undo takes the fix back.
TEST_F(EngineTapbacksTest, ALinkAKindFixSavedAgainIsNotTakenBack) {
  const std::string link = "https://c.example/page";
  const EngineReply first = handle(link);
  ASSERT_TRUE(first.itemID);
  clock.advance(60);
  ASSERT_EQ(say("t read " + link).rfind("\u2610 Todo: ", 0), 0u);
  const EngineReply fixed = handle("b");
  ASSERT_EQ(fixed.itemID, first.itemID) << fixed.text;
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *fixed.itemID).text, kChanged);
  EXPECT_EQ(store->bookmarks(std::nullopt, std::nullopt, 5).size(), 1u);
  EXPECT_TRUE(items.incompleteReminders(std::nullopt).empty());
  EXPECT_EQ(say("undo").rfind("\u21A9\uFE0F Restored ", 0), 0u);
  EXPECT_EQ(items.incompleteReminders(std::nullopt).size(), 1u);
  EXPECT_EQ(store->bookmarks(std::nullopt, std::nullopt, 5).size(), 1u);
}

// What the entry is like now counts: a change made since outside the undo
// log (another calendar program renaming the item, the note edited on the
// dashboard) leaves the capture alone, until the entry is as it left it.
TEST_F(EngineTapbacksTest, AnEntryChangedElsewhereSinceIsLeftAlone) {
  const EngineReply todo = handle("t buy milk");
  const EngineReply note = handle("note: pasta recipe");
  ASSERT_TRUE(todo.itemID && todo.change && note.itemID && note.change);
  const std::string id = *todo.itemID;
  const std::int64_t row = EngineRef::decode(*note.itemID).row;
  items.at(id).title = "Buy oat milk";
  engine->saveDashboardNote("pasta recipe with basil", std::nullopt, row);

  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, id, todo.change).text, kChanged);
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *note.itemID, note.change).text, kChanged);
  EXPECT_TRUE(items.item(id));
  EXPECT_TRUE(store->note(row));

  items.at(id).title = "Buy milk";
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, id, todo.change).text,
            "\u21A9\uFE0F Removed Buy milk. Send undo to bring it back.");
  EXPECT_FALSE(items.item(id));
}

// A row that an earlier release wrote does not say what its change left:
// it is taken back while no change recorded since names its entry.
TEST_F(EngineTapbacksTest, ARowOfAnEarlierReleaseStandsWhileNothingSinceNamesItsEntry) {
  putItem("r1", ItemKind::todo, "Buy milk");
  putItem("r2", ItemKind::todo, "Water plants");
  for (const char* id : {"r1", "r2"}) {
    store->pushUndo("create", encodeUndoAction(undo::Create{EngineRef::item(id)}), clock.now(),
                    ConversationChannel::phone);
  }
  engine->setCompleted("r2", true);
  // An emphasis is no change of what a message saved.
  engine->tapback(TapbackAction::important, "r1");
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, "r2").text, kChanged);
  EXPECT_TRUE(items.item("r2"));
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, "r1").text,
            "\u21A9\uFE0F Removed Buy milk. Send undo to bring it back.");
}

// The release before kept the whole entry as each change left it (its
// priority, its days as instants of the zone of the moment): such a row
// stands while the entry is so but for its priority and the zone its days
// are read in, and a title fetched since for a link.
TEST_F(EngineTapbacksTest, AChangeTheReleaseBeforeRecordedIsReadPastAPriorityAndAnotherZone) {
  items.keepsDays = true;
  const EngineReply rent = handle("t pay rent fri");
  const EngineReply milk = handle("t buy milk");
  const EngineReply link = handle("https://manual.example/");
  ASSERT_TRUE(rent.change && milk.change && link.change);
  const auto asTheReleaseBefore = [&](const EngineReply& reply, const std::string& state) {
    Json entries = Json::object();
    entries[*reply.itemID] = state;
    store->database().write([&](Connection& c) {
      c.execute("UPDATE undo_changes SET entries = ? WHERE undo_id = ?",
                {jsonText(entries), *reply.change});
    });
  };
  asTheReleaseBefore(rent, earlierReleaseState(items.at(*rent.itemID)));
  asTheReleaseBefore(milk, earlierReleaseState(items.at(*milk.itemID)));
  asTheReleaseBefore(link,
                     earlierReleaseState(*store->bookmark(EngineRef::decode(*link.itemID).row)));

  engine->tapback(TapbackAction::important, *rent.itemID);
  engine->tapback(TapbackAction::important, *milk.itemID);
  const Calendar auckland = *Calendar::inZone("Pacific/Auckland");
  items.readIn(auckland);
  calendar = auckland;
  engine = makeEngine(ConversationChannel::phone, &merger);
  items.at(*milk.itemID).title = "Buy oat milk";
  LinkInfo fetched;
  fetched.title = "Boiler manual";
  store->updatePreview(EngineRef::decode(*link.itemID).row, fetched, clock.now());

  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *rent.itemID, rent.change).text,
            "\u21A9\uFE0F Removed Pay rent. Send undo to bring it back.");
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *milk.itemID, milk.change).text, kChanged);
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *link.itemID, link.change).text,
            "\u21A9\uFE0F Removed Boiler manual. Send undo to bring it back.");
}

TEST_F(EngineTapbacksTest, ACaptureBehindFiftyNewerRowsCanNoLongerBeTakenBack) {
  const std::string ref = capturedItem("r1", ItemKind::todo, "Buy milk");
  for (int i = 0; i < 49; ++i)
    engine->pushUndo(undo::Create{EngineRef::note(1000 + i)});
  // Still the 50th newest row.
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, ref).text,
            "\u21A9\uFE0F Removed Buy milk. Send undo to bring it back.");

  const std::string older = capturedItem("r3", ItemKind::todo, "Older");
  for (int i = 0; i < 50; ++i)
    engine->pushUndo(undo::Create{EngineRef::note(2000 + i)});
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, older).text, kChanged);
  EXPECT_TRUE(items.item("r3"));
}

// A reply that says which change it confirms is held to the same log: the
// change's row must still be among the channel's newest 50, and be a row
// of the channel's own.
TEST_F(EngineTapbacksTest, AReplysChangeIsTakenBackOnlyFromTheChannelsNewestRows) {
  const EngineReply milk = handle("t buy milk");
  ASSERT_TRUE(milk.itemID && milk.change);
  for (int i = 0; i < 50; ++i)
    engine->pushUndo(undo::Create{EngineRef::note(1000 + i)});
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *milk.itemID, milk.change).text, kChanged);
  EXPECT_TRUE(items.item(*milk.itemID));

  auto app = makeEngine(ConversationChannel::app);
  const EngineReply plants = app->handle("t water plants", std::nullopt, std::nullopt, true);
  ASSERT_TRUE(plants.itemID && plants.change);
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, *plants.itemID, plants.change).text,
            kChanged);
  EXPECT_TRUE(items.item(*plants.itemID));
}

TEST_F(EngineTapbacksTest, OnlyTheChannelsOwnRowsCount) {
  putItem("r1", ItemKind::todo, "Buy milk");
  auto app = makeEngine(ConversationChannel::app);
  app->pushUndo(undo::Create{EngineRef::item("r1")});
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, "r1").text, kChanged);
}

TEST_F(EngineTapbacksTest, ARaisedPriorityIsUndoneWithItsTags) {
  PavItem item = putItem("r1", ItemKind::reminder, "Pay rent");
  item.priority = Priority::low;
  items.put(item);
  store->setTags({"home"}, "r1");

  engine->tapback(TapbackAction::important, "r1");
  EXPECT_EQ(items.at("r1").priority, Priority::high);
  store->setTags({"changed"}, "r1");
  EXPECT_EQ(engine->undo().text, "\u21A9\uFE0F Pay rent is back as it was.");
  EXPECT_EQ(items.at("r1").priority, Priority::low);
  EXPECT_EQ(store->tags("r1"), std::vector<std::string>{"home"});
}

// A tapback's change whose undo row cannot be written stands, and the reply
// is the error: neither "Send undo to bring it back" nor an undo that
// reaches past the change.
TEST_F(EngineTapbacksTest, AChangeWhoseUndoRowCannotBeWrittenIsAnsweredWithTheError) {
  capturedItem("older", ItemKind::todo, "Water plants");
  putItem("r1", ItemKind::reminder, "Pay rent");
  const std::string milk = capturedItem("r2", ItemKind::todo, "Buy milk");
  const std::string refusal = refuseInserts(*store, "undo_log", "1", "disk I/O error");
  const std::string kDiskError = "\u26A0\uFE0F disk I/O error (SQLite error";

  EXPECT_EQ(engine->tapback(TapbackAction::important, "r1").text.rfind(kDiskError, 0), 0u);
  EXPECT_EQ(items.at("r1").priority, Priority::high);
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, milk).text.rfind(kDiskError, 0), 0u);
  EXPECT_FALSE(items.item("r2"));
  EXPECT_EQ(changes, 0);

  allowInserts(*store, refusal);
  const std::string cannot = "The last change can't be undone: its undo record could not be saved.";
  EXPECT_EQ(say("undo"), cannot);
  EXPECT_EQ(say("undo"), cannot);
  EXPECT_EQ(say("undo"), "\u21A9\uFE0F Removed Water plants.");
}

TEST_F(EngineTapbacksTest, AFailingStoreIsReportedInItsOwnWords) {
  const std::string ref = capturedItem("r1", ItemKind::todo, "Buy milk");
  items.failWrites = "The calendar folder is read-only.";
  EXPECT_EQ(engine->tapback(TapbackAction::undoCapture, ref).text,
            "\u26A0\uFE0F The calendar folder is read-only.");
  EXPECT_EQ(engine->tapback(TapbackAction::important, "r1").text,
            "\u26A0\uFE0F The calendar folder is read-only.");
}

TEST_F(EngineTapbacksTest, EveryTapbackIsCounted) {
  engine->tapback(TapbackAction::undoCapture, "x");
  engine->tapback(TapbackAction::undoMerge, "x");
  engine->tapback(TapbackAction::important, "x");
  EXPECT_EQ(usage, (std::vector<UsageEvent>{UsageEvent::tapback(TapbackAction::undoCapture),
                                            UsageEvent::tapback(TapbackAction::undoMerge),
                                            UsageEvent::tapback(TapbackAction::important)}));
}

TEST_F(EngineTapbacksTest, TakingBackTheLastCaptureClearsIt) {
  const EngineReply saved = handle("buy milk");
  ASSERT_TRUE(saved.itemID);
  ASSERT_TRUE(engine->lastCapture());
  engine->tapback(TapbackAction::undoCapture, *saved.itemID);
  EXPECT_FALSE(engine->lastCapture());
}

}  // namespace
}  // namespace pavisk::testing
