/*
 * Checks the short questions the engine settles from what it already holds: when or where the
 * entries just shown are, what the date or time is, and whether any saved entry matches some
 * words. Tests first show entries, which catalogues them and renders an answer citing their
 * numbers; from then on isDetailFollowUp judges whether a question is about them and
 * detailFollowUp writes the reply. Both detailFollowUp and hasEntries work on the catalog that
 * numbers entries, the first leaving the shown entries in it and the second restoring what was
 * there, so several tests look at the catalog afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "core/store/app_store.hpp"
#include "core/store/database.hpp"
#include "support/found_entries.hpp"
#include "support/lookup_fixture.hpp"

namespace pavisk::testing {
namespace {

// Now is Tuesday 10 March 2026, 9:00 in New York.
class DetailFollowUpTest : public LookupTest {
 protected:
  // Tests pass the time in explicitly, so they can ask as if later without moving the clock.
  Date now() const { return clock.now(); }
  // A day of March 2026 in New York; without an hour it is midnight.
  Date on(int day, int hour = 0, int minute = 0) const {
    return nyTime(2026, 3, day, hour, minute);
  }
  // Renders the entries as the last answer, each cited in order.
  void show(const std::vector<Found>& entries) {
    // Entries must be catalogued before rendering, because the answer cites them by catalog
    // number. Entries catalogued earlier stay in the catalog, but only the cited ones count as
    // shown.
    std::vector<int> numbers;
    for (const Found& entry : entries)
      numbers.push_back(engine->catalog(entry));
    engine->render(AskAnswer{"Shown", numbers, false}, now(), false);
  }
  // Has both a list and a place, so tests can tell which of the two a question may mention.
  static Found dentist() {
    Found f = foundEntry("Dentist appointment", Found::Kind::event, std::nullopt,
                         nyTime(2026, 3, 11, 14, 0), "2:00 PM");
    f.list = "Health";
    f.place = "Main Street";
    return f;
  }
};

TEST_F(DetailFollowUpTest, WhatWasShownLivesHalfAnHour) {
  EXPECT_FALSE(engine->isDetailFollowUp("when is it?", now()));  // nothing shown yet
  show({dentist()});
  // The limit itself is excluded: 1799 seconds after showing still counts, 1800 does not.
  EXPECT_TRUE(engine->isDetailFollowUp("when is it?", now().adding(1799)));
  EXPECT_FALSE(engine->isDetailFollowUp("when is it?", now().adding(1800)));
}

TEST_F(DetailFollowUpTest, OneToThreeEntriesShown) {
  // Four entries are too many for "it" to refer to; showing three afterwards replaces them.
  show({foundEntry("A"), foundEntry("B"), foundEntry("C"), foundEntry("D")});
  EXPECT_FALSE(engine->isDetailFollowUp("when is it?", now()));
  show({foundEntry("A"), foundEntry("B"), foundEntry("C")});
  EXPECT_TRUE(engine->isDetailFollowUp("when is it?", now()));
}

TEST_F(DetailFollowUpTest, EveryWordIsADetailWordOrKnown) {
  show({dentist()});
  // One unknown word is enough to refuse. "den" passes as the start of Dentist and "health" as the
  // list's name, while "the health one" fails on "one", since "the" and "health" both pass in
  // other rows.
  const std::pair<const char*, bool> cases[] = {
      {"when is the dentist", true},
      {"When\u2019s it happening?", false},  // "when's" is no detail word
      {"what time does it start", true},
      {"when is the dentist in town", false},
      {"where is the checkup", false},
      {"where is it held on main street", false},  // the place is not known text
      {"when is the den", true},
      {"how long until the health one", false},
      {"how long until health", true},
      {"is it at 2", false},  // no when or where
      {"WHEN?", true},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(engine->isDetailFollowUp(text, now()), expected);
  }
}

TEST_F(DetailFollowUpTest, WhereAnswersInTheOrderShown) {
  Found home = foundEntry("Party", Found::Kind::event, std::nullopt, on(11, 19), "7:00 PM");
  home.place = "Sam's house";
  Found nowhere = foundEntry("Gym", Found::Kind::todo, Found::Status::open, on(11, 20), "8:00 PM");
  // Catalogued but not shown, so it must appear neither in the reply nor in the catalog
  // afterwards.
  engine->catalog(foundEntry("Unrelated"));
  show({home, nowhere});

  const std::optional<EngineReply> reply = engine->detailFollowUp("Where is it?", now());
  ASSERT_TRUE(reply);
  // One sentence for each entry comes first, then the numbered rows. An entry without a place gets
  // a sentence saying so instead of being skipped.
  EXPECT_EQ(*reply, textReply("“Party” is at Sam's house.\nNo place is saved for “Gym”.\n\n📅 1. "
                              "Party\n\u2003\u2003\u2002Tomorrow 7:00 PM · Sam's house\n☐ 2. "
                              "Gym\n\u2003\u2003\u2002Tomorrow 8:00 PM"));
  // The catalog has been replaced by the two entries shown; the unrelated one is gone.
  ASSERT_EQ(engine->askFound().size(), 2u);
  EXPECT_EQ(engine->askFound()[0].title, "Party");
  // The remembered turn keeps the sentences but shortens the rows to a bracketed list of numbers
  // and titles.
  EXPECT_EQ(engine->askTurns().back(),
            (AskTurn{"Where is it?",
                     "“Party” is at Sam's house.\nNo place is saved for “Gym”. [listed: 1. Party; "
                     "2. Gym]"}));
  // The rows are also saved as the phone's last list, so a later "2" means Gym.
  EXPECT_EQ(store->listEntry(2, now(), 1800, ConversationChannel::phone)->itemID, "id-Gym");
}

TEST_F(DetailFollowUpTest, WhenAnswersWithWhenSentences) {
  show({dentist()});
  EXPECT_EQ(engine->detailFollowUp("when is the dentist", now())->text,
            "“Dentist appointment” is tomorrow at 2:00 PM.\n\n📅 1. Dentist "
            "appointment\n\u2003\u2003\u2002Tomorrow 2:00 PM · Main Street · Health");
  // "party" is not in what was shown, so there is no reply at all rather than one about the
  // dentist.
  EXPECT_EQ(engine->detailFollowUp("when is the party", now()), std::nullopt);
}

// A detail word that a saved title holds beside the follow-up's other words
// is a name: "when do I call Will?" asks about Call Will, not about the Call
// mom shown; "when will it be?" still asks about Call mom.
TEST_F(DetailFollowUpTest, ADetailWordThatASavedTitleHoldsIsAName) {
  // Both entries are saved, but only Call mom is shown, so Call Will can be found only by looking
  // at the saved titles.
  putOpen("mom", ItemKind::todo, "Call mom", on(11));
  putOpen("will", ItemKind::reminder, "Call Will", on(11, 15), true);
  show({foundEntry("Call mom", Found::Kind::todo, Found::Status::open, on(11))});
  // The first check lets the question through, because "will" is a detail word and "call" is in
  // the shown title. Only detailFollowUp compares with saved titles and gives up.
  ASSERT_TRUE(engine->isDetailFollowUp("when do I call Will?", now()));
  EXPECT_EQ(engine->detailFollowUp("when do I call Will?", now()), std::nullopt);
  // No saved title holds "will" together with "mom", so "will" stays a plain detail word here.
  // Finding the sentence at position 0 means that the reply starts with it.
  EXPECT_EQ(engine->detailFollowUp("when will I call mom?", now())
                ->text.rfind("\u201CCall mom\u201D is due tomorrow.", 0),
            0u);
  EXPECT_EQ(engine->detailFollowUp("when will it be?", now())
                ->text.rfind("\u201CCall mom\u201D is due tomorrow.", 0),
            0u);
}

// What was shown of the calendars is answered for only while they can be
// read: the access error the lists give, not the reading from before. The
// entries shown of the program's own (links, notes) are answered for still.
TEST_F(DetailFollowUpTest, EntriesOfCalendarsThatCannotBeReadAreNotAnsweredFor) {
  const std::string noReminders =
      "\u26A0\uFE0F No access to Reminders. Let yourself read and write the calendar folder "
      "(chmod -R u+rwX on it), then try again.";
  const std::string noCalendars =
      "\u26A0\uFE0F No access to Calendars. Let yourself read and write the calendar folder "
      "(chmod -R u+rwX on it), then try again.";
  const Found gym =
      foundEntry("Gym", Found::Kind::todo, Found::Status::open, on(11, 20), "8:00 PM");
  const Found idea = foundEntry("Idea", Found::Kind::note, std::nullopt);
  items.eventAccess = false;
  show({dentist()});
  // The error is the whole reply, with no sentence or rows from the earlier reading.
  EXPECT_EQ(engine->detailFollowUp("when is the dentist", now()), textReply(noCalendars));
  show({gym, idea});
  EXPECT_EQ(engine->detailFollowUp("when is it?", now())->text.find("\u26A0"), std::string::npos);
  items.reminderAccess = false;
  // One entry that cannot be read is enough: the note shown beside Gym is not answered for either.
  EXPECT_EQ(engine->detailFollowUp("when is it?", now()), textReply(noReminders));
  // With the note alone the reply comes back, though both kinds of access are off.
  show({idea});
  EXPECT_EQ(
      engine->detailFollowUp("when is it?", now())->text.rfind("\u201CIdea\u201D has no date.", 0),
      0u);
}

TEST_F(DetailFollowUpTest, WhenSentences) {
  Found rent =
      foundEntry("Pay rent", Found::Kind::reminder, Found::Status::overdue, on(8, 9), "9:00 AM");
  Found today =
      foundEntry("Call", Found::Kind::reminder, Found::Status::overdue, on(10, 8), "8:00 AM");
  // The wording follows the status and not the date: Old lies in the past but has no overdue
  // status, so it "is due". Near days are named by word or weekday, as with Trip three days ahead,
  // while Taxes ten days ahead and the past Pay rent get a full date. The time is added only where
  // the entry carries a time text, so Dinner at midnight has none.
  const std::pair<Found, const char*> cases[] = {
      {rent, "“Pay rent” was due Sun, Mar 8 at 9:00 AM and is overdue."},
      {today, "“Call” was due today at 8:00 AM and is overdue."},
      {foundEvent("Dinner", on(11, 0)), "“Dinner” is tomorrow."},
      {foundEvent("Party", on(11), "all day"), "“Party” is tomorrow at all day."},
      {foundEvent("Trip", on(13, 6), "6:00 AM"), "“Trip” is Fri at 6:00 AM."},
      {foundEntry("Site", Found::Kind::link, std::nullopt), "“Site” has no date."},
      {foundEntry("Idea", Found::Kind::note, std::nullopt), "“Idea” has no date."},
      {foundEntry("Milk", Found::Kind::todo), "“Milk” has no date or time set."},
      {foundEntry("Gym", Found::Kind::todo, Found::Status::done, on(10, 7), "7:00 AM"),
       "“Gym” was done today at 7:00 AM."},
      {foundEntry("Taxes", Found::Kind::task, Found::Status::open, on(20)),
       "“Taxes” is due Fri, Mar 20."},
      {foundEntry("Old", Found::Kind::task, std::nullopt, on(1)), "“Old” is due Sun, Mar 1."},
  };
  for (const auto& [entry, sentence] : cases) {
    SCOPED_TRACE(entry.title);
    EXPECT_EQ(engine->whenSentence(entry, now()), sentence);
  }
}

TEST_F(DetailFollowUpTest, ClockReplies) {
  // A null reply marks a text that is not a clock question. Case, closing punctuation and outer
  // blanks do not matter, but the whole text has to fit: "time" alone is too little, and
  // "tomorrow" or "the meeting" asks for something else.
  const std::pair<const char*, const char*> cases[] = {
      {"what\u2019s the date?", "It's Tuesday, March 10."},
      {"What is today", "It's Tuesday, March 10."},
      {"what day is it today", "It's Tuesday, March 10."},
      {"what day is it tomorrow", nullptr},
      {"todays date", "It's Tuesday, March 10."},
      {"current time right now", "It's 9:00 AM, Tuesday, March 10."},
      {"What time is it?!", "It's 9:00 AM, Tuesday, March 10."},
      {"  time now  ", "It's 9:00 AM, Tuesday, March 10."},
      {"time", nullptr},
      {"what time is the meeting", nullptr},
      {"", nullptr},
  };
  for (const auto& [text, reply] : cases) {
    SCOPED_TRACE(text);
    const std::optional<EngineReply> got = engine->clockReply(text, now());
    if (reply)
      EXPECT_EQ(got, textReply(reply));
    else
      EXPECT_EQ(got, std::nullopt);
  }
}

TEST_F(DetailFollowUpTest, EntriesCheckLeavesTheCatalogAsItWas) {
  // Stands for an earlier answer's entry; the searches below must neither drop it nor add to it.
  engine->catalog(foundEntry("Kept"));
  putOpen("r1", ItemKind::reminder, "Renew passport", on(20));
  putEvent("e1", "Quarterly review", on(12, 10));
  putLink("https://example.com/recipes", std::string("Lasagne recipes"));
  putNote("Packing list for the lake trip");

  EXPECT_TRUE(engine->hasEntries("passport"));
  EXPECT_TRUE(engine->hasEntries("quarterly review"));
  EXPECT_TRUE(engine->hasEntries("lasagne"));
  EXPECT_FALSE(engine->hasEntries("submarine"));
  // Without words to search for, the answer is no, not a match with everything.
  EXPECT_FALSE(engine->hasEntries(""));
  ASSERT_EQ(engine->askFound().size(), 1u);
  EXPECT_EQ(engine->askFound()[0].title, "Kept");

  // Without reminders and calendars, or with a store that fails, links and
  // notes are still searched.
  items.reminderAccess = false;
  items.eventAccess = false;
  // The reminder is still stored but cannot be read now, so it counts as not found.
  EXPECT_FALSE(engine->hasEntries("passport"));
  EXPECT_TRUE(engine->hasEntries("lake trip"));
  items.reminderAccess = true;
  items.eventAccess = true;
  // Access is granted again, but reads themselves fail; this must be survived just like missing
  // access.
  items.failReads = "store offline";
  EXPECT_FALSE(engine->hasEntries("passport"));
  EXPECT_TRUE(engine->hasEntries("lasagne"));
  EXPECT_EQ(engine->askFound().size(), 1u);

  // A search that fails finds nothing.
  store->database().write([](Connection& c) { c.execute("DROP TABLE bookmark_tags"); });
  store->database().write([](Connection& c) { c.execute("DROP TABLE bookmarks"); });
  EXPECT_FALSE(engine->hasEntries("lasagne"));
  // The notes were not touched, yet the failed link search makes the whole check answer no.
  EXPECT_FALSE(engine->hasEntries("lake trip"));
  // The earlier catalog is put back even when the search fails midway.
  ASSERT_EQ(engine->askFound().size(), 1u);
  EXPECT_EQ(engine->askFound()[0].title, "Kept");
}

// A detail follow-up and the entries check put a catalog in place of the one
// there was; what is catalogued afterwards is numbered as the new catalog
// holds it. A detail follow-up catalogues the entries shown in the order
// shown, which need not be the order they were catalogued in.
TEST_F(DetailFollowUpTest, ACatalogPutInPlaceNumbersItsEntriesAsItHoldsThem) {
  const Found later = foundEntry("Later", Found::Kind::todo, Found::Status::open, on(12));
  const Found sooner = foundEntry("Sooner", Found::Kind::todo, Found::Status::open, on(11));
  putOpen("r1", ItemKind::reminder, "Renew passport", on(20));
  // The steps return void because ASSERT_TRUE leaves its function with a bare return; a failure
  // ends only the lambda, not the test around it.
  const std::pair<const char*, std::function<void()>> replacements[] = {
      {"detail follow-up",
       [&] {
         show({later, sooner});
         ASSERT_TRUE(engine->detailFollowUp("when is it?", now()));
       }},
      {"entries check",
       [&] {
         show({later, sooner});
         ASSERT_TRUE(engine->hasEntries("passport"));
       }},
      {"detail follow-up, then the entries check",
       [&] {
         show({later, sooner});
         ASSERT_TRUE(engine->detailFollowUp("when is it?", now()));
         ASSERT_TRUE(engine->hasEntries("passport"));
       }},
  };
  for (const auto& [name, replace] : replacements) {
    SCOPED_TRACE(name);
    // Each round must start from an empty catalog, or entries and numbers from the round before
    // would hide a wrong one.
    engine->resetAskConversation();
    replace();
    // A copy, since the calls to catalog below work on the very list being walked.
    const std::vector<Found> held = engine->askFound();
    ASSERT_EQ(held.size(), 2u);
    for (std::size_t i = 0; i < held.size(); ++i) {
      // Cataloguing an entry that is already held must give back its present number. Numbers left
      // over from the replaced catalog could point at the other entry or past the end, which the
      // next checks catch.
      const int n = engine->catalog(held[i]);
      ASSERT_GE(n, 1);
      ASSERT_LE(static_cast<std::size_t>(n), engine->askFound().size());
      EXPECT_EQ(engine->askFound()[static_cast<std::size_t>(n) - 1].title, held[i].title);
    }
    // Two entries are held, so a new one must become number 3; any other number would mean that
    // the known entries were added again or that old numbering was kept.
    EXPECT_EQ(engine->catalog(foundEntry("New")), 3);
    EXPECT_EQ(engine->askFound().size(), 3u);
  }
}

}  // namespace
}  // namespace pavisk::testing
