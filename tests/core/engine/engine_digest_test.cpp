/*
 * Runs the engine's two digests, the scheduled one that takes a start date and the one made on
 * command, against the fixture's stores and clock, and compares the texts whole. Tests put rows
 * straight into the item index to stand for items met elsewhere, and put items in the item store
 * to fill today's list. The digest joins both: today's list first, then the added items. Further
 * tests cover paging, the stored date of the last digest and a failing database.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/alert_settings.hpp"
#include "support/core_log.hpp"
#include "support/engine_fixture.hpp"

namespace pavisk::testing {
namespace {

// Both digests share this text on an empty day and differ only in the emoji put before it. The
// date in it has to match the fixture's clock.
constexpr const char* kEmptyDay = "Tue, Mar 10\nNothing due today. \U0001F389";

class EngineDigestTest : public EngineTest {
 protected:
  // An item first met outside the program, `hoursAgo` before now.
  void addedElsewhere(const std::string& title, const std::string& listName, double hoursAgo) {
    PavItem item;
    item.id = "ext-item-" + std::to_string(++added_);
    item.kind = ItemKind::todo;
    item.title = title;
    item.listName = listName;
    // Only the index gets the item, never the item store, so it can appear in the added block but
    // not in today's list.
    store->upsertIndex(item, IndexRow::State::open, clock.now().adding(-hoursAgo * 3600));
  }

  void announce(AnnounceMode mode) {
    // Loading first keeps the other alert settings as they are when the whole set is saved back.
    AlertSettings settings = AlertSettings::load(*store);
    settings.announce = mode;
    settings.save(*store);
  }

  // A todo due today at `hour` in the item store.
  void dueToday(const std::string& id, const std::string& title, int hour) {
    PavItem item = putItem(id, ItemKind::todo, title);
    item.due = nyTime(2026, 3, 10, hour, 0);
    item.dueHasTime = true;
    items.put(item);
  }

  // Makes each identifier new within a test, so a later row doesn't replace an earlier one, even
  // after the index has been emptied.
  int added_ = 0;
};

TEST_F(EngineDigestTest, AnEmptyDayStillGivesADigest) {
  // Without a date there is no added block, and an empty day counts as success, not as a failed
  // digest.
  EXPECT_EQ(engine->digest(std::nullopt),
            (Engine::ScheduledDigest{
                {"\u2600\uFE0F " + std::string(kEmptyDay), std::nullopt, false, false}, false}));
  EXPECT_EQ(engine->digestNow().text, "\U0001F4CB " + std::string(kEmptyDay));
}

TEST_F(EngineDigestTest, TodaysListIsNumberedAsTheTodayCommandWouldNumberIt) {
  // Stored in the opposite order to their times: the 11:00 item becomes number 1 and "a", at
  // 15:00, number 2.
  dueToday("a", "Call Ann", 15);
  dueToday("b", "Buy milk", 11);
  const std::string list = engine->list(list_filter::Today{}).text;
  // Empties the numbering first, so the entry looked up below can only come from the digest.
  store->setListContext({}, clock.now(), ConversationChannel::phone);

  EXPECT_EQ(engine->digest(std::nullopt).reply.text, "\u2600\uFE0F " + list);
  const auto second = store->listEntry(2, clock.now(), 1800, ConversationChannel::phone);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->itemID, "a");
}

TEST_F(EngineDigestTest, AddedElsewhereBlock) {
  struct Case {
    const char* name;
    int count;
    std::string block;  // what follows today's list
  };
  const std::string header = "\n\U0001F195 Added elsewhere:";
  auto lines = [](int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i)
      out += "\n\u2022 Item " + std::to_string(i) + " (Inbox)";
    return out;
  };
  // Eight is the last count shown in full; with ten, the two newest become "and 2 more".
  const std::vector<Case> cases = {
      {"none", 0, ""},
      {"one", 1, header + lines(1, 1)},
      {"exactly eight", 8, header + lines(1, 8)},
      {"ten: the eight oldest and a count", 10, header + lines(1, 8) + "\n\u2026and 2 more"},
  };
  for (const auto& c : cases) {
    // The cases share one store, so rows left by an earlier case would be counted again.
    store->database().write([](Connection& db) { db.execute("DELETE FROM item_index"); });
    // Oldest first: item 1 was first seen longest ago.
    for (int i = 1; i <= c.count; ++i)
      addedElsewhere("Item " + std::to_string(i), "Inbox", 20 - i);
    // The cutoff is 24 hours back, and even the oldest item was seen 19 hours ago, so the count
    // alone decides what is cut.
    EXPECT_EQ(engine->digest(clock.now().adding(-86400)).reply.text,
              "\u2600\uFE0F " + std::string(kEmptyDay) + c.block)
        << c.name;
  }
}

TEST_F(EngineDigestTest, OnlyItemsFirstSeenAfterTheDateAndWithAListNameInParentheses) {
  addedElsewhere("Too old", "Inbox", 30);
  addedElsewhere("No list", "", 5);
  addedElsewhere("Shopping", "Errands", 2);
  // 30 hours falls before the cutoff of 24; the items at 5 and 2 hours stay, older first.
  EXPECT_EQ(engine->digest(clock.now().adding(-24 * 3600)).reply.text,
            "\u2600\uFE0F " + std::string(kEmptyDay) +
                "\n\U0001F195 Added elsewhere:\n\u2022 No list\n\u2022 Shopping (Errands)");
}

TEST_F(EngineDigestTest, DigestCommandListsAddedItemsOnlyWhenTheyAreAnnouncedInTheDigest) {
  addedElsewhere("Day old", "Inbox", 25);
  addedElsewhere("Recent", "Inbox", 3);
  const std::string recentOnly = "\n\U0001F195 Added elsewhere:\n\u2022 Recent (Inbox)";
  const std::string both =
      "\n\U0001F195 Added elsewhere:\n\u2022 Day old (Inbox)\n\u2022 Recent (Inbox)";
  struct Case {
    AnnounceMode mode;
    std::optional<double> sentHoursAgo;  // "digest_sent_at"
    std::string block;
  };
  // The items are 25 and 3 hours old: a digest sent 48 hours ago lets both in, one sent an hour
  // ago neither, and then the heading goes too. The last two cases keep the 48 hours, so only the
  // mode can empty the block.
  const std::vector<Case> cases = {
      // Without a last digest: the last 24 hours.
      {AnnounceMode::digest, std::nullopt, recentOnly},
      {AnnounceMode::digest, 48, both},
      {AnnounceMode::digest, 1, ""},
      {AnnounceMode::instant, 48, ""},
      {AnnounceMode::off, 48, ""},
  };
  for (const auto& c : cases) {
    announce(c.mode);
    store->setDateSetting("digest_sent_at",
                          c.sentHoursAgo
                              ? std::optional<Date>(clock.now().adding(-*c.sentHoursAgo * 3600))
                              : std::nullopt);
    EXPECT_EQ(engine->digestNow().text, "\U0001F4CB " + std::string(kEmptyDay) + c.block)
        << rawValue(c.mode) << " " << c.sentHoursAgo.value_or(-1);
  }
  // The digest command does not move the scheduled digest's date.
  EXPECT_EQ(store->dateSetting("digest_sent_at"), clock.now().adding(-48 * 3600));
}

TEST_F(EngineDigestTest, DigestCommandReadsANonNumberAsNoLastDigest) {
  addedElsewhere("Day old", "Inbox", 25);
  addedElsewhere("Recent", "Inbox", 3);
  // Stored as plain text, since the date setter could not write such a value. The fallback is the
  // last 24 hours, which leaves out the item of 25 hours.
  store->setSetting("digest_sent_at", "yesterday");
  EXPECT_EQ(engine->digestNow().text, "\U0001F4CB " + std::string(kEmptyDay) +
                                          "\n\U0001F195 Added elsewhere:\n\u2022 Recent (Inbox)");
}

TEST_F(EngineDigestTest, ALongScheduledDigestIsPagedAndTheRestKeptForMore) {
  std::string whole = "\u2600\uFE0F " + std::string(kEmptyDay) + "\n\U0001F195 Added elsewhere:";
  for (int i = 1; i <= 8; ++i) {
    // A different letter for each title, "b" to "i", makes a lost or swapped line show up in the
    // comparison.
    const std::string title(300, static_cast<char>('a' + i));
    addedElsewhere(title, "Inbox", 10 - i);
    whole += "\n\u2022 " + title + " (Inbox)";
  }
  const Engine::ScheduledDigest digest = engine->digest(clock.now().adding(-86400));
  EXPECT_FALSE(digest.failed);
  const std::string& first = digest.reply.text;
  // A shorter text would make the unsigned subtraction below wrap around and substr throw.
  ASSERT_GT(first.size(), 7u);
  EXPECT_EQ(first.substr(first.size() - 7), "\n(more)");
  // The marker is cut off and a newline put back between pages, because pages break at line ends
  // and drop that newline.
  std::string joined = first.substr(0, first.size() - 7);
  for (const auto& page : engine->takePages(10).pages)
    joined += "\n" + page;
  EXPECT_EQ(joined, whole);
}

TEST_F(EngineDigestTest, AFailedScheduledDigestIsReportedAsFailedAndKeepsTheStoredPages) {
  engine->paginate(EngineReply{std::string(1600, 'x'), std::nullopt, false, false});
  const std::vector<std::string> pages = engine->storedPages();
  // With the index gone, reading the added items throws inside the digest.
  store->database().write([](Connection& db) { db.execute("DROP TABLE item_index"); });

  // Capturing starts after the setup, so the single line counted below comes from the digest.
  ScopedLogCapture logs;
  const Engine::ScheduledDigest digest = engine->digest(clock.now().adding(-86400));
  EXPECT_TRUE(digest.failed);
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_NE(logs.lines()[0].find("make digest failed: "), std::string::npos);
  // Searching backwards from position 0 makes this a test of the beginning only; the next check
  // wants some text after the sign.
  EXPECT_EQ(digest.reply.text.rfind("\u26A0\uFE0F ", 0), 0u) << digest.reply.text;
  EXPECT_GT(digest.reply.text.size(), std::string("\u26A0\uFE0F ").size());
  EXPECT_EQ(digest.reply.itemID, std::nullopt);
  // A failed digest must not replace the pages the user can still ask for.
  EXPECT_EQ(engine->storedPages(), pages);
  // The command reports its failure to the dispatcher instead.
  EXPECT_ANY_THROW(engine->digestNow());
}

}  // namespace
}  // namespace pavisk::testing
