/*
 * Checks the edits made directly on items, links and notes, without a typed command. An edit
 * changes the item store or the database, records an undo row for the app channel where the edit
 * can be undone, and sends a change notice. The tests then take the change back, either with the
 * channel's latest undo or by the identifier that a delete returned. Refused edits throw, and
 * their message is compared as text. The app engine works on the same store and items as the
 * fixture's own engine, so undo rows are told apart by channel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/core_log.hpp"
#include "support/engine_fixture.hpp"
#include "support/failures.hpp"
#include "support/refusals.hpp"
#include "support/urls.hpp"

namespace pavisk::testing {
namespace {

constexpr const char* kNotFound = "That item no longer exists.";
// Stands for a call that threw nothing, so one table can hold both refused and accepted cases.
constexpr const char* kNoFailure = "<no failure>";

// The edits as the popover and the dashboard make them: on the app engine.
class EngineDirectEditsTest : public EngineTest {
 protected:
  // Builds a second engine for the app channel. The fixture's engine remains available for rows
  // that come from the other channel.
  EngineDirectEditsTest() : app(makeEngine(ConversationChannel::app)) {}

  // Stores the item a second time with its due date, then returns a copy. That copy does not
  // follow later edits, so tests can compare against it.
  PavItem todoDue(const std::string& id, const std::string& title, Date due, bool hasTime) {
    PavItem item = putItem(id, ItemKind::todo, title);
    item.due = due;
    item.dueHasTime = hasTime;
    items.put(item);
    return item;
  }

  // Both ends are set because the reschedule and merge tests check that start and end move
  // together.
  PavItem event(const std::string& id, const std::string& title, Date start, Date end) {
    PavItem item = putItem(id, ItemKind::event, title);
    item.start = start;
    item.end = end;
    items.put(item);
    return item;
  }

  // Reads the app channel only, so rows pushed by the fixture's engine do not count.
  std::vector<std::string> appUndoRows() { return undoRows(ConversationChannel::app); }

  std::unique_ptr<Engine> app;
};

// --- tick, reschedule, retitle ---------------------------------------------------

TEST_F(EngineDirectEditsTest, TickingRecordsTheItemAsItWasAndTheCompletion) {
  putItem("t1", ItemKind::todo, "Buy milk");
  // The returned item already shows the new state. The undo row holds the item as it was before,
  // which is why the undo below can clear the tick.
  const PavItem done = app->setCompleted("t1", true);
  EXPECT_TRUE(done.completed);
  EXPECT_EQ(app->recentlyCompleted(), std::vector<std::string>{"t1"});
  EXPECT_EQ(appUndoRows().size(), 1u);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(app->undo().text, "\u21A9\uFE0F Buy milk is back as it was.");
  EXPECT_FALSE(items.at("t1").completed);

  // Unticking does not touch the recently completed list.
  items.at("t1").completed = true;
  // The flag was set directly in the item store, so this call has something to clear. The list
  // still names t1 even though the first completion was undone.
  EXPECT_FALSE(app->setCompleted("t1", false).completed);
  EXPECT_EQ(app->recentlyCompleted(), std::vector<std::string>{"t1"});
}

TEST_F(EngineDirectEditsTest, RefusalsChangeNothing) {
  putItem("e1", ItemKind::event, "Lunch");
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string failure;
  };
  // The calls run one after another on the same engine, and the three checks after the loop cover
  // them all together. The unreadable phrase is tried on an item that exists, so only the phrase
  // can be the cause.
  const std::vector<Case> cases = {
      {"tick an event", [&] { app->setCompleted("e1", true); }, "Events can't be completed."},
      {"tick a missing item", [&] { app->setCompleted("nope", true); }, kNotFound},
      {"reschedule a missing item", [&] { app->reschedule("nope", "1h", std::nullopt); },
       kNotFound},
      {"reschedule to nonsense", [&] { app->reschedule("e1", "xyz", std::nullopt); },
       "Couldn't read \u201Cxyz\u201D. Try 1h, tomorrow or fri 4pm."},
      // A blank title is refused before the item is looked up.
      {"blank title", [&] { app->retitle("nope", " \n ", std::nullopt); },
       "A title can't be empty."},
      {"retitle a missing item", [&] { app->retitle("nope", "New", std::nullopt); }, kNotFound},
  };
  for (const auto& c : cases) {
    // The thrown error is turned into its message here, so a call that wrongly succeeds fails the
    // comparison too.
    EXPECT_EQ(failureText(c.call), c.failure) << c.name;
  }
  EXPECT_EQ(items.at("e1").title, "Lunch");
  EXPECT_TRUE(appUndoRows().empty());
  EXPECT_EQ(changes, 0);
}

TEST_F(EngineDirectEditsTest, RescheduleByDurationOrDatePhrase) {
  // "1h" is counted from this moment, so the first case expects 10:00 today.
  const Date now = clock.now();  // Tuesday 10 March 2026, 9:00
  const Date friday = nyTime(2026, 3, 13);
  struct Case {
    const char* name;
    std::function<PavItem()> make;
    std::string phrase;
    std::function<void(const PavItem&)> check;
  };
  const std::vector<Case> cases = {
      {"a duration from now", [&] { return todoDue("a", "A", friday, false); }, "1h",
       [&](const PavItem& item) {
         EXPECT_EQ(item.due, now.adding(3600));
         EXPECT_TRUE(item.dueHasTime);
       }},
      {"a bare day keeps a todo's time of day",
       [&] { return todoDue("b", "B", nyTime(2026, 3, 11, 9, 30), true); }, "fri",
       [&](const PavItem& item) {
         EXPECT_EQ(nyText(item.due), "2026-03-13 09:30");
         EXPECT_TRUE(item.dueHasTime);
       }},
      {"a bare day for an undated todo stays a day",
       [&] { return putItem("c", ItemKind::todo, "C"); }, "fri",
       [&](const PavItem& item) {
         EXPECT_EQ(nyText(item.due), "2026-03-13 00:00");
         EXPECT_FALSE(item.dueHasTime);
       }},
      {"an event takes the date as resolved; the store keeps its hour",
       [&] { return event("d", "D", nyTime(2026, 3, 11, 14), nyTime(2026, 3, 11, 15)); }, "fri",
       [&](const PavItem& item) {
         EXPECT_EQ(nyText(item.start), "2026-03-13 14:00");
         EXPECT_EQ(nyText(item.end), "2026-03-13 15:00");
       }},
  };
  for (const auto& c : cases) {
    // The item is created only when its case runs, and the copy supplies the id for the call.
    const PavItem before = c.make();
    const PavItem after = app->reschedule(before.id, c.phrase, std::nullopt);
    SCOPED_TRACE(c.name);
    c.check(after);
    // The returned item must equal the stored one, so a caller can show it without reading it
    // again.
    EXPECT_EQ(items.at(before.id), after);
  }
  // Each reschedule pushes one undo row, and rows do not replace each other.
  EXPECT_EQ(appUndoRows().size(), cases.size());
}

TEST_F(EngineDirectEditsTest, RetitleStoresTheTrimmedTitleAndUndoBringsTheOldOneBack) {
  putItem("t1", ItemKind::task, "Draft");
  // Spaces and line breaks are trimmed from both ends, while the space inside the title stays.
  EXPECT_EQ(app->retitle("t1", "  Final memo \n", std::nullopt).title, "Final memo");
  EXPECT_EQ(app->undo().text, "\u21A9\uFE0F Draft is back as it was.");
  EXPECT_EQ(items.at("t1").title, "Draft");
}

// Each change stands when its undo row cannot be written, and the caller is
// told the error instead of getting an undo handle; no change notice is
// sent. The app channel's next undo then says the change cannot be undone.
TEST_F(EngineDirectEditsTest, AChangeWhoseUndoRowCannotBeWrittenStandsAndIsReported) {
  putItem("t1", ItemKind::todo, "Buy milk");
  putItem("t2", ItemKind::todo, "Buy bread");
  putItem("t3", ItemKind::todo, "Buy tea");
  // The note and the link are added through the store directly. This leaves no undo rows, so the
  // empty list checked later is meaningful.
  const InboxNote note = store->addNote("idea", std::nullopt, std::nullopt, clock.now());
  const Bookmark link =
      store->saveBookmark(testing::url("https://example.com/a"), "A", std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, {}, std::nullopt, clock.now());
  APIBookmarkWrite newLink;
  newLink.url = "https://example.com/new";
  newLink.title = "New";
  ResolvedCapture capture;
  capture.guess.kind = ItemKind::todo;
  capture.guess.title = "Plan trip";
  // The refusal starts only after the setup and blocks inserts into the undo table alone. The
  // changes themselves can still be written. The returned string is needed later to lift it.
  const std::string refusal = refuseInserts(*store, "undo_log");
  ScopedLogCapture logs;

  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<bool()> stands;
  };
  // The order matters because the counts depend on it. After t1 is ticked, t2 and t3 are open and
  // the created item makes 3. Only then is t2 deleted. In the same way the new link makes 2 before
  // the first link is deleted.
  const std::vector<Case> cases = {
      {"tick", [&] { app->setCompleted("t1", true); }, [&] { return items.at("t1").completed; }},
      {"reschedule", [&] { app->reschedule("t2", "1h", std::nullopt); },
       [&] { return items.at("t2").due.has_value(); }},
      {"retitle", [&] { app->retitle("t3", "Buy green tea", std::nullopt); },
       [&] { return items.at("t3").title == "Buy green tea"; }},
      {"create an item", [&] { app->createDashboardItem(capture); },
       [&] { return items.incompleteReminders(std::nullopt).size() == 3; }},
      {"delete an item", [&] { app->deleteDashboardItem("t2", std::nullopt); },
       [&] { return !items.item("t2"); }},
      {"create a link", [&] { app->saveDashboardBookmark(newLink, std::nullopt); },
       [&] { return store->bookmarks(std::nullopt, std::nullopt, 10).size() == 2; }},
      {"delete a link", [&] { app->deleteDashboardBookmark(link.id); },
       [&] { return !store->liveBookmark(link.id); }},
      {"delete a note", [&] { app->deleteDashboardNote(note.id); },
       [&] { return !store->note(note.id); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only this error type counts. It tells the caller that the change was made but cannot be
    // undone, unlike a refusal, where nothing was changed.
    const auto error = thrown<UndoNotRecorded>(c.change);
    ASSERT_TRUE(error);
    // Checks the start of the message only, so the rest of the database error may vary.
    EXPECT_EQ(std::string(error->what()).rfind("disk full (SQLite error", 0), 0u);
    EXPECT_TRUE(c.stands());
  }
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(appUndoRows().empty());
  EXPECT_NE(logs.lines()[0].find("push undo failed: "), std::string::npos);

  // Inserts work again from here, but the earlier changes stay without undo records.
  allowInserts(*store, refusal);
  // Each of the eight changes left its own mark, so eight undos give this answer before the
  // channel is empty. Otherwise an undo could silently reach past them to an older change.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(app->undo().text,
              "The last change can't be undone: its undo record could not be saved.");
  EXPECT_EQ(app->undo().text, "Nothing to undo.");
}

// --- the dashboard's items -------------------------------------------------------

TEST_F(EngineDirectEditsTest, CreatingRecordsTheItemAsTheProgramsWithTagsUndoAndUsage) {
  ResolvedCapture capture;
  capture.guess.kind = ItemKind::task;
  capture.guess.title = "Plan trip";
  capture.guess.tags = {"travel"};
  const PavItem made = app->createDashboardItem(capture);

  const auto row = store->indexRow(made.id);
  ASSERT_TRUE(row);
  // Marks the item as made by the program, not found in the item store from elsewhere.
  EXPECT_TRUE(row->isFromApp());
  EXPECT_EQ(store->tags(made.id), std::vector<std::string>{"travel"});
  // The row for a created item holds only its identifier, because undoing it means removing the
  // item and needs no earlier state.
  EXPECT_EQ(appUndoRows(),
            std::vector<std::string>{R"({"create":{"_0":{"item":{"_0":")" + made.id + R"("}}}})"});
  // The usage event names the dashboard as the source.
  EXPECT_EQ(usage.back(), UsageEvent::itemCreated(ItemKind::task, "dashboard"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(app->undo().text, "\u21A9\uFE0F Removed Plan trip.");
  EXPECT_FALSE(items.item(made.id));
}

TEST_F(EngineDirectEditsTest, AnEditMayNotChangeTheKind) {
  putItem("t1", ItemKind::todo, "Buy milk");
  // The form is filled from the item as stored, so the kind set next is the only difference.
  APIItemWrite edit(items.at("t1"), {});
  edit.kind = "task";
  EXPECT_EQ(failureText([&] { app->editDashboardItem("t1", std::nullopt, edit, std::nullopt); }),
            "An item's type can't be changed here.");
  edit.kind = "todo";
  // The kind is an ordinary one here, so the missing item is the only reason left to refuse.
  EXPECT_EQ(failureText([&] { app->editDashboardItem("nope", std::nullopt, edit, std::nullopt); }),
            kNotFound);
}

TEST_F(EngineDirectEditsTest, AnEditWritesTheFormWithNormalisedTagsInNotesAndIndex) {
  // The low priority and the old tag are there to show what the edit replaces and what it leaves
  // alone.
  PavItem item = todoDue("t1", "Buy milk", nyTime(2026, 3, 11, 9, 30), true);
  item.priority = Priority::low;
  items.put(item);
  store->setTags({"old"}, "t1");

  APIItemWrite edit(item, {"old"});
  edit.title = "  Buy oat milk ";
  edit.detail = "Two cartons";
  // Tags are cleaned before saving: "#Shop" becomes "shop", the leading space of " errands" goes,
  // and "bad tag" is dropped because of the space inside it.
  edit.tags = {"#Shop", " errands", "bad tag"};
  edit.due.reset();  // clearing the due date clears its time too
  edit.highPriority = false;
  const PavItem saved = app->editDashboardItem("t1", std::nullopt, edit, std::nullopt);

  EXPECT_EQ(saved.title, "Buy oat milk");
  // The tags follow the detail after a blank line, in alphabetical order. They are kept in the
  // notes and in the index, and both must agree.
  EXPECT_EQ(saved.notes, "Two cartons\n\n#errands #shop");
  EXPECT_EQ(saved.due, std::nullopt);
  EXPECT_FALSE(saved.dueHasTime);
  // A cleared flag leaves a low priority low.
  EXPECT_EQ(saved.priority, Priority::low);
  EXPECT_EQ(store->tags("t1"), (std::vector<std::string>{"errands", "shop"}));

  edit.highPriority = true;
  EXPECT_EQ(app->editDashboardItem("t1", std::nullopt, edit, std::nullopt).priority,
            Priority::high);
  // Clearing the flag on an item that is now high gives none, not the low it had at first. The
  // flag can only add or remove high.
  edit.highPriority = false;
  EXPECT_EQ(app->editDashboardItem("t1", std::nullopt, edit, std::nullopt).priority,
            Priority::none);
}

TEST_F(EngineDirectEditsTest, AnEditOverItsBaseKeepsChangesMadeElsewhere) {
  PavItem item = event("e1", "Lunch", nyTime(2026, 3, 11, 12), nyTime(2026, 3, 11, 13));
  item.location = "Cafe";
  items.put(item);
  // This is the form as it was when opened. An edit is compared with it to find the fields the
  // user really changed.
  const APIItemWrite base(item, {});

  // Meanwhile the event moved and got a new title on another device.
  items.at("e1").title = "Team lunch";
  items.at("e1").start = nyTime(2026, 3, 11, 13);
  items.at("e1").end = nyTime(2026, 3, 11, 14);

  // Only the location differs from the base, so only the location is written. The old title and
  // the 12:00 start in the form count as unchanged and must not overwrite "Team lunch" and 13:00.
  APIItemWrite edit = base;
  edit.location = "Diner";
  const PavItem saved = app->editDashboardItem("e1", std::nullopt, edit, base);
  EXPECT_EQ(saved.title, "Team lunch");
  EXPECT_EQ(nyText(saved.start), "2026-03-11 13:00");
  EXPECT_EQ(saved.location, "Diner");

  // The undo row restores the item as it was before this edit, tags included.
  EXPECT_EQ(app->undo().text, "\u21A9\uFE0F Team lunch is back as it was.");
  // The undo brings back "Cafe" but keeps the time moved elsewhere, because its copy was taken
  // when the edit was saved and not when the form was opened.
  EXPECT_EQ(items.at("e1").location, "Cafe");
  EXPECT_EQ(nyText(items.at("e1").start), "2026-03-11 13:00");
}

TEST_F(EngineDirectEditsTest, DeletingAndUndoingByTheReturnedIdentifier) {
  putItem("t1", ItemKind::todo, "Buy milk");
  const auto deleted = app->deleteDashboardItem("t1", std::nullopt);
  EXPECT_EQ(deleted.title, "Buy milk");
  // The identifier is optional, so it is checked before the undo below uses it.
  ASSERT_TRUE(deleted.undoID);
  EXPECT_FALSE(items.item("t1"));

  EXPECT_EQ(app->undoDashboard(deleted.undoID).text, "\u21A9\uFE0F Restored Buy milk.");
  // The delete sends one notice and its undo sends another.
  EXPECT_EQ(changes, 2);
  // Undoing uses up the row, so the same identifier works once.
  EXPECT_EQ(failureText([&] { app->undoDashboard(deleted.undoID); }),
            "This undo is no longer available.");
  EXPECT_EQ(failureText([&] { app->deleteDashboardItem("nope", std::nullopt); }), kNotFound);
}

TEST_F(EngineDirectEditsTest, UndoByIdentifierTakesARowOfEitherChannelAndDropsAnUnreadableOne) {
  putItem("t1", ItemKind::todo, "Buy milk");
  // The row is pushed by the fixture's engine with the old title inside, before the title is
  // changed directly.
  const std::int64_t phoneRow = engine->pushUndo(undo::Update{items.at("t1")});
  items.at("t1").title = "Changed";
  EXPECT_EQ(app->undoDashboard(phoneRow).text, "\u21A9\uFE0F Buy milk is back as it was.");

  // The payload "{}" does not name what was created, so it cannot be read as an undo. The row is
  // removed even though the call fails, which the empty list below confirms.
  const auto bad = store->pushUndo("create", "{}", clock.now(), ConversationChannel::app);
  EXPECT_EQ(failureText([&] { app->undoDashboard(bad); }), "This undo is no longer available.");
  EXPECT_TRUE(appUndoRows().empty());
}

// --- links -----------------------------------------------------------------------

TEST_F(EngineDirectEditsTest, SavingALinkUsesTheFetchedInformationUnlessTheFormSaysOtherwise) {
  // Sets what the link fetcher returns for this address, in the order title, site and summary.
  links.answer("https://example.com/a",
               {"Fetched", "example.com", "About a", std::nullopt, std::nullopt});
  // The address has spaces around it and the title is blank, so the fetched title is used. The two
  // tags are equal once cleaned and are stored as one.
  APIBookmarkWrite write{" https://example.com/a ", "  ", std::nullopt, {"#Read", "read"}};
  const Bookmark saved = app->saveDashboardBookmark(write, std::nullopt);
  EXPECT_EQ(saved.url.absoluteString(), "https://example.com/a");
  EXPECT_EQ(saved.title, "Fetched");
  EXPECT_EQ(saved.site, "example.com");
  EXPECT_EQ(saved.summary, "About a");
  EXPECT_EQ(saved.tags, std::vector<std::string>{"read"});
  EXPECT_EQ(usage.back(), UsageEvent::itemCreated(ItemKind::bookmark, "dashboard"));
  // A link's undo row holds its database number, where an item's row holds a text identifier.
  EXPECT_EQ(appUndoRows(), std::vector<std::string>{R"({"create":{"_0":{"bookmark":{"_0":)" +
                                                    std::to_string(saved.id) + "}}}}"});
  // The summary queue skips it: it already has a summary time.
  EXPECT_TRUE(store->bookmarksNeedingSummary(10).empty());

  // Title and summary typed in the form take priority over fetched ones.
  write = {"https://example.com/b", "Mine", "My words", {}};
  const Bookmark typed = app->saveDashboardBookmark(write, std::nullopt);
  EXPECT_EQ(typed.title, "Mine");
  EXPECT_EQ(typed.summary, "My words");
}

TEST_F(EngineDirectEditsTest, WithoutALinkFetcherTheHostIsTheSiteAndNoTitleIsStored) {
  // Built by hand, since this engine has to do without a link fetcher.
  auto bare = std::make_unique<Engine>(*store, items, classifier, nullptr, nullptr, &answerer,
                                       images, nullptr, EngineOptions{}, ConversationChannel::app,
                                       clock, newYork());
  const Bookmark saved =
      bare->saveDashboardBookmark({"https://Example.com/%7Ea", "", std::nullopt, {}}, std::nullopt);
  // The missing title is stored as absent rather than as empty text. The site is the host with its
  // capital letter kept.
  EXPECT_EQ(saved.title, std::nullopt);
  EXPECT_EQ(saved.site, "Example.com");
}

TEST_F(EngineDirectEditsTest, LinkRefusals) {
  // Two links are needed: the first is the one being edited, and the second holds the address it
  // may not take.
  const Bookmark saved =
      app->saveDashboardBookmark({"https://a.com", "A", std::nullopt, {}}, std::nullopt);
  app->saveDashboardBookmark({"https://b.com", "B", std::nullopt, {}}, std::nullopt);
  struct Case {
    const char* name;
    APIBookmarkWrite write;
    std::optional<std::int64_t> id;
    std::string failure;
  };
  // Without an id the call creates a link, and with one it edits. The bad tag comes with an
  // address that is invalid too, so its message shows that tags are checked first. The address in
  // the missing-link case is free, which leaves the unknown id 999 as the only cause.
  const std::vector<Case> cases = {
      {"already saved",
       {"https://a.com", "Again", std::nullopt, {}},
       std::nullopt,
       "That link is already saved. Edit its existing card instead."},
      {"not a web link",
       {"ftp://a.com", "", std::nullopt, {}},
       std::nullopt,
       "Enter a valid http or https link."},
      {"bad tag first",
       {"nonsense", "", std::nullopt, {"a b"}},
       std::nullopt,
       "Tags can contain letters, numbers, hyphens and underscores."},
      {"edit of a missing link", {"https://c.com", "", std::nullopt, {}}, 999, kNotFound},
      {"edit onto another link's address",
       {"https://b.com", "", std::nullopt, {}},
       saved.id,
       "That link is already saved. Edit its existing card instead."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureText([&] { app->saveDashboardBookmark(c.write, c.id); }), c.failure) << c.name;
  }
}

// Editing a link to the address of a deleted one is refused: the deleted
// link stays whole, and its undo brings it back with its tags.
TEST_F(EngineDirectEditsTest, ALinkCannotTakeTheAddressOfADeletedOne) {
  const Bookmark first =
      app->saveDashboardBookmark({"https://a.com/one", "One", std::nullopt, {"kept"}}, std::nullopt);
  const Bookmark second =
      app->saveDashboardBookmark({"https://a.com/two", "Two", std::nullopt, {}}, std::nullopt);
  // The deleted link is kept in the database and still holds its address, so the edit below is
  // refused just as it would be for a live link.
  const auto deleted = app->deleteDashboardBookmark(first.id);
  EXPECT_EQ(failureText([&] {
              app->saveDashboardBookmark({"https://a.com/one", "Two", std::nullopt, {}}, second.id);
            }),
            "That link is already saved. Edit its existing card instead.");
  // The refused edit must leave the second link at its old address.
  EXPECT_EQ(store->bookmark(second.id)->url.absoluteString(), "https://a.com/two");

  EXPECT_EQ(app->undoDashboard(deleted.undoID).text, "\u21A9\uFE0F Restored One.");
  const auto back = store->liveBookmark(first.id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->url.absoluteString(), "https://a.com/one");
  EXPECT_EQ(back->tags, std::vector<std::string>{"kept"});
}

TEST_F(EngineDirectEditsTest, EditingALinkAndUndoingTheEdit) {
  const Bookmark saved = app->saveDashboardBookmark(
      {"https://a.com/x", "Old", std::string("Old words"), {"one"}}, std::nullopt);
  // Unlike a title left out when saving without a fetcher, a blank title in this edit becomes the
  // host name. A summary left out is stored as empty text, so the old words do not stay.
  const Bookmark edited =
      app->saveDashboardBookmark({"https://a.com/y", " ", std::nullopt, {"Two"}}, saved.id);
  EXPECT_EQ(edited.url.absoluteString(), "https://a.com/y");
  EXPECT_EQ(edited.title, "a.com");
  EXPECT_EQ(edited.summary, "");
  EXPECT_EQ(edited.tags, std::vector<std::string>{"two"});

  // The reply uses the title from before the edit, because the undo row holds the whole earlier
  // link.
  EXPECT_EQ(app->undo().text, "\u21A9\uFE0F Old is back as it was.");
  const auto back = store->bookmark(saved.id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->url.absoluteString(), "https://a.com/x");
  EXPECT_EQ(back->summary, "Old words");
}

TEST_F(EngineDirectEditsTest, DeletingALinkAndBringingItBack) {
  const Bookmark saved =
      app->saveDashboardBookmark({"https://a.com", "", std::nullopt, {}}, std::nullopt);
  const auto deleted = app->deleteDashboardBookmark(saved.id);
  // No title was typed, so the link is named by its host, both here and in the undo reply.
  EXPECT_EQ(deleted.title, "a.com");
  EXPECT_FALSE(store->liveBookmark(saved.id));
  // A deleted link counts as missing, so a second delete is refused and adds no further undo row.
  EXPECT_EQ(failureText([&] { app->deleteDashboardBookmark(saved.id); }), kNotFound);
  ASSERT_TRUE(deleted.undoID);
  EXPECT_EQ(app->undoDashboard(deleted.undoID).text, "\u21A9\uFE0F Restored a.com.");
  EXPECT_TRUE(store->liveBookmark(saved.id));
}

// --- notes -----------------------------------------------------------------------

TEST_F(EngineDirectEditsTest, NotesAreSavedTrimmedWithoutUndoRows) {
  struct Case {
    std::string text;
    std::optional<std::string> title;
    std::string failure;
  };
  // A note needs text or a title, and blank space counts as neither. The title alone is enough in
  // the third case.
  const std::vector<Case> cases = {
      {" \n ", std::nullopt, "The note is empty."},
      {"", std::string("  "), "The note is empty."},
      {"", std::string("Only a title"), kNoFailure},
      {"  Body  ", std::nullopt, kNoFailure},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureText([&] { app->saveDashboardNote(c.text, c.title, std::nullopt); }),
              c.failure)
        << c.text;
  }
  const auto notes = store->notes(std::nullopt, 10);
  ASSERT_EQ(notes.size(), 2u);
  // The note saved last comes first.
  EXPECT_EQ(notes[0].text, "Body");
  EXPECT_EQ(notes[0].title, std::nullopt);
  EXPECT_EQ(notes[1].text, "");
  EXPECT_EQ(notes[1].title, "Only a title");
  EXPECT_TRUE(appUndoRows().empty());
  // The two accepted notes are counted and the two refused ones are not.
  EXPECT_EQ(
      std::count(usage.begin(), usage.end(), UsageEvent::itemCreated(ItemKind::note, "dashboard")),
      2);

  // This edits the note that had only a title. The blank title removes the old one, and the note
  // is still valid because it now has text.
  const InboxNote edited = app->saveDashboardNote(" New body ", std::string(" "), notes[1].id);
  EXPECT_EQ(edited.text, "New body");
  EXPECT_EQ(edited.title, std::nullopt);
  EXPECT_EQ(failureText([&] { app->saveDashboardNote("x", std::nullopt, 999); }), kNotFound);
}

TEST_F(EngineDirectEditsTest, DeletingANoteNamesItByTitleOrItsFirstFortyCharacters) {
  const InboxNote titled = app->saveDashboardNote("body", std::string("Recipe"), std::nullopt);
  // The emoji takes four bytes but counts as one character, so this tells a limit in characters
  // from one in bytes.
  const std::string longText = "\U0001F35D " + std::string(50, 'p');
  const InboxNote untitled = app->saveDashboardNote(longText, std::nullopt, std::nullopt);

  EXPECT_EQ(app->deleteDashboardNote(titled.id).title, "Recipe");
  const auto deleted = app->deleteDashboardNote(untitled.id);
  // The emoji, the space and 38 letters make 40 characters, which is 43 bytes. A cut at 40 bytes
  // would leave only 35 letters.
  EXPECT_EQ(deleted.title, "\U0001F35D " + std::string(38, 'p'));
  EXPECT_FALSE(store->note(untitled.id));
  EXPECT_EQ(failureText([&] { app->deleteDashboardNote(untitled.id); }), kNotFound);
  ASSERT_TRUE(deleted.undoID);
  // The reply does not name the note, unlike the one for a restored link or item.
  EXPECT_EQ(app->undoDashboard(deleted.undoID).text, "\u21A9\uFE0F Restored the note.");
  EXPECT_TRUE(store->note(untitled.id));
}

}  // namespace
}  // namespace pavisk::testing
