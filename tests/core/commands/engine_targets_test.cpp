/*
 * Checks how the engine turns a list number, the entry replied to and the last alert into the one
 * entry a command acts on, and how it answers when there is none it can use. Lists go straight
 * into the store, stamped by the fixture's clock, so a test lays out rows and then moves the clock
 * to age them. The stamps on those rows are also what the note about a change on another device is
 * measured from. The last test needs no fixture: it fixes the text form of the references that
 * rows and replies carry.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/engine/engine.hpp"
#include "core/engine/target_error.hpp"
#include "support/engine_fixture.hpp"
#include "support/failures.hpp"

namespace pavisk {
namespace {

using testing::EngineTest;
using testing::failureText;

// One text answers an expired list, another channel's list and a number past the last row, so
// every test that asks for a missing row asks for 3.
const std::string kExpired3 =
    "No item 3 in your last list (numbers expire after 30 minutes). Send today for a fresh one.";
const std::string kWhichOne = "Which one? Send today, then e.g. done 2.";

class EngineTargetsTest : public EngineTest {
 protected:
  // A list on `channel` whose rows 1, 2, 3 name `refs`, made now.
  void list(std::vector<std::string> refs,
            ConversationChannel channel = ConversationChannel::phone) {
    std::vector<ListEntry> rows;
    // Numbers start at 1, so refs[0] becomes row 1. The clock's time in each row is the
    // last-modified time that a later change is compared with.
    for (std::size_t i = 0; i < refs.size(); ++i)
      rows.push_back(
          ListEntry{static_cast<std::int64_t>(i + 1), refs[i], "todo", clock.now(), std::nullopt});
    store->setListContext(rows, clock.now(), channel);
  }
};

TEST_F(EngineTargetsTest, AListNumberNamesItsRowForThirtyMinutes) {
  list({"item-1", "note:4", "bookmark:7"});
  EXPECT_EQ(engine->target(1, std::nullopt), EngineRef::item("item-1"));
  EXPECT_EQ(engine->target(2, std::nullopt), EngineRef::note(4));
  EXPECT_EQ(engine->target(3, std::nullopt), EngineRef::bookmark(7));

  // 29 * 60 + 59 is 1799 seconds, one short of the limit; the two seconds added next make 1801,
  // one past it.
  clock.advance(29 * 60 + 59);
  EXPECT_EQ(engine->target(3, std::nullopt), EngineRef::bookmark(7));
  clock.advance(2);
  EXPECT_EQ(failureText([&] { engine->target(3, std::nullopt); }), kExpired3);
}

TEST_F(EngineTargetsTest, AnotherChannelsListDoesNotCount) {
  list({"item-1", "item-2", "item-3"}, ConversationChannel::app);
  EXPECT_EQ(failureText([&] { engine->target(3, std::nullopt); }), kExpired3);
}

TEST_F(EngineTargetsTest, ANumberWinsOverEverythingElseEvenWhenItsRowIsMissing) {
  list({"item-1"});
  engine->setLastAlert("alert-item");
  // Row 1 exists, so neither the reply nor the alert is looked at. Number 3 has no row and fails,
  // though both could have stood in: a mistyped number must not act on some other entry.
  EXPECT_EQ(engine->target(1, "reply-item"), EngineRef::item("item-1"));
  EXPECT_EQ(failureText([&] { engine->target(3, "reply-item"); }), kExpired3);
}

TEST_F(EngineTargetsTest, WithoutANumberTheReplyThenTheAlertAreMeant) {
  EXPECT_EQ(failureText([&] { engine->target(std::nullopt, std::nullopt); }), kWhichOne);
  engine->setLastAlert("alert-item");
  EXPECT_EQ(engine->target(std::nullopt, std::nullopt), EngineRef::item("alert-item"));
  // The alert is still set here, so this shows the reply beating it.
  EXPECT_EQ(engine->target(std::nullopt, "note:12"), EngineRef::note(12));
}

TEST_F(EngineTargetsTest, RequiringAnItemRefusesBookmarksNotesAndGoneItems) {
  putItem("item-1", ItemKind::todo, "Buy milk");
  EXPECT_EQ(engine->requireItem(EngineRef::item("item-1")).title, "Buy milk");
  EXPECT_EQ(failureText([&] { engine->requireItem(EngineRef::bookmark(3)); }),
            "That only works on reminders and events.");
  EXPECT_EQ(failureText([&] { engine->requireItem(EngineRef::note(3)); }),
            "That only works on reminders and events.");
  // The reference itself is well formed; it fails only because no item has that id.
  EXPECT_EQ(failureText([&] { engine->requireItem(EngineRef::item("gone")); }),
            "That item no longer exists.");
  EXPECT_THROW(engine->requireItem(EngineRef::note(3)), TargetError);
}

TEST_F(EngineTargetsTest, AnItemChangedMoreThanASecondAfterTheListGetsTheNote) {
  const std::string note =
      " (It was changed on another device after your list, so this used the latest version.)";
  list({"item-1"});
  PavItem item = putItem("item-1", ItemKind::todo, "Buy milk");
  struct Case {
    std::optional<std::int64_t> number;
    std::optional<double> changedAfter;
    std::string expected;
  };
  // Row 1 was stamped now: a change exactly 1.0 second later is let pass, 1.5 is not. An item
  // without a time, a command without a number, and a number without a row have nothing to
  // compare, so even 5 seconds gives no note.
  const std::vector<Case> cases = {
      {1, 1.0, ""}, {1, 1.5, note}, {1, std::nullopt, ""}, {std::nullopt, 5.0, ""}, {2, 5.0, ""},
  };
  for (const Case& c : cases) {
    item.lastModified =
        c.changedAfter ? std::optional(clock.now().adding(*c.changedAfter)) : std::nullopt;
    EXPECT_EQ(engine->changedElsewhere(c.number, item), c.expected);
  }
}

TEST_F(EngineTargetsTest, AListRowWithoutALastModifiedTimeNeverGetsTheNote) {
  store->setListContext({ListEntry{1, "item-1", "todo", std::nullopt, std::nullopt}}, clock.now(),
                        ConversationChannel::phone);
  PavItem item = putItem("item-1", ItemKind::todo, "Buy milk");
  item.lastModified = clock.now().adding(60);
  EXPECT_EQ(engine->changedElsewhere(1, item), "");
}

TEST(EngineReferences, EncodeAndDecodeAreTheReferenceText) {
  EXPECT_EQ(Engine::encode(EngineRef::bookmark(7)), "bookmark:7");
  EXPECT_EQ(Engine::encode(EngineRef::item("ABC-1")), "ABC-1");
  EXPECT_EQ(Engine::encode(EngineRef::note(-3)), "note:-3");
  // A sign before the digits is read as part of the number, a space is not. What fails to read as
  // a number is taken whole as an item id instead of being refused.
  EXPECT_EQ(Engine::decode("bookmark:+42"), EngineRef::bookmark(42));
  EXPECT_EQ(Engine::decode("bookmark: 42"), EngineRef::item("bookmark: 42"));
}

}  // namespace
}  // namespace pavisk
