/*
 * Drives AppStore's bookmark calls against an in-memory database: saving and merging by URL,
 * deletion and revival, listing, the preview and summary queues, editing and restoring. The
 * fixture gives each test a new store, and the tests compare what a call returns, or a fresh load
 * by id, with the state they expect. Times are passed in explicitly, so the tests decide which
 * bookmark is newer. A few tests reach past the store with raw SQL, to plant rows its own calls
 * would not write or to count what it keeps.
 */
#include <gtest/gtest.h>

#include "model/item_store_error.hpp"
#include "core/store/app_store.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using Tags = std::vector<std::string>;

using testing::tick;
using testing::url;

class BookmarkStoreTest : public ::testing::Test {
 protected:
  // Each call passes the same guid, so separate rows show that the URL, not the guid, identifies a
  // bookmark. Saves that leave out the time share tick(0), and a listing then puts the higher id
  // first.
  Bookmark save(const std::string& link, std::optional<std::string> title = std::nullopt,
                Tags tags = {}, Date when = tick(0), std::optional<Url> image = std::nullopt,
                std::optional<Url> icon = std::nullopt) {
    return store->saveBookmark(url(link), title, std::nullopt, std::nullopt, image, icon, tags,
                               "guid", when);
  }
  // Returns the ids in the store's own order, so comparing against a vector checks the ordering as
  // well as the membership. The default limit is far above the number of rows a test saves.
  std::vector<int64_t> listed(std::optional<std::string> tag = std::nullopt,
                              std::optional<std::string> query = std::nullopt, int limit = 100) {
    std::vector<int64_t> ids;
    for (const auto& b : store->bookmarks(tag, query, limit))
      ids.push_back(b.id);
    return ids;
  }
  static std::vector<int64_t> idsOf(const std::vector<Bookmark>& list) {
    std::vector<int64_t> ids;
    for (const auto& b : list)
      ids.push_back(b.id);
    return ids;
  }
  // Counts the link rows in the table itself, without loading a Bookmark. COUNT(*) yields one row
  // with a non-null integer even when nothing matches, so both dereferences hold.
  int64_t tagRows(int64_t id) {
    return store->database().read([&](Connection& c) {
      return *c.fetchOne("SELECT COUNT(*) FROM bookmark_tags WHERE bookmark_id = ?", {id},
                         [](const Row& r) { return *r.integerAt(0); });
    });
  }

  // The clock must be declared before the store: members are initialised in declaration order, and
  // the store is built from the clock. It stands at tick(1000), later than the times the tests
  // pass, so a date taken from it by mistake would show up.
  testing::ManualClock clock{tick(1000)};
  std::unique_ptr<AppStore> store = AppStore::inMemory(clock);
};

TEST_F(BookmarkStoreTest, SavingTheSameUrlAgainMergesIntoItsRow) {
  const Bookmark first =
      store->saveBookmark(url("https://a.example/x"), "Old", "Site", "Desc", std::nullopt,
                          std::nullopt, {"b", "a", "b"}, "g1", tick(0));
  EXPECT_EQ(first.title, "Old");
  // The input {"b", "a", "b"} comes back without its duplicate and in sorted order.
  EXPECT_EQ(first.tags, (Tags{"a", "b"}));
  EXPECT_EQ(first.createdAt, tick(0));

  // In a save, nullopt means "nothing to say", so the stored title, site and summary survive. Tags
  // are joined instead of replaced: {"a", "b"} with {"c", "a"} gives {"a", "b", "c"}. The creation
  // time stays at tick(0) although this save happens at tick(50), so saving again does not move a
  // bookmark up the list.
  const Bookmark untitled =
      store->saveBookmark(url("https://a.example/x"), std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, {"c", "a"}, "g2", tick(50));
  EXPECT_EQ(untitled.id, first.id);
  EXPECT_EQ(untitled.title, "Old");
  EXPECT_EQ(untitled.site, "Site");
  EXPECT_EQ(untitled.summary, "Desc");
  EXPECT_EQ(untitled.tags, (Tags{"a", "b", "c"}));
  EXPECT_EQ(untitled.createdAt, tick(0));

  // An empty string is a value, unlike nullopt: the summary "" overwrites "Desc". An empty tag
  // list adds nothing and removes nothing.
  const Bookmark retitled = store->saveBookmark(url("https://a.example/x"), "New", std::nullopt, "",
                                                std::nullopt, std::nullopt, {}, "g3", tick(60));
  EXPECT_EQ(retitled.title, "New");
  EXPECT_EQ(retitled.summary, "");
  EXPECT_EQ(retitled.tags, (Tags{"a", "b", "c"}));
  // The returned bookmark must equal a fresh load, which shows that the save reports the merged
  // row and not just its own arguments.
  EXPECT_EQ(store->bookmark(first.id), retitled);
}

TEST_F(BookmarkStoreTest, SavingTheUrlOfADeletedBookmarkRevivesItWithItsTags) {
  const Bookmark b = save("https://a.example/", "T", {"old"});
  store->deleteBookmark(b.id, tick(10));
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(store->bookmark(b.id).has_value()) << "deleted rows still load";

  // The URL still belongs to the deleted row, so the save brings that row back under its old id.
  // The tags are joined as in a merge with a live row, and the creation time stays at tick(0)
  // instead of moving to tick(20).
  const Bookmark revived = save("https://a.example/", std::nullopt, {"new"}, tick(20));
  EXPECT_EQ(revived.id, b.id);
  EXPECT_EQ(revived.tags, (Tags{"new", "old"}));
  EXPECT_EQ(revived.createdAt, tick(0));
  EXPECT_EQ(listed(), (std::vector<int64_t>{b.id}));
}

// A save tells whether its link was saved already: the live bookmark as it
// was before the save; nothing for a new link or a deleted one it revives.
TEST_F(BookmarkStoreTest, ASaveTellsTheLiveBookmarkItMergedIntoAsItWas) {
  const auto saveTelling = [&](const std::string& title, const Tags& tags, Date when) {
    // Starts out holding a bookmark on purpose. If it began empty, a save that never touched it
    // would pass the nullopt checks below.
    std::optional<Bookmark> before = Bookmark{};
    const Bookmark saved =
        store->saveBookmark(url("https://a.example/x"), title, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, tags, "guid", when, before);
    return std::make_pair(saved, before);
  };
  const auto [first, nothingBefore] = saveTelling("Old", {"a"}, tick(0));
  EXPECT_EQ(nothingBefore, std::nullopt);

  const auto [again, before] = saveTelling("New", {"b"}, tick(10));
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.title, "New");
  // The copy still has the title "Old" and only the tag "a", so it must be read before the merge
  // writes "New" and adds "b".
  EXPECT_EQ(before, first);

  store->deleteBookmark(first.id, tick(20));
  const auto [revived, deletedBefore] = saveTelling("Newer", {}, tick(30));
  EXPECT_EQ(revived.id, first.id);
  EXPECT_EQ(deletedBefore, std::nullopt);
}

// URLs are compared as exact text, down to the case of the host, so no two of these four links
// merge. The count from tick(0) finds all four because its lower bound is inclusive.
TEST_F(BookmarkStoreTest, UrlsDifferingInTrailingSlashOrCaseAreDistinct) {
  const char* links[] = {"https://a.example/x", "https://a.example/x/", "https://A.example/x",
                         "https://a.example/X"};
  std::set<int64_t> ids;
  for (const char* link : links)
    ids.insert(save(link).id);
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(store->bookmarkCount(tick(0)), 4);
}

// A save that brings an image or an icon does not wait for a preview, while the summary queue
// takes bookmarks with or without pictures. The queue runs newest first: times 1, 2 and 3 come
// back as 3, 2, 1, and a limit of 2 leaves out the oldest.
TEST_F(BookmarkStoreTest, QueuesFollowPreviewAndSummaryState) {
  const int64_t plain = save("https://a.example/1", {}, {}, tick(1)).id;
  const int64_t withImage =
      save("https://a.example/2", {}, {}, tick(2), url("https://a.example/i.jpg")).id;
  const int64_t withIcon =
      save("https://a.example/3", {}, {}, tick(3), std::nullopt, url("https://a.example/f.ico")).id;
  EXPECT_EQ(idsOf(store->bookmarksNeedingPreview(10)), (std::vector<int64_t>{plain}));
  EXPECT_EQ(idsOf(store->bookmarksNeedingSummary(10)),
            (std::vector<int64_t>{withIcon, withImage, plain}));
  EXPECT_EQ(idsOf(store->bookmarksNeedingSummary(2)), (std::vector<int64_t>{withIcon, withImage}));

  store->deleteBookmark(withIcon, tick(5));
  EXPECT_EQ(idsOf(store->bookmarksNeedingSummary(10)), (std::vector<int64_t>{withImage, plain}));

  // A later save with an image takes the bookmark out of the preview queue.
  save("https://a.example/1", {}, {}, tick(9), url("https://a.example/p.png"));
  EXPECT_TRUE(store->bookmarksNeedingPreview(10).empty());
}

// The last two bookmarks share tick(2), so their order rests on the id alone. Text is spread over
// title, site, summary, URL and model summary, so that each query can only match through the field
// it is meant to test.
TEST_F(BookmarkStoreTest, ListingFiltersByTagAndQuery) {
  const int64_t a =
      store
          ->saveBookmark(url("https://news.example/a"), "Rust news", std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, {"tech"}, {}, tick(1))
          .id;
  const int64_t b = store
                        ->saveBookmark(url("https://cook.example/b"), "Pasta", "Cooking", "50% off",
                                       std::nullopt, std::nullopt, {"food"}, {}, tick(2))
                        .id;
  const int64_t c =
      store
          ->saveBookmark(url("https://shop.example/c"), std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, {"tech"}, {}, tick(2))
          .id;
  // This bookmark has no title, so the model summary is the only place where the query "rust" can
  // find it.
  store->updateSummary(c, LinkSummary{"All about RUST", {}}, tick(3));

  struct Case {
    const char* name;
    std::optional<std::string> tag;
    std::optional<std::string> query;
    std::vector<int64_t> expected;
  };
  // An empty tag and an empty query differ: the tag still filters and matches nothing, the query
  // is ignored. "Pa%a" and "Past_" would both match "Pasta" as SQL LIKE patterns, so their empty
  // results show that the query is taken literally. "50%" then finds the real percent sign in "50%
  // off".
  const Case cases[] = {
      {"everything, newest first, higher id first on ties", {}, {}, {c, b, a}},
      {"tag in capitals finds its lower-case form", "TECH", {}, {c, a}},
      {"empty tag is still a filter", "", {}, {}},
      {"empty query filters nothing", {}, "", {c, b, a}},
      {"query ignores case over title and model summary", {}, "rust", {c, a}},
      {"query matches the site", {}, "cooking", {b}},
      {"query matches the url", {}, "shop.example", {c}},
      {"percent in the query is no wildcard", {}, "Pa%a", {}},
      {"underscore in the query is no wildcard", {}, "Past_", {}},
      {"tag and query together", "tech", "news", {a}},
      {"literal percent sign", {}, "50%", {b}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(listed(t.tag, t.query), t.expected);
  }
  // The limit applies after the ordering, so the oldest of the three is the one left out.
  EXPECT_EQ(listed({}, {}, 2), (std::vector<int64_t>{c, b}));
}

TEST_F(BookmarkStoreTest, RowsWhoseUrlDoesNotParseAreInvisible) {
  const int64_t good = save("https://a.example/", {}, {}, tick(1)).id;
  // Raw SQL is needed because saveBookmark takes a Url that is already parsed. The checks below
  // count on the two rows getting the ids right after the first bookmark's.
  store->database().write([](Connection& c) {
    c.execute(
        "INSERT INTO bookmarks (url, created_at, image_url, icon_url) VALUES "
        "('not a url', '2023-11-14 22:13:25.000', NULL, NULL), "
        "('https://b.example/', '2023-11-14 22:13:26.000', 'bad image', 'https://b.example/i')");
  });
  EXPECT_EQ(listed().size(), 2u);
  EXPECT_FALSE(store->bookmark(good + 1).has_value());
  const auto withBadImage = store->bookmark(good + 2);
  ASSERT_TRUE(withBadImage.has_value());
  // An image URL that does not parse costs only that field: the row still loads, and its icon is
  // intact.
  EXPECT_EQ(withBadImage->imageURL, std::nullopt);
  EXPECT_EQ(withBadImage->iconURL, url("https://b.example/i"));
  // The second planted row still waits for a preview although both its picture columns hold text.
  // The queue therefore does not go by those columns alone, and a row written by hand counts as
  // not yet fetched.
  EXPECT_EQ(store->bookmarksNeedingPreview(10).size(), 2u) << "the unreadable row is skipped";
}

// An empty title counts as a title, so "" stays while nullopt is replaced by "Fetched". The
// summary and image had no stored value here and are filled from the fetch.
TEST_F(BookmarkStoreTest, UpdatePreviewFillsOnlyAMissingTitle) {
  const int64_t empty = save("https://a.example/1", "", {}, tick(1)).id;
  const int64_t missing = save("https://a.example/2", std::nullopt, {}, tick(2)).id;
  const LinkInfo info{"Fetched", "Fetched site", "About", url("https://a.example/i.jpg"),
                      std::nullopt};
  store->updatePreview(empty, info, tick(5));
  store->updatePreview(missing, info, tick(5));
  const Bookmark e = *store->bookmark(empty);
  EXPECT_EQ(e.title, "");
  EXPECT_EQ(e.summary, "About");
  EXPECT_EQ(e.site, std::nullopt) << "the fetched site is not written";
  EXPECT_EQ(e.imageURL, url("https://a.example/i.jpg"));
  EXPECT_EQ(store->bookmark(missing)->title, "Fetched");
  EXPECT_TRUE(store->bookmarksNeedingPreview(10).empty());

  // A fetch that found nothing still ends the wait and keeps what is stored.
  const int64_t third = save("https://a.example/3", "Kept", {}, tick(3)).id;
  store->updatePreview(third, LinkInfo{}, tick(6));
  EXPECT_TRUE(store->bookmarksNeedingPreview(10).empty());
  EXPECT_EQ(store->bookmark(third)->title, "Kept");
}

// Tags that come with a model summary are joined to the bookmark's own: {"x"} with {"y", "x"}
// gives {"x", "y"}.
TEST_F(BookmarkStoreTest, UpdateSummary) {
  const int64_t id = save("https://a.example/", "T", {"x"}).id;
  store->updateSummary(id, LinkSummary{"First", {"y", "x"}}, tick(1));
  EXPECT_EQ(store->bookmark(id)->aiSummary, "First");
  EXPECT_EQ(store->bookmark(id)->tags, (Tags{"x", "y"}));
  EXPECT_TRUE(store->bookmarksNeedingSummary(10).empty());

  // No summary: the row stays summarised, keeps the model summary, gains no tags.
  store->database().write(
      [&](Connection& c) { c.execute("UPDATE bookmarks SET ai_at = NULL WHERE id = ?", {id}); });
  // Clearing ai_at above put the row back in the summary queue, so the last check can show that
  // these calls take it out again. The nullopt result changes neither text nor tags. The second
  // result has no text either, so "First" stays, but its tag "z" is still added.
  store->updateSummary(id, std::nullopt, tick(2));
  store->updateSummary(id, LinkSummary{std::nullopt, {"z"}}, tick(3));
  const Bookmark b = *store->bookmark(id);
  EXPECT_EQ(b.aiSummary, "First");
  EXPECT_EQ(b.tags, (Tags{"x", "y", "z"}));
  EXPECT_TRUE(store->bookmarksNeedingSummary(10).empty());
}

TEST_F(BookmarkStoreTest, EditKeepingTheUrlKeepsPreviewFields) {
  const Bookmark b = store->saveBookmark(
      url("https://a.example/x"), "T", "Site", "S", url("https://a.example/i.jpg"),
      url("https://a.example/f.ico"), {"old", "keep"}, "g", tick(0));
  store->updateSummary(b.id, LinkSummary{"model", {}}, tick(1));

  // Unlike a save, an edit replaces the tag list: "old" is gone because the new list leaves it
  // out. Site, image and icon stay because they describe a page whose URL has not changed.
  const Bookmark edited =
      store->editBookmark(b.id, url("https://a.example/x"), "New", "typed", {"keep", "new"});
  EXPECT_EQ(edited.title, "New");
  EXPECT_EQ(edited.summary, "typed");
  EXPECT_EQ(edited.site, "Site");
  EXPECT_EQ(edited.imageURL, b.imageURL);
  EXPECT_EQ(edited.iconURL, b.iconURL);
  // The edit drops the model summary, yet the row does not return to the summary queue, so no new
  // model text is requested over what was typed.
  EXPECT_EQ(edited.aiSummary, std::nullopt);
  EXPECT_EQ(edited.tags, (Tags{"keep", "new"}));
  EXPECT_EQ(edited.createdAt, tick(0));
  EXPECT_TRUE(store->bookmarksNeedingPreview(10).empty());
  EXPECT_TRUE(store->bookmarksNeedingSummary(10).empty());
}

TEST_F(BookmarkStoreTest, EditToANewUrlWaitsForAFreshPreview) {
  const Bookmark b =
      store->saveBookmark(url("https://a.example/x"), "T", "Site", "S",
                          url("https://a.example/i.jpg"), std::nullopt, {"t"}, "g", tick(0));
  const Bookmark edited =
      store->editBookmark(b.id, url("https://Docs.Example:8443/y"), "T", "S", {"t", "t"});
  EXPECT_EQ(edited.url, url("https://Docs.Example:8443/y"));
  // With a new URL the site is taken from its host: "Docs.Example:8443" gives "Docs.Example", with
  // the port dropped and the case kept. The old image and icon belonged to the previous page and
  // are cleared.
  EXPECT_EQ(edited.site, "Docs.Example");
  EXPECT_EQ(edited.imageURL, std::nullopt);
  EXPECT_EQ(edited.iconURL, std::nullopt);
  EXPECT_EQ(edited.tags, (Tags{"t"}));
  EXPECT_EQ(idsOf(store->bookmarksNeedingPreview(10)), (std::vector<int64_t>{b.id}));
  // The bookmark was never summarised, so it was waiting before the edit. The edit itself takes it
  // out of this queue, while putting it into the preview queue.
  EXPECT_TRUE(store->bookmarksNeedingSummary(10).empty());

  // A mailto URL has no host, so the site becomes empty instead of keeping the one from the
  // previous URL.
  const Bookmark hostless = store->editBookmark(b.id, url("mailto:x@a.example"), "T", "S", {});
  EXPECT_EQ(hostless.site, std::nullopt);
}

TEST_F(BookmarkStoreTest, EditFailuresChangeNothing) {
  const Bookmark live = save("https://a.example/live", "Live", {"l"});
  const Bookmark other = save("https://a.example/other", "Other", {"o"});
  const Bookmark deleted = save("https://a.example/deleted", "Gone", {"d"});
  store->deleteBookmark(deleted.id, tick(5));

  struct Case {
    const char* name;
    int64_t id;
    std::string link;
    ItemStoreError::Code code;
    std::string text;
  };
  // The first two cases use a free URL, so only the id can be at fault, and a deleted bookmark is
  // reported just like a missing one. The last two use a live id, so only the URL can be at fault,
  // whether its holder is live or deleted.
  const Case cases[] = {
      {"missing id", 999, "https://a.example/new", ItemStoreError::Code::notFound,
       "That item no longer exists."},
      {"deleted bookmark", deleted.id, "https://a.example/new", ItemStoreError::Code::notFound,
       "That item no longer exists."},
      {"url of another live bookmark", live.id, "https://a.example/other",
       ItemStoreError::Code::unsupported,
       "That link is already saved. Edit its existing card instead."},
      {"url of a deleted bookmark", live.id, "https://a.example/deleted",
       ItemStoreError::Code::unsupported,
       "That link is already saved. Edit its existing card instead."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      store->editBookmark(c.id, url(c.link), "X", "Y", {"z"});
      // Without this line an edit that wrongly succeeded would throw nothing and the case would
      // pass unnoticed.
      ADD_FAILURE() << "edit succeeded";
    } catch (const ItemStoreError& error) {
      EXPECT_EQ(error.code(), c.code);
      EXPECT_STREQ(error.what(), c.text.c_str());
    }
  }
  EXPECT_EQ(store->bookmark(live.id), live);
  EXPECT_EQ(store->bookmark(other.id), other);
  // The copy was taken before the deletion and still compares equal, so a Bookmark's value does
  // not show whether it is deleted. Use liveBookmark or a listing to tell.
  EXPECT_EQ(store->bookmark(deleted.id), deleted);
}

// A deleted bookmark keeps its URL for good: an edit to it is refused, and
// the deleted one, tags and all, still comes back.
TEST_F(BookmarkStoreTest, EditToTheUrlOfADeletedBookmarkIsRefusedAndLeavesItRestorable) {
  const Bookmark kept = save("https://a.example/kept", "Kept", {"k"});
  const Bookmark gone = save("https://a.example/gone", "Gone", {"g1", "g2"});
  store->deleteBookmark(gone.id, tick(5));

  EXPECT_THROW(store->editBookmark(kept.id, url("https://a.example/gone"), "Kept", "", {"k"}),
               ItemStoreError);
  EXPECT_EQ(store->bookmark(kept.id), kept);
  // Both tag links must outlast the refused edit, since undeleting relies on them to bring the
  // tags back.
  EXPECT_EQ(tagRows(gone.id), 2);

  store->undeleteBookmark(gone.id);
  EXPECT_EQ(store->bookmark(gone.id), gone);
  // Both were saved at tick(0), so the higher id comes first.
  EXPECT_EQ(idsOf(store->bookmarks(std::nullopt, std::nullopt, 10)),
            (std::vector<int64_t>{gone.id, kept.id}));
}

TEST_F(BookmarkStoreTest, RestoringASnapshotUndoesAnEdit) {
  const Bookmark before =
      store->saveBookmark(url("https://a.example/x"), "T", "Site", "S",
                          url("https://a.example/i.jpg"), std::nullopt, {"b", "a"}, "g", tick(0));
  store->updateSummary(before.id, LinkSummary{"model", {}}, tick(1));
  // Taken after the model summary is written, so that restoring has to bring back the one field an
  // edit clears without being asked, along with the URL, picture and tags.
  const Bookmark snapshot = *store->bookmark(before.id);
  store->editBookmark(before.id, url("https://b.example/"), "New", "typed", {"n"});

  store->restoreBookmarkFields(snapshot);
  EXPECT_EQ(store->bookmark(before.id), snapshot);
  // The edit to another URL had put the row in the preview queue. Restoring must take it out
  // again, or a fetch could start for a page that already has its preview.
  EXPECT_TRUE(store->bookmarksNeedingPreview(10).empty());
  EXPECT_TRUE(store->bookmarksNeedingSummary(10).empty());

  // A URL that another row took meanwhile breaks the unique constraint.
  store->editBookmark(before.id, url("https://b.example/"), "New", "typed", {"n"});
  // With the row moved to another URL, the original one is free, so the next save creates a new
  // row instead of merging into this one.
  const Bookmark edited = *store->bookmark(before.id);
  save("https://a.example/x", "Taker");
  // This conflict surfaces as a DatabaseError, not as the ItemStoreError an edit throws, so
  // callers must handle both. The row must keep its edited fields and tags in full, with no part
  // of the snapshot applied.
  EXPECT_THROW(store->restoreBookmarkFields(snapshot), DatabaseError);
  EXPECT_EQ(store->bookmark(before.id), edited);
}

// Among live bookmarks "three" has three uses, "two" has two, and "a" and "b" have one each, with
// the tie settled by name. Counting the deleted bookmark would lift "two" to three uses and let
// "two-more" and "dead" appear.
TEST_F(BookmarkStoreTest, TagsInUseRankByLiveBookmarks) {
  save("https://a.example/1", {}, {"three", "two", "b"});
  save("https://a.example/2", {}, {"three", "two", "a"});
  save("https://a.example/3", {}, {"three"});
  const int64_t dead = save("https://a.example/4", {}, {"two", "two-more", "dead"}).id;
  store->deleteBookmark(dead, tick(9));
  EXPECT_EQ(store->bookmarkTags(30), (Tags{"three", "two", "a", "b"}));
  EXPECT_EQ(store->bookmarkTags(1), (Tags{"three"}));
}

TEST_F(BookmarkStoreTest, CountSinceIncludesTheBoundAndSkipsDeleted) {
  save("https://a.example/1", {}, {}, tick(10));
  save("https://a.example/2", {}, {}, tick(20));
  const int64_t dead = save("https://a.example/3", {}, {}, tick(30)).id;
  store->deleteBookmark(dead, tick(40));
  // The bound includes its own moment, so the rows at 10 and 20 count and the deleted one at 30
  // does not. A bound of 10.001 already leaves out the row at 10.
  EXPECT_EQ(store->bookmarkCount(tick(10)), 2);
  EXPECT_EQ(store->bookmarkCount(tick(10.001)), 1);
  EXPECT_EQ(store->bookmarkCount(tick(31)), 0);
}

// Both calls are silent on an unknown id, so a caller learns nothing from them about whether the
// bookmark existed.
TEST_F(BookmarkStoreTest, DeletingAndUndeletingAMissingIdIsNoError) {
  EXPECT_NO_THROW(store->deleteBookmark(42, tick(1)));
  EXPECT_NO_THROW(store->undeleteBookmark(42));
  const int64_t id = save("https://a.example/").id;
  store->deleteBookmark(id, tick(1));
  store->undeleteBookmark(id);
  EXPECT_EQ(listed(), (std::vector<int64_t>{id}));
}

// liveBookmark returns the same value as bookmark for a live row but nothing for a deleted one.
// The id + 1 case covers an id that was never given out.
TEST_F(BookmarkStoreTest, ALiveBookmarkIsNeitherMissingNorDeleted) {
  const int64_t id = save("https://example.com/a", "A").id;
  EXPECT_EQ(store->liveBookmark(id), store->bookmark(id));
  store->deleteBookmark(id, tick(1));
  EXPECT_FALSE(store->liveBookmark(id));
  EXPECT_TRUE(store->bookmark(id));
  EXPECT_FALSE(store->liveBookmark(id + 1));
}

}  // namespace
}  // namespace pavisk
