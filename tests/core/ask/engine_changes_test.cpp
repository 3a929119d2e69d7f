/*
 * Checks how a change command finds the entry it names and what it then does to it.
 * Engine::resolve takes numbers from the last list, pointing words from the last alert and other
 * words from the titles, and throws TargetError when no single entry fits. Engine::change resolves
 * first and then acts or asks for what is lacking. The fixture's helpers turn a thrown error into
 * text, so success and failure are compared alike.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "core/engine/target_error.hpp"
#include "support/engine_fixture.hpp"

namespace pavisk {
namespace {

using Action = CommandParser::Change::Action;

// Seeds entries and lists, and wraps the two engine calls that can throw.
class ChangesTest : public testing::EngineTest {
 protected:
  // An open entry due at `due` (New York time on 10 March 2026 + days).
  PavItem putDue(const std::string& id, ItemKind kind, const std::string& title, int days,
                 int hour = 9) {
    // putItem stores the entry and returns a copy, so the copy must be put again once its due time
    // is set.
    PavItem item = putItem(id, kind, title);
    item.due = testing::nyTime(2026, 3, 10 + days, hour);
    item.dueHasTime = true;
    items.put(item);
    return item;
  }
  // The reference `named` resolves to, or the error text it fails with.
  std::string resolved(const std::string& named, bool done = false) {
    try {
      // An item reference encodes as the bare id, which is why tests compare with "c" or
      // "gym-bag".
      return engine->resolve(named, done).encode();
    } catch (const TargetError& e) {
      return e.description();
    }
  }
  // The "error: " prefix tells a thrown TargetError from a reply that merely asks for more.
  std::string changed(Action action, const std::string& item,
                      std::optional<std::string> when = std::nullopt) {
    try {
      return engine->change(CommandParser::Change{action, item, std::move(when)}).text;
    } catch (const TargetError& e) {
      return "error: " + e.description();
    }
  }
  // Saves the ids as the last list shown on the phone, numbered from 1, so ids[2] is row 3. The
  // current clock time is stored with it.
  void listed(std::vector<std::string> ids) {
    std::vector<ListEntry> rows;
    for (std::size_t i = 0; i < ids.size(); ++i)
      rows.push_back(
          ListEntry{static_cast<std::int64_t>(i + 1), ids[i], "todo", std::nullopt, std::nullopt});
    store->setListContext(rows, clock.now(), ConversationChannel::phone);
  }
};

TEST_F(ChangesTest, NumbersAndPointingWordsGoToTheListAndTheRepliedToEntry) {
  putItem("a", ItemKind::todo, "Water plants");
  putItem("b", ItemKind::todo, "Call the bank");
  putItem("c", ItemKind::todo, "Renew passport");
  listed({"a", "b", "c"});
  for (const std::string named : {"3", "3.", "#3", "\u201C3\u201D", "+3", " 3 "}) {
    SCOPED_TRACE(named);
    EXPECT_EQ(resolved(named), "c");
  }
  EXPECT_EQ(resolved("4"),
            "No item 4 in your last list (numbers expire after 30 minutes). Send today for a "
            "fresh one.");
  // A number too large for a list row is read as words, which match nothing.
  EXPECT_EQ(resolved("99999999999999999999"),
            "Nothing open matches \u201C99999999999999999999\u201D.");

  // With no alert yet, pointing words fail even though a list is there; "the a" and the empty name
  // hold no word to search for.
  for (const std::string named : {"", "it", "That", "this one", "the last one", "the a"}) {
    SCOPED_TRACE(named);
    EXPECT_EQ(resolved(named), "Which one? Send today, then e.g. done 2.");
  }
  engine->setLastAlert("b");
  EXPECT_EQ(resolved("it"), "b");
}

TEST_F(ChangesTest, WordsPickTheBestScoringOpenEntry) {
  putItem("gym-class", ItemKind::reminder, "Gym class");
  putItem("gym-bag", ItemKind::todo, "Gym bag");
  putItem("other", ItemKind::todo, "Gymnastics");
  // "gym" also matches the start of Gymnastics, and all three score alike, so none is picked.
  EXPECT_EQ(resolved("gym"),
            "Several match: Gym bag, Gym class, Gymnastics. Which one? Use more of its name.");
  EXPECT_EQ(resolved("gym bag"), "gym-bag");
  EXPECT_EQ(resolved("dentist"), "Nothing open matches \u201Cdentist\u201D.");

  // Six entries tie, but the message names just the first four.
  for (int i = 1; i <= 6; ++i)
    putItem("tea-" + std::to_string(i), ItemKind::todo, "Tea " + std::to_string(i));
  EXPECT_EQ(resolved("tea"),
            "Several match: Tea 1, Tea 2, Tea 3, Tea 4. Which one? Use more of its name.");
}

TEST_F(ChangesTest, EqualTitlesGoToTheEarliestDatedEntry) {
  putDue("rent-todo", ItemKind::todo, "Pay rent", 3);
  putDue("rent-reminder", ItemKind::reminder, "Pay rent", 1);
  putItem("rent-undated", ItemKind::todo, "Pay rent");
  // More words could not tell equal titles apart, so the date decides: 11 March beats 13 March,
  // and the undated entry loses to both.
  EXPECT_EQ(resolved("pay rent"), "rent-reminder");

  // Events count from a day before today to 60 days ahead.
  PavItem event = putItem("party", ItemKind::event, "Party");
  event.start = testing::nyTime(2026, 3, 9, 20);
  event.end = event.start->adding(3600);
  items.put(event);
  EXPECT_EQ(resolved("party"), "party");
  // 1 June is 83 days after 10 March, beyond the 60 days ahead.
  event.start = testing::nyTime(2026, 6, 1, 20);
  event.end = event.start->adding(3600);
  items.put(event);
  EXPECT_EQ(resolved("party"), "Nothing open matches \u201Cparty\u201D.");
}

TEST_F(ChangesTest, ReopenLooksOnlyAtEntriesCompletedLately) {
  putItem("report", ItemKind::todo, "Send the report");
  // The entry exists but is still open, so it is no candidate for reopening.
  EXPECT_EQ(resolved("report", true), "Nothing recently done matches \u201Creport\u201D.");
  EXPECT_EQ(changed(Action::done, "the report"), "✅ Send the report. All clear today. 🎉");
  EXPECT_TRUE(items.at("report").completed);

  EXPECT_EQ(engine->change(CommandParser::Change{Action::reopen, "report", std::nullopt}),
            (EngineReply{"↩️ Send the report is open again.", "report", false, false}));
  EXPECT_FALSE(items.at("report").completed);
  // Reopened elsewhere: no longer a candidate.
  EXPECT_EQ(changed(Action::reopen, "report"),
            "error: Nothing recently done matches \u201Creport\u201D.");
}

TEST_F(ChangesTest, SnoozeAndMoveAskForTheTimeOnlyOnceTheEntryIsFound) {
  putDue("dentist", ItemKind::reminder, "Dentist", 1, 15);
  EXPECT_EQ(changed(Action::snooze, "dentist"),
            "Snooze until when? Like: @quenbo snooze dentist 1h");
  // A time made up of blanks counts as no time.
  EXPECT_EQ(changed(Action::move, "dentist", " \n "),
            "Move it to when? Like: @quenbo move dentist to fri 4pm");
  // The time is missing here too, but the failed search is reported first.
  EXPECT_EQ(changed(Action::snooze, "plumber"), "error: Nothing open matches \u201Cplumber\u201D.");

  // Counted from Tuesday 10 March, "fri" is the 13th; the entry was due on the 11th at 15:00.
  const std::string moved = changed(Action::move, "dentist", "fri 4pm");
  EXPECT_NE(moved.find(" moved to "), std::string::npos) << moved;
  EXPECT_EQ(testing::nyText(items.at("dentist").due), "2026-03-13 16:00");
}

TEST_F(ChangesTest, DeleteAsksAndUndoIgnoresTheName) {
  putItem("gym", ItemKind::todo, "Gym class");
  // Removal only asks at this point; the entry waits for the confirmation checked next.
  EXPECT_EQ(changed(Action::remove, "gym class"), "🗑 Delete Gym class? (yes / no)");
  EXPECT_TRUE(engine->pendingConfirmation());
  // The name matches no entry, yet no TargetError is thrown: undo does not resolve it. The
  // unconfirmed delete has left nothing to undo either.
  EXPECT_EQ(changed(Action::undo, "anything at all"), "Nothing to undo.");
}

}  // namespace
}  // namespace pavisk
