/*
 * Drives the dashboard's link and note routes and checks status codes, JSON bodies and refusal
 * texts. Tests seed rows directly in the store when they need a fixed date or source, and go
 * through POST, PATCH and DELETE when the route itself is under test. Results are read back by a
 * GET or straight from the store, so that what was answered can be held against what was kept.
 * Lists come newest first, so the times given to seeded entries decide their places.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dashboard_fixture.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

class DashboardEntriesTest : public testing::DashboardTest {
 protected:
  // Saves straight to the store, without the route's form and page reading, so a test sets the
  // date itself. The default is midnight in New York on 9 March 2026.
  Bookmark link(const std::string& address, std::vector<std::string> tags = {},
                Date at = nyTime(2026, 3, 9)) {
    return store->saveBookmark(testing::url(address), std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, tags, std::nullopt, at);
  }
  std::size_t count(const Response& response) { return body(response).size(); }
};

TEST_F(DashboardEntriesTest, ListsLinksWithTagQueryAndLimit) {
  link("https://a.example.com", {"work"}, nyTime(2026, 3, 1));
  link("https://b.example.com", {}, nyTime(2026, 3, 2));
  link("https://c.example.com", {"work"}, nyTime(2026, 3, 3));
  const Json all = body(get("/api/bookmarks"));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["title"], "c.example.com");
  EXPECT_EQ(all[0]["site"], "c.example.com");
  // Midnight on 3 March in New York is 05:00 UTC, as summer time starts there on 8 March 2026.
  EXPECT_EQ(all[0]["createdAt"], "2026-03-03T05:00:00Z");
  EXPECT_EQ(all[0]["video"], false);

  struct Case {
    std::map<std::string, std::string> query;
    std::size_t count;
  };
  // An empty tag does not filter, and tags match without regard to case. A limit that is no
  // number, or is below zero, leaves all three links; 0 is honoured and gives none, and a leading
  // plus sign is read, so +2 gives two.
  const Case cases[] = {
      {{{"tag", ""}}, 3},      {{{"tag", "WORK"}}, 2}, {{{"q", "b.example"}}, 1},
      {{{"limit", "abc"}}, 3}, {{{"limit", "0"}}, 0},  {{{"limit", "-1"}}, 3},
      {{{"limit", "+2"}}, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(count(get("/api/bookmarks", c.query)), c.count) << c.query.begin()->second;
}

TEST_F(DashboardEntriesTest, SavesEditsAndDeletesALink) {
  // Blanks around the address are cut off, and the tag loses its hash sign and capital: #Read is
  // kept as read.
  const auto created =
      call("POST", "/api/bookmarks",
           R"({"url":"  https://example.com/page ","title":"Page","tags":["#Read"]})");
  ASSERT_EQ(created.status, 201) << created.body;
  const Json saved = body(created);
  EXPECT_EQ(saved["url"], "https://example.com/page");
  EXPECT_EQ(saved["tags"], Json::parse(R"(["read"])"));
  const std::string id = std::to_string(saved["id"].get<std::int64_t>());

  // An identifier with a leading plus sign still finds the link, just as +2 is read as a limit.
  const auto edited = call("PATCH", "/api/bookmarks/+" + id,
                           R"({"url":"https://example.com/page","title":"Renamed","tags":[]})");
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(body(edited)["title"], "Renamed");

  // DELETE answers 200 although its body is not JSON, so the body takes no part in the removal.
  const auto deleted = call("DELETE", "/api/bookmarks/" + id, "ignored body");
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  const Json answer = body(deleted);
  EXPECT_EQ(answer["title"], "Renamed");
  // The delete answer carries the number of its undo; posting to it brings the link back, which
  // the count of 1 below proves.
  const auto undone =
      call("POST", "/api/undo/" + std::to_string(answer["undoID"].get<std::int64_t>()));
  EXPECT_EQ(undone.status, 200) << undone.body;
  EXPECT_EQ(count(get("/api/bookmarks")), 1u);
}

// A link added while its page could not be had is shown by its host and
// waits for the catch-up of previews; one whose page was read does not.
TEST_F(DashboardEntriesTest, ALinkWhosePageMayComeLaterWaitsForItsPreview) {
  const auto icon = Url::parse("https://bread.example/favicon.ico");
  // Both pages report the same icon, so the missing iconURL in the first answer is not for want of
  // one: it is held back while the preview is still to come.
  LinkInfo offline{std::nullopt, "bread.example", std::nullopt, std::nullopt, icon};
  offline.retryLater = true;
  links.answer("https://bread.example/offline", offline);
  links.answer("https://bread.example/rye",
               LinkInfo{"Rye", "bread.example", std::nullopt, std::nullopt, icon});

  const auto missed = call("POST", "/api/bookmarks",
                           R"({"url":"https://bread.example/offline","title":"","tags":[]})");
  ASSERT_EQ(missed.status, 201) << missed.body;
  EXPECT_EQ(body(missed)["title"], "bread.example");
  EXPECT_FALSE(body(missed).contains("iconURL")) << missed.body;
  const auto read =
      call("POST", "/api/bookmarks", R"({"url":"https://bread.example/rye","title":"","tags":[]})");
  ASSERT_EQ(read.status, 201) << read.body;
  EXPECT_EQ(body(read)["iconURL"], "https://bread.example/favicon.ico");

  const std::vector<Bookmark> waiting = store->bookmarksNeedingPreview(10);
  // Two links here would mean that a page already read is still queued.
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].id, body(missed)["id"].get<std::int64_t>());
}

// A link with letters beyond ASCII is taken as the chat takes it: the same
// encoded address, and without a title it is called by its host as a
// person reads it.
TEST_F(DashboardEntriesTest, LinksBeyondASCIIAreSavedAsTheChatSavesThem) {
  struct WideLinkCase {
    std::string typed;
    std::string stored;
    std::string title;
  };
  // Letters beyond ASCII become the percent-encoded bytes of their UTF-8 form, in the host as in
  // the path: ß is C3 9F, so it turns into %C3%9F. A host already written in xn-- form is kept as
  // typed, but its title shows the decoded letters.
  const std::vector<WideLinkCase> cases = {
      {"https://de.wikipedia.org/wiki/Stra\u00DFe", "https://de.wikipedia.org/wiki/Stra%C3%9Fe",
       "de.wikipedia.org"},
      {"https://\u4F8B\u3048.jp/", "https://%E4%BE%8B%E3%81%88.jp/", "\u4F8B\u3048.jp"},
      {"https://example.org/\u30D1\u30B9", "https://example.org/%E3%83%91%E3%82%B9",
       "example.org"},
      {"https://xn--r8jz45g.jp/a", "https://xn--r8jz45g.jp/a", "\u4F8B\u3048.jp"},
  };
  for (const WideLinkCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // The chat's road first.
    const auto chat = call("POST", "/api/command", Json{{"text", c.typed}}.dump());
    ASSERT_EQ(chat.status, 200) << chat.body;
    std::vector<Bookmark> saved = store->bookmarks(std::nullopt, std::nullopt, 10);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].url.absoluteString(), c.stored);
    EXPECT_EQ(saved[0].displayTitle(), c.title);
    // The link must go before the form saves the same address, or the answer would be the refusal
    // for a link already saved. It also keeps the count of one below exact.
    store->deleteBookmark(saved[0].id, nyTime(2026, 3, 9));

    // Then the dashboard's form, which answers with the same link.
    const auto created = call(
        "POST", "/api/bookmarks",
        Json{{"url", " " + c.typed + "\n"}, {"title", ""}, {"tags", Json::array()}}.dump());
    ASSERT_EQ(created.status, 201) << created.body;
    // The form sent a blank before the address and a newline after it; neither reaches the stored
    // link.
    EXPECT_EQ(body(created)["url"], c.stored);
    EXPECT_EQ(body(created)["title"], c.title);
    saved = store->bookmarks(std::nullopt, std::nullopt, 10);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].url.absoluteString(), c.stored);

    // An edit that clears the title names the link the same way.
    const std::string id = std::to_string(saved[0].id);
    const auto edited = call(
        "PATCH", "/api/bookmarks/" + id,
        Json{{"url", c.typed}, {"title", " "}, {"tags", Json::array()}}.dump());
    ASSERT_EQ(edited.status, 200) << edited.body;
    EXPECT_EQ(body(edited)["url"], c.stored);
    EXPECT_EQ(body(edited)["title"], c.title);
    store->deleteBookmark(saved[0].id, nyTime(2026, 3, 9));
  }
}

TEST_F(DashboardEntriesTest, LinkRefusals) {
  link("https://taken.example.com");
  struct Case {
    std::string body;
    const char* message;
  };
  // Carries an address that would be refused too, so the case shows that the number of tags is
  // checked before the address.
  std::string manyTags = R"({"url":"ftp://x","title":"","tags":[)";
  // Adds 31 tags, one over the limit of 30. They are all the same tag, so they are counted before
  // duplicates are merged.
  for (int i = 0; i < 31; ++i)
    manyTags += std::string(i ? "," : "") + "\"t\"";
  manyTags += "]}";
  // An address fails for another scheme, a missing scheme, a name and password before the host, a
  // blank in the host, or a port that is not a number. All five get the same text.
  const Case cases[] = {
      {R"({"url":"ftp://example.com","title":"","tags":[]})", "Enter a valid http or https link."},
      {R"({"url":"example.com","title":"","tags":[]})", "Enter a valid http or https link."},
      {R"({"url":"https://me:pw@example.com","title":"","tags":[]})",
       "Enter a valid http or https link."},
      {R"({"url":"https://exa mple.com","title":"","tags":[]})",
       "Enter a valid http or https link."},
      {R"({"url":"https://b\u00FCcher.example:x/","title":"","tags":[]})",
       "Enter a valid http or https link."},
      {manyTags, "Use at most 30 tags."},
      {R"({"url":"https://taken.example.com","title":"","tags":[]})",
       "That link is already saved. Edit its existing card instead."},
  };
  for (const Case& c : cases) {
    const auto response = call("POST", "/api/bookmarks", c.body);
    EXPECT_EQ(response.status, 422) << c.body;
    EXPECT_EQ(error(response), c.message) << c.body;
  }
  // An unknown identifier is answered with 422 and a text for the person, not with 404.
  const auto gone = call("DELETE", "/api/bookmarks/999");
  EXPECT_EQ(gone.status, 422);
  EXPECT_EQ(error(gone), "That item no longer exists.");
}

TEST_F(DashboardEntriesTest, NotesCarryTheirTagsAndSourcePicture) {
  store->addNote("from a photo #Milk", std::nullopt, "g1", nyTime(2026, 3, 9));
  store->recordSourceImages("g1", {"/pictures/one.jpg"});
  store->addNote("plain", std::string("Title"), std::nullopt, nyTime(2026, 3, 9, 1));
  const Json notes = body(get("/api/notes"));
  ASSERT_EQ(notes.size(), 2u);
  // This note is an hour younger and so is listed first. It has no source message, so the key is
  // left out rather than sent as null.
  EXPECT_EQ(notes[0]["title"], "Title");
  EXPECT_FALSE(notes[0].contains("sourceImage"));
  EXPECT_EQ(notes[1]["tags"], Json::parse(R"(["milk"])"));
  EXPECT_EQ(notes[1]["sourceImage"], "g1");
  EXPECT_EQ(count(get("/api/notes", {{"q", ""}})), 2u);
  EXPECT_EQ(count(get("/api/notes", {{"q", "photo"}})), 1u);
  EXPECT_EQ(count(get("/api/notes", {{"limit", "1"}})), 1u);
}

TEST_F(DashboardEntriesTest, SearchBoxesFindTheTypedTextAsWritten) {
  store->addNote("\u00DCber den Wolken 50% off", std::nullopt, std::nullopt, nyTime(2026, 3, 9));
  store->addNote("pn 50", std::nullopt, std::nullopt, nyTime(2026, 3, 9, 1));
  link("https://a.example.com");
  struct SearchBoxCase {
    const char* path;
    const char* query;
    std::size_t count;
  };
  // Percent sign and underscore are plain characters here. Were they wildcards, 50% would find
  // both notes instead of one, and 5_ would find them too instead of none. Case is ignored beyond
  // ASCII as well, so ü finds Ü.
  const SearchBoxCase cases[] = {
      {"/api/notes", "50%", 1},     {"/api/notes", "\u00FCber", 1}, {"/api/notes", "5_", 0},
      {"/api/notes", "", 2},        {"/api/bookmarks", "%", 0},     {"/api/bookmarks", "_", 0},
      {"/api/bookmarks", "A.EX", 1},
  };
  for (const SearchBoxCase& c : cases)
    EXPECT_EQ(count(get(c.path, {{"q", c.query}})), c.count) << c.path << " " << c.query;
}

TEST_F(DashboardEntriesTest, SavesEditsAndDeletesANote) {
  const auto created = call("POST", "/api/notes", R"({"text":"","title":"Only a title"})");
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = std::to_string(body(created)["id"].get<std::int64_t>());
  const auto edited = call("PATCH", "/api/notes/" + id, R"({"text":"now with text"})");
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(body(edited)["text"], "now with text");

  const auto empty = call("POST", "/api/notes", R"({"text":"  ","title":" "})");
  EXPECT_EQ(empty.status, 422);
  EXPECT_EQ(error(empty), "The note is empty.");

  const auto deleted = call("DELETE", "/api/notes/" + id);
  ASSERT_EQ(deleted.status, 200);
  // The edit sent no title, and the note is now named by its text and no longer by its first
  // title.
  EXPECT_EQ(body(deleted)["title"], "now with text");
  const auto again = call("DELETE", "/api/notes/" + id);
  EXPECT_EQ(again.status, 422);
  EXPECT_EQ(error(again), "That item no longer exists.");
}

}  // namespace
}  // namespace pavisk
