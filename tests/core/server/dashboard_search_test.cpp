/*
 * Checks what the dashboard's search and tag list find, and in which order, over items from the
 * fixture's fakes and notes and links from its store. Each test puts its entries in place, sends a
 * GET and compares the titles or counts in the answer. A search answers with three separate lists,
 * items, notes and links, each in its own ranking.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dashboard_fixture.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

class DashboardSearchTest : public testing::DashboardTest {
 protected:
  // An empty `limit` sends no limit at all; a test that wants an empty limit in the query has to
  // build the query itself.
  Json search(const std::string& q, const std::string& limit = "") {
    std::map<std::string, std::string> query{{"q", q}};
    if (!limit.empty())
      query["limit"] = limit;
    const auto response = get("/api/search", query);
    EXPECT_EQ(response.status, 200) << response.body;
    return body(response);
  }
  static std::vector<std::string> titles(const Json& list) {
    std::vector<std::string> out;
    for (const Json& entry : list)
      out.push_back(entry["title"].get<std::string>());
    return out;
  }
  // Links made here share one saved time, so their age cannot decide their order.
  void link(const std::string& address, std::optional<std::string> title,
            std::vector<std::string> tags = {}) {
    store->saveBookmark(testing::url(address), title, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, tags, std::nullopt, nyTime(2026, 3, 9));
  }
};

// Item lookups are set to fail, so an empty answer with status 200 shows that blank text is
// answered before the items are asked for.
TEST_F(DashboardSearchTest, NoWordsReadNothing) {
  items.failLookups = true;
  for (const std::string q : {"", "   "})
    EXPECT_EQ(search(q), Json::parse(R"({"items":[],"notes":[],"links":[]})"));
}

// Words match inside longer ones, so "cafe" finds "Supercafeteria", but "cafe only" is left out
// because it lacks "visit".
TEST_F(DashboardSearchTest, EveryWordMustMatchIgnoringCaseAndAccents) {
  putItem("a", ItemKind::todo, "Café visit");
  putItem("b", ItemKind::todo, "cafe only");
  putItem("c", ItemKind::todo, "Supercafeteria visit");
  EXPECT_EQ(titles(search("CAFE VISIT")["items"]),
            (std::vector<std::string>{"Café visit", "Supercafeteria visit"}));
}

// "groceries" matches only through its list's name and so follows "buy milk". "milk run" has the
// word in its title but is done, and done items come last whatever they match.
TEST_F(DashboardSearchTest, OpenBeforeDoneThenTitleMatchesFirst) {
  PavItem listed = putItem("a", ItemKind::todo, "groceries");
  items.at("a").listName = "milk list";
  PavItem done = putItem("z", ItemKind::reminder, "milk run");
  done.completed = true;
  items.remove("z");
  completed.push_back(done);
  putItem("m", ItemKind::todo, "buy milk");
  EXPECT_EQ(titles(search("milk")["items"]),
            (std::vector<std::string>{"buy milk", "groceries", "milk run"}));
  // The limit cuts after the ranking, so one result means the best one.
  EXPECT_EQ(titles(search("milk", "1")["items"]), std::vector<std::string>{"buy milk"});
}

TEST_F(DashboardSearchTest, LimitsAreClamped) {
  for (int i = 0; i < 30; ++i)
    putItem("i" + std::to_string(100 + i), ItemKind::todo, "thing " + std::to_string(i));
  // Thirty items match, more than the upper bound of 25, so the bound itself decides the count.
  // Numbers below 1 become 1; text that is no number, or empty, gives the default of 6.
  const std::pair<std::string, std::size_t> cases[] = {{"0", 1}, {"-4", 1}, {"100", 25},
                                                       {"x", 6}, {"", 6},   {"3", 3}};
  for (const auto& [limit, count] : cases) {
    std::map<std::string, std::string> query{{"q", "thing"}, {"limit", limit}};
    EXPECT_EQ(body(get("/api/search", query))["items"].size(), count) << limit;
  }
}

TEST_F(DashboardSearchTest, TagsAndNotesAndLinksTakePart) {
  putItem("t", ItemKind::todo, "tagged");
  store->setTags({"errand"}, "t");
  store->addNote("pick up #errand parcel", std::nullopt, "g1", nyTime(2026, 3, 8));
  store->recordSourceImages("g1", {"/pictures/parcel.jpg"});
  store->addNote("errand list", std::string("Errand"), std::nullopt, nyTime(2026, 3, 7));
  link("https://shop.example.com/errand", std::nullopt);
  link("https://other.example.com", std::string("Other"), {"errand"});

  // With the hash sign only tags count: the link with "errand" in its address and the note titled
  // "Errand" stay out. Without it, below, both links and the titled note are found.
  const Json found = search("#errand");
  EXPECT_EQ(titles(found["items"]), std::vector<std::string>{"tagged"});
  ASSERT_EQ(found["notes"].size(), 1u);
  // Notes found by the search carry their picture's key as the note list's do.
  EXPECT_EQ(found["notes"][0]["sourceImage"], "g1");
  EXPECT_EQ(titles(found["links"]), std::vector<std::string>{"Other"});

  const Json words = search("errand");
  // The titled note ranks first; the links by title rank, then newest first.
  EXPECT_EQ(words["notes"][0]["title"], "Errand");
  EXPECT_EQ(words["links"].size(), 2u);
}

TEST_F(DashboardSearchTest, TagsByUseThenName) {
  putItem("a", ItemKind::todo, "a");
  items.at("a").notes = "#shared #Zed";
  store->setTags({"shared", "index"}, "a");
  putItem("b", ItemKind::todo, "b");
  items.at("b").notes = "#shared #alpha";
  link("https://x.example.com", std::nullopt, {"shared", "zed"});
  const Json tags = body(get("/api/tags"));
  // "shared" is on both items and the link and leads. "zed" is on one item and the link, its
  // "#Zed" counted with the lower-case spelling. "alpha" and "index" have one use each and fall
  // back to the order of their names.
  EXPECT_EQ(tags, Json::parse(R"(["shared","zed","alpha","index"])"));
}

TEST_F(DashboardSearchTest, NoOpenItemsAndNoLinksGiveNoTags) {
  EXPECT_EQ(get("/api/tags").body, "[]");
}

}  // namespace
}  // namespace pavisk
