/*
 * Sends requests to the dashboard's routes and checks both the answer and what it left behind in
 * the item list or the store. The shared fixture supplies the call helpers, the store, the items
 * and a folder for files, so a test first puts records in place and then makes its requests.
 * Covered are undo, changes whose undo record fails, typed commands, the activity list, the outbox
 * and source pictures.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/picture_files.hpp"
#include "support/dashboard_fixture.hpp"
#include "support/files.hpp"
#include "support/refusals.hpp"
#include "support/tools.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

class DashboardActionsTest : public testing::DashboardTest {};

TEST_F(DashboardActionsTest, AnUndoIDWorksOnce) {
  putItem("r1", ItemKind::reminder, "bring back");
  const Json deleted = body(call("DELETE", "/api/items/r1"));
  // The number comes from the answer to the delete, so the test follows the path a page takes and
  // assumes nothing about how IDs are counted.
  const std::string path = "/api/undo/" + std::to_string(deleted["undoID"].get<std::int64_t>());
  const auto first = call("POST", path, "any body");
  EXPECT_EQ(first.status, 200);
  EXPECT_TRUE(body(first)["reply"].is_string());
  // The first call uses up the record. Repeating it is refused with 422 and a message, not treated
  // as an unknown route.
  const auto second = call("POST", path);
  EXPECT_EQ(second.status, 422);
  EXPECT_EQ(error(second), "This undo is no longer available.");
}

// A change whose undo record cannot be written is made all the same: the
// answer is still a 422 with the cause, and says that the change stands, so
// that the page shows it as made, without an undo. A failure that changed
// nothing does not say so.
TEST_F(DashboardActionsTest, AChangeMadeWithoutItsUndoRecordSaysItStands) {
  putItem("r1", ItemKind::reminder, "delete me");
  putItem("r2", ItemKind::todo, "tick me");
  const Bookmark link = store->saveBookmark(testing::url("https://a.example.com"), std::nullopt,
                                            std::nullopt, std::nullopt, std::nullopt,
                                            std::nullopt, {}, std::nullopt, nyTime(2026, 3, 9));
  const std::int64_t note =
      store->addNote("a note", std::nullopt, std::nullopt, nyTime(2026, 3, 9)).id;
  // Set after the records above are stored, so the refusal cannot get in the way of the
  // preparation. It is aimed at the undo table, which leaves the changes themselves free to
  // succeed.
  testing::refuseInserts(*store, "undo_log", "1", "disk I/O error");

  struct Case {
    std::string method, path, body;
    // Looks at the real state after the request, because the answer alone would not prove that the
    // change was made.
    std::function<bool()> made;
  };
  const Case cases[] = {
      {"DELETE", "/api/items/r1", "", [&] { return !items.item("r1").has_value(); }},
      {"PATCH", "/api/items/r2", R"({"completed":true})",
       [&] { return items.item("r2") && items.item("r2")->completed; }},
      {"POST", "/api/items",
       R"({"kind":"todo","title":"new one","tags":[],"dueHasTime":false,"allDay":false,"highPriority":false})",
       [&] {
         const auto open = items.incompleteReminders(std::nullopt);
         return open.size() == 1 && open.front().title == "new one";
       }},
      {"DELETE", "/api/bookmarks/" + std::to_string(link.id), "",
       [&] { return store->bookmarks(std::nullopt, std::nullopt, 10).empty(); }},
      {"DELETE", "/api/notes/" + std::to_string(note), "",
       [&] { return store->notes(std::nullopt, 10).empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    const auto answer = call(c.method, c.path, c.body);
    EXPECT_EQ(answer.status, 422);
    const Json json = body(answer);
    // Reading with a default makes a missing key fail the expectation instead of throwing, so the
    // remaining cases still run.
    EXPECT_EQ(json.value("changed", false), true);
    EXPECT_TRUE(json.value("error", std::string()).starts_with("disk I/O error")) << json.dump();
    EXPECT_TRUE(c.made());
  }

  // The counterpart to the cases above: the item does not exist, so nothing changed and the key
  // must be absent, not false.
  const auto missing = call("DELETE", "/api/items/nowhere");
  EXPECT_EQ(missing.status, 422);
  EXPECT_FALSE(body(missing).contains("changed"));
}

TEST_F(DashboardActionsTest, ACommandIsHandledLikeAMessage) {
  const auto blank = call("POST", "/api/command", R"({"text":"   "})");
  EXPECT_EQ(blank.status, 200);
  EXPECT_EQ(blank.body, R"({"reply":""})");

  const auto saved = call("POST", "/api/command", R"({"text":"todo buy stamps"})");
  EXPECT_EQ(saved.status, 200);
  EXPECT_NE(body(saved)["reply"].get<std::string>(), "");
  // One open entry after both requests also shows that the blank command saved nothing.
  EXPECT_EQ(items.incompleteReminders(std::nullopt).size(), 1u);
}

TEST_F(DashboardActionsTest, ActivityIsClampedAndNamesEachOutcome) {
  struct Row {
    std::optional<std::string> command;
    std::optional<std::string> result;
    bool captured;
  };
  // The rows show which sign wins. The first has a result that reads like a failure but was
  // captured, so it counts as saved. The second has a command, so it counts as handled in spite of
  // its voice message text. The third has that prefix and no command, and counts as failed.
  const Row rows[] = {
      {std::nullopt, std::string("image: unreadable"), true},
      {std::string("list"), std::string("voice message: x"), false},
      {std::nullopt, std::string("voice message: too quiet"), false},
      {std::nullopt, std::nullopt, false},
      {std::nullopt, std::string("own"), false},
  };
  std::int64_t rowID = 0;
  for (const Row& row : rows) {
    ++rowID;
    // The time is the same for the five rows, so the expected order, newest first, has to come
    // from the row ID.
    store->recordProcessed(rowID, "g" + std::to_string(rowID), nyTime(2026, 3, 9, 8), row.command,
                           row.result, std::nullopt, row.captured);
  }
  const Json listed = body(get("/api/activity"));
  // The fifth row, with the result "own", is left out, so the list starts with row 4.
  ASSERT_EQ(listed.size(), 4u);
  std::vector<std::string> outcomes;
  for (const Json& row : listed)
    outcomes.push_back(row["outcome"].get<std::string>());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"ignored", "failed", "handled", "saved"}));
  EXPECT_EQ(listed[0]["id"], 4);
  EXPECT_FALSE(listed[0].contains("result"));

  // Limits below 1 are raised to 1, and text that is not a number falls back to a default. With
  // limit 1 one row still comes back, so the hidden fifth row does not use up the limit.
  const std::pair<std::string, std::size_t> limits[] = {
      {"0", 1}, {"-5", 1}, {"2", 2}, {"1000", 4}, {"abc", 4}};
  for (const auto& [limit, count] : limits)
    EXPECT_EQ(body(get("/api/activity", {{"limit", limit}})).size(), count) << limit;
}

// The replies on their way, as the application tells them: nothing waits,
// then a pause of the rate limiter with the replies it holds back. The
// route waits for the application, so it runs off the front's threads.
TEST_F(DashboardActionsTest, TheOutboxSaysWhatWaitsAndUntilWhenRepliesArePaused) {
  // With nothing waiting, the optional fields are left out and not sent as null.
  EXPECT_EQ(body(get("/api/outbox")), parseJson(R"({"queued":0})"));
  const Date until = nyTime(2026, 3, 9, 21, 14);
  {
    // The inner block gives the lock back before the next request. Holding it longer could block a
    // handler that needs the same mutex to read the outbox.
    std::lock_guard lock(hookMutex);
    outbox = APIOutbox{2, "Paused replies: too many in a minute (possible loop).", until,
                       "Replies paused until 9:14 PM: 12 replies within a minute"};
  }
  const Json paused = body(get("/api/outbox"));
  EXPECT_EQ(paused["queued"], 2);
  EXPECT_EQ(paused["error"], "Paused replies: too many in a minute (possible loop).");
  EXPECT_EQ(paused["pausedUntil"], isoDateText(until));
  EXPECT_EQ(paused["pause"], "Replies paused until 9:14 PM: 12 replies within a minute");
  EXPECT_EQ(DashboardAPI::place("GET", "/api/outbox"), DashboardAPI::Place::waits);
  EXPECT_EQ(call("POST", "/api/outbox").status, 404);
}

TEST_F(DashboardActionsTest, ASourcePictureIsServedScaledAndUpright) {
  // Stored 4000 x 3000 with the orientation of a picture taken upright in
  // portrait: served 1200 x 1600.
  const auto stored = folder / "stored.jpg";
  testing::runTool("convert", {"-size", "4000x3000", "xc:red", stored.string()});
  const auto turned = folder / "turned.jpg";
  // The pixels stay 4000 x 3000 and just the orientation tag is added, so a server that ignores
  // the tag would serve this picture lying on its side.
  testing::writeText(turned, testing::withExifOrientation(testing::readText(stored), 6));
  store->recordSourceImages("guid", {stored.string(), turned.string()});

  struct Case {
    std::string path;
    int width;
    int height;
  };
  // The longer side is brought to 1600, a factor of 0.4, which makes 4000 x 3000 into 1600 x 1200,
  // and the turned picture swaps the two. A bare key means the first picture and #1 the second.
  // The hash is sent as %23, since a plain one would start a URL fragment.
  const Case cases[] = {{"/api/source-image/guid", 1600, 1200},
                        {"/api/source-image/guid%231", 1200, 1600}};
  for (const Case& c : cases) {
    const auto response = get(c.path);
    ASSERT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(response.contentType, "image/jpeg");
    EXPECT_EQ(response.cacheControl, "private, max-age=86400");
    const auto served = folder / "served.jpg";
    testing::writeText(served, response.body);
    // The served bytes are decoded again, so the size is that of the real picture and not one
    // claimed in a header.
    const Picture picture = decodePicture(served);
    EXPECT_EQ(picture.width, c.width) << c.path;
    EXPECT_EQ(picture.height, c.height) << c.path;
  }
}

TEST_F(DashboardActionsTest, AMissingPictureIsNotFound) {
  store->recordSourceImages("gone", {(folder / "deleted.jpg").string()});
  testing::writeText(folder / "not-a-picture.jpg", "text");
  store->recordSourceImages("text", {(folder / "not-a-picture.jpg").string()});
  // No record, a record whose file is gone, and a file that is no picture give the same answer, so
  // the page has one case to handle.
  for (const std::string key : {"nothing", "gone", "text"}) {
    const auto response = get("/api/source-image/" + key);
    EXPECT_EQ(response.status, 404) << key;
    EXPECT_EQ(error(response), "Image not found.") << key;
  }
}

}  // namespace
}  // namespace pavisk
