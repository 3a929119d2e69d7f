/*
 * Sends text messages through an engine and checks what a capture leaves behind: the one-line
 * reply, the saved item, note or bookmark, the undo row, the usage event and the remembered last
 * capture. A guess given to classifier.queue decides the next message; without one, the rules read
 * the text themselves. Link pages and summaries are scripted the same way, so they must be set
 * before the message that needs them. Items are looked up in items, while notes, bookmarks, tags
 * and undo rows are read from store.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/engine/engine.hpp"
#include "support/core_log.hpp"
#include "support/engine_fixture.hpp"
#include "support/refusals.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::EngineTest;

using Source = CaptureGuess::Source;

class EngineCaptureTest : public EngineTest {
 protected:
  // The one note saved so far.
  InboxNote onlyNote() {
    // Up to ten notes are read, not one, so that a second note fails the count instead of going
    // unseen.
    const auto notes = store->notes(std::nullopt, 10);
    // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot be used in
    // a function that returns a note. The test goes on after a failure, so an empty list gives a
    // blank note instead of indexing past the end.
    EXPECT_EQ(notes.size(), 1u);
    return notes.empty() ? InboxNote{} : notes[0];
  }
  // Notes and bookmarks are not among these, so a count here does not change when one of them is
  // saved.
  std::vector<PavItem> savedItems() { return items.incompleteReminders(std::nullopt); }
};

TEST_F(EngineCaptureTest, EachKindIsSavedAndConfirmedOnOneLine) {
  struct Case {
    std::string text;
    std::string reply;
  };
  // The first letter picks the kind and is dropped from the title. In the event, "2-3pm" gives
  // both ends the pm, so it runs 2:00 to 3:00 PM. In the last row the tag is lower-cased and the
  // three exclamation marks become one priority sign after it.
  const std::vector<Case> cases = {
      {"t buy milk", "☐ Todo: Buy milk. Reply k if it's a task."},
      {"k file taxes", "🗂 Task: File taxes (Tasks). Reply t if it's a todo."},
      {"r call mom tomorrow 3pm",
       "⏰ Reminder: Call mom, Tomorrow 3:00 PM. Reply e if it's an event."},
      {"e dentist fri 2-3pm",
       "📅 Event: Dentist, Fri 2:00–3:00 PM (Calendar). Reply r if it's a reminder."},
      {"t pay rent #Home !!!", "☐ Todo: Pay rent #home ‼️. Reply k if it's a task."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const EngineReply reply = handle(c.text);
    EXPECT_EQ(reply.text, c.reply);
    EXPECT_TRUE(reply.isCapture);
    EXPECT_FALSE(reply.merged);
    // ASSERT, because the next line dereferences the id.
    ASSERT_TRUE(reply.itemID);
    EXPECT_TRUE(items.item(*reply.itemID));
  }
}

// A weekday named on that day, at a time that has already passed, is the
// same weekday next week: a capture is never overdue the moment it is saved.
TEST_F(EngineCaptureTest, AWeekdayWhoseTimeHasPassedTodayIsNextWeeks) {
  // At 10:52, nine o'clock has passed and noon has not. So "monday at 9am" moves a week on to
  // March 22, while "monday at noon" stays on March 15.
  clock.set(testing::nyTime(2027, 3, 15, 10, 52));  // a Monday
  struct WeekdayCapture {
    const char* text;
    ItemKind kind;
    const char* due;
    bool hasTime;
  };
  // A day without a time is kept as midnight with hasTime false. Midnight is earlier than 10:52,
  // so the overdue check below also proves that such an item counts by its day and not by its
  // clock time.
  const WeekdayCapture cases[] = {
      {"call the landlord monday at 9am", ItemKind::reminder, "2027-03-22 09:00", true},
      {"remind me to pay the gardener mon at 9", ItemKind::reminder, "2027-03-22 09:00", true},
      {"call the plumber monday at noon", ItemKind::reminder, "2027-03-15 12:00", true},
      // Without a time the day is today, which has not passed.
      {"t water the plants monday", ItemKind::todo, "2027-03-15 00:00", false},
  };
  for (const WeekdayCapture& c : cases) {
    SCOPED_TRACE(c.text);
    const EngineReply reply = handle(c.text);
    ASSERT_TRUE(reply.itemID) << reply.text;
    const std::optional<PavItem> item = items.item(*reply.itemID);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, c.kind);
    EXPECT_EQ(testing::nyText(item->due), c.due);
    EXPECT_EQ(item->dueHasTime, c.hasTime);
    EXPECT_FALSE(item->isOverdue(clock.now(), testing::newYork())) << reply.text;
    // Both sides are char pointers, so this compares addresses. It holds for the first row because
    // c refers to the array's own element; copying the texts elsewhere would break it.
    if (c.text == cases[0].text) {
      EXPECT_EQ(reply.text,
                "⏰ Reminder: Call the landlord, Mon, Mar 22 9:00 AM. Reply e if it's an event.");
    }
  }
}

TEST_F(EngineCaptureTest, ASaveLeavesItsUndoRowIndexRowUsageEventAndLastCapture) {
  const EngineReply reply = handle("t buy milk #Groceries", "guid-1");
  ASSERT_TRUE(reply.itemID);
  const std::string id = *reply.itemID;

  // The undo row is compared as the exact JSON text in the log, so a change to how undo actions
  // are encoded fails here. One row also means one undo takes back the whole capture.
  EXPECT_EQ(undoRows(),
            std::vector<std::string>{R"({"create":{"_0":{"item":{"_0":")" + id + R"("}}}})"});
  EXPECT_EQ(store->itemIDForSourceGUID("guid-1"), id);
  EXPECT_EQ(store->tags(id), std::vector<std::string>{"groceries"});
  EXPECT_EQ(usage, std::vector<UsageEvent>{UsageEvent::itemCreated(ItemKind::todo, "phone")});
  // One capture reports one change, although it writes an item, an index row, tags and an undo
  // row.
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(engine->lastCapture());
  EXPECT_EQ(engine->lastCapture()->ref, EngineRef::item(id));
  EXPECT_EQ(engine->lastCapture()->text, "t buy milk #Groceries");
  EXPECT_EQ(engine->lastCapture()->sourceGUID, "guid-1");
  // With nothing named, the target falls back to the item just captured.
  EXPECT_EQ(engine->target(std::nullopt, std::nullopt), EngineRef::item(id));
}

TEST_F(EngineCaptureTest, TheSameMessageAgainIsAlreadySaved) {
  const EngineReply first = handle("t buy milk", "guid-1");
  // The message GUID is what marks the repeat: the reply carries the id of the first save and
  // still counts as a capture, and the counts below show that no second item or undo row was made.
  EXPECT_EQ(handle("t buy milk", "guid-1"),
            (EngineReply{"Already saved.", first.itemID, true, false}));
  EXPECT_EQ(savedItems().size(), 1u);
  EXPECT_EQ(undoRows().size(), 1u);

  // A GUID recorded for a merge is recognised too. The text plays no part, and the id comes back
  // as recorded, though this test never saves a note 7.
  store->recordMerge("guid-2", "note:7", clock.now());
  EXPECT_EQ(handle("anything", "guid-2"), (EngineReply{"Already saved.", "note:7", true, false}));
}

// Unlike an item, a note is not found again by its message GUID, so sending the same message twice
// stores two notes.
TEST_F(EngineCaptureTest, ANoteSavedFromAMessageIsNotRecognisedAgain) {
  handle("note: an idea", "guid-1");
  handle("note: an idea", "guid-1");
  EXPECT_EQ(store->notes(std::nullopt, 10).size(), 2u);
}

TEST_F(EngineCaptureTest, CapitalisedTagsAreStoredLowerCased) {
  CaptureGuess g = guess(ItemKind::todo, "Plan offsite", 1.0, Source::model);
  // "Work" and "work" fold into one tag. The reply, the item's notes and the last capture keep the
  // order of first appearance, work then q3, while the store returns them as q3, work.
  g.tags = {"Work", "work", "Q3"};
  g.alternative = ItemKind::task;
  classifier.queue(g);
  const EngineReply reply = handle("plan offsite #Work #work #Q3");
  EXPECT_EQ(reply.text, "☐ Todo: Plan offsite #work #q3. Reply k if it's a task.");
  EXPECT_EQ(store->tags(*reply.itemID), (std::vector<std::string>{"q3", "work"}));
  EXPECT_EQ(items.item(*reply.itemID)->notes, "#work #q3");
  EXPECT_EQ(engine->lastCapture()->capture.guess.tags, (std::vector<std::string>{"work", "q3"}));

  CaptureGuess link = guess(ItemKind::bookmark, "", 1.0, Source::model);
  link.url = testing::url("https://example.com/a");
  link.tags = {"Reading"};
  classifier.queue(link);
  EXPECT_EQ(say("https://example.com/a #Reading"), "🔖 Saved: example.com #reading.");
  // The bookmark is found under the lower-case tag, although both the message and the guess had
  // "Reading".
  EXPECT_EQ(store->bookmarks(std::string("reading"), std::nullopt, 10).size(), 1u);
}

TEST_F(EngineCaptureTest, TheHintNamesTheAlternativeUnlessTheModelNamedNone) {
  struct Case {
    std::string name;
    ItemKind kind;
    Source source;
    std::optional<ItemKind> alternative;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"model, no alternative", ItemKind::todo, Source::model, std::nullopt,
       "☐ Todo: Water plants."},
      {"model, alternative event", ItemKind::todo, Source::model, ItemKind::event,
       "☐ Todo: Water plants. Reply e if it's an event."},
      {"rules, default alternative", ItemKind::task, Source::rules, std::nullopt,
       "🗂 Task: Water plants (Tasks). Reply t if it's a todo."},
      {"prefix, note alternative", ItemKind::todo, Source::prefix, ItemKind::note,
       "☐ Todo: Water plants."},
      {"rules, its own kind", ItemKind::todo, Source::rules, ItemKind::todo,
       "☐ Todo: Water plants."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureGuess g = guess(c.kind, "Water plants", 1.0, c.source);
    g.alternative = c.alternative;
    classifier.queue(g);
    EXPECT_EQ(say("water plants"), c.reply);
  }
}

// An empty title is filled from the message without its tags, so "pick up #home" gives "pick up".
// In "t #home" nothing is left after the kind letter and the tag, so the whole text is used.
// Neither is capitalised.
TEST_F(EngineCaptureTest, AnUntitledItemTakesTheBodyOrTheWholeText) {
  classifier.queue(guess(ItemKind::todo, ""));
  EXPECT_EQ(say("pick up #home"), "☐ Todo: pick up. Reply k if it's a task.");
  classifier.queue(guess(ItemKind::todo, ""));
  EXPECT_EQ(say("t #home"), "☐ Todo: t #home. Reply k if it's a task.");
}

TEST_F(EngineCaptureTest, TheThresholdComesFromTheSettingWhenItIsANumber) {
  struct Case {
    std::optional<std::string> setting;
    double threshold;
  };
  // The whole setting must be a number. A leading space, trailing letters or an empty string make
  // it fall back to 0.8 instead of being read in part.
  const std::vector<Case> cases = {
      {std::nullopt, 0.8}, {"0.65", 0.65}, {" 0.65", 0.8}, {"0.65x", 0.8},
      {"high", 0.8},       {"1", 1.0},     {"", 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting.value_or("(none)"));
    store->setSetting("confidence_threshold", c.setting);
    EXPECT_EQ(engine->confidenceThreshold(), c.threshold);
  }
  EngineOptions options;
  options.confidenceThreshold = 0.5;
  // The stored setting is cleared so that the engine's own option, 0.5, is what decides.
  store->setSetting("confidence_threshold", std::nullopt);
  EXPECT_EQ(makeEngine(ConversationChannel::app, nullptr, options)->confidenceThreshold(), 0.5);
}

TEST_F(EngineCaptureTest, AnUnsureCaptureIsAskedAboutOnlyWithCaptureReplies) {
  // Even at 0.3, far below the threshold, the capture is saved without a question while capture
  // replies are off.
  classifier.queue(guess(ItemKind::todo, "Call the bank", 0.3));
  EXPECT_EQ(say("call the bank"), "☐ Todo: Call the bank. Reply k if it's a task.");

  captureReplies(true);
  // 0.79 is just under the default threshold of 0.8, so the engine asks and saves nothing: the
  // count below is still the one item from before.
  classifier.queue(guess(ItemKind::todo, "Call the bank", 0.79));
  const EngineReply asked = handle("call the bank", "guid-2");
  EXPECT_EQ(asked, textReply("☐ Call the bank: todo or task? (t / k)"));
  EXPECT_EQ(savedItems().size(), 1u);
  ASSERT_TRUE(engine->pendingConfirmation());
  // std::get throws when another kind of confirmation is pending, so this also checks that it is a
  // question about a capture.
  const auto& pending = std::get<pending::Ask>(*engine->pendingConfirmation());
  EXPECT_EQ(pending.text, "call the bank");
  EXPECT_EQ(pending.sourceGUID, "guid-2");

  // Exactly at the threshold is sure enough.
  classifier.queue(guess(ItemKind::todo, "Call the bank", 0.8));
  EXPECT_EQ(engine->capture("call the bank", std::nullopt, std::nullopt).text,
            "☐ Todo: Call the bank. Reply k if it's a task.");
}

TEST_F(EngineCaptureTest, TheQuestionAboutAnUnsureCaptureNamesBothKinds) {
  struct Case {
    ItemKind kind;
    std::string title;
    std::optional<ItemKind> alternative;
    std::optional<std::string> link;
    std::string question;
  };
  // The letters are offered when both kinds have one. A note has none, so it is answered with yes,
  // or with "no, it's a note" when it is the alternative. An alternative equal to the kind is
  // replaced by the default: event or event becomes event or reminder. An untitled bookmark is
  // named by its host, and "mailto:someone" has none, so it becomes "That".
  const std::vector<Case> cases = {
      {ItemKind::reminder, "Call the bank", ItemKind::event, std::nullopt,
       "⏰ Call the bank: reminder or event? (r / e)"},
      {ItemKind::note, "Pasta recipe", std::nullopt, std::nullopt,
       "📝 Pasta recipe: note or todo? Reply yes for note, or t."},
      {ItemKind::todo, "Pasta recipe", ItemKind::note, std::nullopt,
       "☐ Pasta recipe: todo or note? Reply yes for todo, or no, it's a note."},
      {ItemKind::event, "Lunch", ItemKind::event, std::nullopt,
       "📅 Lunch: event or reminder? (e / r)"},
      {ItemKind::bookmark, "", std::nullopt, "https://news.example.org/a",
       "🔖 news.example.org: bookmark or todo? (b / t)"},
      {ItemKind::bookmark, "", std::nullopt, "mailto:someone", "🔖 That: bookmark or todo? (b / t)"},
      {ItemKind::task, "", std::nullopt, std::nullopt, "🗂 That: task or todo? (k / t)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    ResolvedCapture capture;
    capture.guess = guess(c.kind, c.title);
    capture.guess.alternative = c.alternative;
    if (c.link)
      capture.guess.url = testing::url(*c.link);
    // askText only builds the wording, so no message is sent and nothing is saved or left pending.
    EXPECT_EQ(engine->askText(capture), c.question);
  }
}

TEST_F(EngineCaptureTest, ABookmarkShowsItsFetchedTitleSiteAndTags) {
  LinkInfo info;
  info.title = "Sourdough basics";
  info.site = "bread.example";
  info.summary = "How to start";
  links.answer("https://www.bread.example/start", info);
  summarizer.answer(LinkSummary{"A starter guide.", {"baking", "food"}});

  EXPECT_EQ(say("https://www.bread.example/start"),
            "🔖 Saved: Sourdough basics (bread.example) #baking #food.");
  ASSERT_EQ(summarizer.requests().size(), 1u);
  // The summarizer is given what the fetch found, the page's title, site and summary, and not the
  // message itself.
  EXPECT_EQ(summarizer.requests()[0],
            (testing::FakeLinkSummarizing::Request{
                "Sourdough basics", "bread.example", "How to start", {}}));

  // Tags the user typed win over the suggested ones; the summary text stays.
  links.answer("https://www.bread.example/rye", info);
  // The typed tag replaces both suggestions instead of joining them: the reply shows #rye without
  // #baking or #food.
  const EngineReply typed = handle("https://www.bread.example/rye #Rye");
  EXPECT_EQ(typed.text, "🔖 Saved: Sourdough basics (bread.example) #rye.");
  const Bookmark saved = *store->bookmark(Engine::decode(*typed.itemID).row);
  EXPECT_EQ(saved.displaySummary(), "A starter guide.");
  EXPECT_EQ(usage.back(), UsageEvent::itemCreated(ItemKind::bookmark, "phone"));
}

// A link whose page could not be had for now waits for the catch-up of
// previews, without the icon its address only guesses; a page that was had,
// found or not, is not asked for again.
TEST_F(EngineCaptureTest, ALinkWhosePageMayComeLaterWaitsForItsPreview) {
  const auto icon = Url::parse("https://bread.example/favicon.ico");
  LinkInfo read{"Rye", "bread.example", std::nullopt, std::nullopt, icon};
  LinkInfo gone{std::nullopt, "bread.example", std::nullopt, std::nullopt, icon};
  // This answer differs from the one for the missing page in retryLater alone, so that flag, and
  // not the lack of a title, is what keeps the bookmark waiting.
  LinkInfo offline = gone;
  offline.retryLater = true;
  links.answer("https://bread.example/rye", read);
  links.answer("https://bread.example/gone", gone);
  links.answer("https://bread.example/offline", offline);

  EXPECT_EQ(say("https://bread.example/rye"), "🔖 Saved: Rye (bread.example).");
  EXPECT_EQ(say("https://bread.example/gone"), "🔖 Saved: bread.example (bread.example).");
  EXPECT_EQ(say("https://bread.example/offline"), "🔖 Saved: bread.example (bread.example).");

  const std::vector<Bookmark> waiting = store->bookmarksNeedingPreview(10);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].url, testing::url("https://bread.example/offline"));
  EXPECT_EQ(waiting[0].site, "bread.example");
  EXPECT_EQ(waiting[0].iconURL, std::nullopt);
  for (const Bookmark& saved : store->bookmarks(std::nullopt, std::nullopt, 10)) {
    if (saved.id != waiting[0].id) {
      EXPECT_EQ(saved.iconURL, icon) << saved.url.absoluteString();
    }
  }
  EXPECT_EQ(links.fetched().size(), 3u);
}

TEST_F(EngineCaptureTest, WithoutAFetcherABookmarkIsNamedByItsHost) {
  // A separate engine is built because the fixture's own has a link fetcher. Here the host stands
  // in for both the title and the site, so it appears twice in the reply.
  auto bare = std::make_unique<Engine>(*store, items, classifier, nullptr, nullptr, nullptr, images,
                                       nullptr, EngineOptions{}, ConversationChannel::app, clock,
                                       testing::newYork());
  EXPECT_EQ(bare->handle("https://example.com/x", std::nullopt, std::nullopt, true).text,
            "🔖 Saved: example.com (example.com).");
}

TEST_F(EngineCaptureTest, ABookmarkWithoutALinkIsSavedAsANote) {
  // The guess says bookmark but carries no URL, and the message holds none either. The reply, the
  // id and the usage event all follow the kind that was saved, not the kind that was guessed.
  classifier.queue(guess(ItemKind::bookmark, "Great article", 1.0, Source::model));
  const EngineReply reply = handle("that great article");
  EXPECT_EQ(reply.text, "📝 Noted. Reply t to make it a todo.");
  EXPECT_EQ(reply.itemID, "note:" + std::to_string(onlyNote().id));
  EXPECT_EQ(usage.back(), UsageEvent::itemCreated(ItemKind::note, "phone"));
}

TEST_F(EngineCaptureTest, ANoteKeepsTheModelsTitleOrTheMessage) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<CaptureGuess> guess;  // the rules' guess when absent
    std::string storedText;
    std::optional<std::string> storedTitle;
  };
  // With a detail, the detail becomes the note's text and the title is kept beside it.
  CaptureGuess titled = guess(ItemKind::note, "Garage code", 1.0, Source::model);
  titled.detail = "The code is 4411";
  // This title equals the message except for its case, so it is stored as the text and no separate
  // title is kept.
  CaptureGuess sameAsBody = guess(ItemKind::note, "GARAGE CODE 4411", 1.0, Source::model);
  CaptureGuess untitled = guess(ItemKind::note, "", 1.0, Source::rules);
  const std::vector<Case> cases = {
      {"model title with a detail", "garage code 4411", titled, "The code is 4411", "Garage code"},
      {"model title equal to the body", "garage code 4411", sameAsBody, "GARAGE CODE 4411",
       std::nullopt},
      {"no title", "garage code 4411", untitled, "garage code 4411", std::nullopt},
      {"rules title", "note: the garage code is 4411", std::nullopt, "The garage code is 4411",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.guess)
      classifier.queue(*c.guess);
    const EngineReply reply = handle(c.text);
    EXPECT_EQ(reply.text, "📝 Noted. Reply t to make it a todo.");
    const InboxNote note = *store->note(Engine::decode(*reply.itemID).row);
    EXPECT_EQ(note.text, c.storedText);
    EXPECT_EQ(note.title, c.storedTitle);
  }
}

// A note the rules classified keeps the guess's title, as an item does: the
// message without its kind word and marks; its tags follow the title (a
// note's tags are read from its text), and a note of several lines keeps them.
TEST_F(EngineCaptureTest, ARulesNoteIsStoredAsTheGuesssTitle) {
  struct Case {
    std::string text;
    std::string stored;
  };
  // In the second row the leading tag moves to the end in lower case, the double space shrinks to
  // one and the lone mark goes. A note of several lines keeps its breaks and its tags as typed.
  // "fyi:" is not a kind word that is dropped, so it stays and is capitalised.
  const std::vector<Case> cases = {
      {"note: pasta recipe with basil #food", "Pasta recipe with basil #food"},
      {"note: #Food pasta  recipe !", "Pasta recipe #food"},
      {"note: Packing list\n- socks\n- charger #Travel #gear",
       "Packing list\n- socks\n- charger #Travel #gear"},
      {"fyi: the boiler was serviced", "Fyi: the boiler was serviced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const EngineReply reply = handle(c.text);
    EXPECT_EQ(reply.text, "📝 Noted. Reply t to make it a todo.");
    const InboxNote note = *store->note(Engine::decode(*reply.itemID).row);
    EXPECT_EQ(note.text, c.stored);
    EXPECT_EQ(note.title, std::nullopt);
  }
}

TEST_F(EngineCaptureTest, AFailedSaveLeavesNoTrace) {
  // The store's message reaches the user after a warning sign, and a failed write must come before
  // any bookkeeping: no undo row, usage event, change or last capture may describe an item that
  // does not exist.
  items.failWrites = "The calendar is read-only.";
  EXPECT_EQ(handle("t buy milk"), textReply("⚠️ The calendar is read-only."));
  EXPECT_TRUE(undoRows().empty());
  EXPECT_TRUE(usage.empty());
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(engine->lastCapture());
}

// The entry stays saved, but the reply is the error: no confirmation that
// invites an undo the log does not hold.
TEST_F(EngineCaptureTest, ASaveWhoseUndoRowCannotBeWrittenIsAnsweredWithTheError) {
  // Saved while the undo log still works, so there is an older undo row and last capture for the
  // failures below to leave alone.
  say("t water plants");
  const std::string refusal = testing::refuseInserts(*store, "undo_log");
  ScopedLogCapture log;
  // One text for each place a capture can be saved: an item, a bookmark and a note.
  for (const std::string text : {"t buy milk", "https://example.com/a", "idea: a roof garden"}) {
    SCOPED_TRACE(text);
    const EngineReply reply = handle(text);
    EXPECT_EQ(reply.text.rfind("⚠️ disk full (SQLite error", 0), 0u) << reply.text;
    EXPECT_FALSE(reply.itemID);
    EXPECT_FALSE(reply.isCapture);
  }
  // Water plants and Buy milk: the item was written before its undo row was refused, and it stays.
  EXPECT_EQ(savedItems().size(), 2u);
  EXPECT_EQ(store->bookmarks(std::nullopt, std::nullopt, 10).size(), 1u);
  EXPECT_EQ(onlyNote().text, "A roof garden");
  EXPECT_EQ(engine->lastCapture()->capture.title(), "Water plants");
  // The one change is from Water plants; the three captures answered with an error report none.
  EXPECT_EQ(changes, 1);
  EXPECT_NE(log.lines()[0].find("push undo failed: disk full"), std::string::npos);

  testing::allowInserts(*store, refusal);
  // Each of the three captures without an undo row uses up one undo, so an undo cannot silently
  // skip them and remove something older. The fourth one reaches Water plants.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(say("undo"), "The last change can't be undone: its undo record could not be saved.");
  EXPECT_EQ(say("undo"), "↩️ Removed Water plants.");
}

TEST_F(EngineCaptureTest, UndoingTheLastCaptureForgetsIt) {
  const EngineReply first = handle("t buy milk");
  const EngineReply second = handle("t buy bread");
  // Undoing the older capture leaves the last capture alone, because it refers to another item. It
  // is cleared only when the item it refers to is removed.
  engine->perform(undo::Create{Engine::decode(*first.itemID)});
  ASSERT_TRUE(engine->lastCapture());
  EXPECT_EQ(engine->lastCapture()->ref, Engine::decode(*second.itemID));
  EXPECT_EQ(engine->perform(undo::Create{Engine::decode(*second.itemID)}),
            textReply("↩️ Removed Buy bread."));
  EXPECT_FALSE(engine->lastCapture());
}

}  // namespace
}  // namespace pavisk
