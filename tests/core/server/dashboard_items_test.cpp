/*
 * Exercises the dashboard's item routes: listing with filters, creating, editing by single fields
 * or by a whole form, snoozing and deleting. Tests fill the fixture's items through two helpers,
 * send a request and compare the answer with the items or the undo rows. Finished items join the
 * list when the request asks with completed=1, and a hook of the fixture supplies them. Times are
 * New York times with the clock at 9:00 on 10 March 2026, and answers give them in UTC.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dashboard_fixture.hpp"

namespace pavisk {
namespace {

using testing::nyTime;

class DashboardItemsTest : public testing::DashboardTest {
 protected:
  // Puts the item first and then fills in its dates in place. Its list is named after its kind,
  // while events share the list cal; the source filter is compared with these names.
  PavItem due(const std::string& id, ItemKind kind, const std::string& title,
              std::optional<Date> when, bool hasTime = false) {
    PavItem item = putItem(id, kind, title);
    items.at(id).due = when;
    items.at(id).dueHasTime = hasTime;
    items.at(id).listID = "list-" + std::string(rawValue(kind));
    return items.at(id);
  }
  // The length is in hours, so by default the event ends 3600 seconds after its start.
  PavItem event(const std::string& id, const std::string& title, Date start, double hours = 1) {
    putItem(id, ItemKind::event, title);
    items.at(id).start = start;
    items.at(id).end = start.adding(hours * 3600);
    items.at(id).listID = "cal";
    return items.at(id);
  }

  // The identifiers of the listed items, in order.
  std::vector<std::string> ids(const Response& response) {
    std::vector<std::string> out;
    const Json list = body(response);
    EXPECT_TRUE(list.is_array());
    for (const Json& item : list)
      out.push_back(item["id"].get<std::string>());
    return out;
  }
  std::vector<std::string> listed(const std::map<std::string, std::string>& query = {}) {
    const auto response = get("/api/items", query);
    EXPECT_EQ(response.status, 200);
    return ids(response);
  }

  // The title goes in unescaped, so it must not hold quotes or backslashes. The tag #Home comes
  // back as home.
  static std::string todoForm(const std::string& title) {
    return R"({"kind":"todo","title":")" + title +
           R"(","tags":["#Home"],"dueHasTime":false,"allDay":false,"highPriority":false})";
  }
};

// The identifiers differ from the expected order, so sorting by them would fail. A due date does
// not keep an item out, so 1 April is listed, while events stay within the coming week: 18 March
// and 2 March fall out. Undated items come last, ordered by title.
TEST_F(DashboardItemsTest, ListsOpenItemsOfAnyDateAndTheWeeksEventsSortedByWhen) {
  due("a-undated-b", ItemKind::todo, "b undated", std::nullopt);
  due("b-undated-a", ItemKind::todo, "a undated", std::nullopt);
  due("c-due-later", ItemKind::reminder, "later", nyTime(2026, 4, 1, 9), true);
  due("d-due-at-ten", ItemKind::task, "ten", nyTime(2026, 3, 10, 10), true);
  event("e-event-ten", "meeting", nyTime(2026, 3, 10, 10));
  event("f-event-late", "too far", nyTime(2026, 3, 18, 10));
  event("g-event-past", "last week", nyTime(2026, 3, 2, 10));

  // The reminder and the event at ten keep their gathered order: reminders first.
  EXPECT_EQ(listed(), (std::vector<std::string>{"d-due-at-ten", "e-event-ten", "c-due-later",
                                                "b-undated-a", "a-undated-b"}));
}

TEST_F(DashboardItemsTest, QueryItemsFilterByKindSourceTagAndWindow) {
  due("r1", ItemKind::reminder, "reminder", nyTime(2026, 3, 11));
  due("t1", ItemKind::todo, "todo", std::nullopt);
  event("e1", "event", nyTime(2026, 3, 12, 10));
  event("e2", "event later", nyTime(2026, 3, 20, 10));
  store->setTags({"work"}, "t1");
  // The flag is set on a copy, so the item has to be put again. The same item goes into completed,
  // from which the hook answers.
  PavItem done = putItem("done1", ItemKind::reminder, "ticked");
  done.completed = true;
  items.put(done);
  completed.push_back(done);

  struct Case {
    std::map<std::string, std::string> query;
    std::vector<std::string> ids;
  };
  // A value that cannot be read drops its filter: Task with a capital, true for completed, a from
  // without a time. Kinds that are known but are not items give an empty list. The tag filter
  // ignores case but does not strip a hash sign. Moving the window affects events and leaves r1
  // and t1 in: from 15 March brings in e2 and drops e1, and to 11 March drops both.
  const Case cases[] = {
      {{{"kind", "event"}, {"completed", "1"}}, {"e1"}},
      {{{"kind", "Task"}}, {"r1", "e1", "t1"}},
      {{{"kind", "note"}}, {}},
      {{{"kind", "bookmark"}}, {}},
      {{{"completed", "1"}}, {"r1", "e1", "done1", "t1"}},
      {{{"completed", "true"}}, {"r1", "e1", "t1"}},
      {{{"source", ""}}, {"r1", "e1", "t1"}},
      {{{"source", "cal"}}, {"e1"}},
      {{{"source", "nothing"}}, {}},
      {{{"tag", "Work"}}, {"t1"}},
      {{{"tag", "#work"}}, {}},
      {{{"from", "2026-03-15T00:00:00Z"}}, {"r1", "e2", "t1"}},
      {{{"to", "2026-03-11T00:00:00-04:00"}}, {"r1", "t1"}},
      {{{"from", "2026-03-15"}}, {"r1", "e1", "t1"}},
  };
  for (const Case& c : cases) {
    std::string described;
    for (const auto& [name, value] : c.query)
      described += name + "=" + value + " ";
    EXPECT_EQ(listed(c.query), c.ids) << described;
  }
}

// Tags and picture keys come from two reads for the whole list; each item
// still gets exactly its own: the picture of its message, or of the message
// whose list it is a line of ("<guid>/<n>"), the earliest picture of several.
TEST_F(DashboardItemsTest, EveryListedItemCarriesItsOwnTagsAndPictureKey) {
  due("plain", ItemKind::todo, "no tags, no picture", std::nullopt);
  due("tagged", ItemKind::reminder, "tagged", nyTime(2026, 3, 11));
  due("pictured", ItemKind::task, "from a picture", nyTime(2026, 3, 12));
  due("line", ItemKind::todo, "a line of a pictured list", std::nullopt);
  due("other-line", ItemKind::todo, "a line of a list without picture", std::nullopt);
  event("meeting", "from a picture too", nyTime(2026, 3, 10, 15));
  PavItem done = putItem("done", ItemKind::reminder, "ticked");
  done.completed = true;
  items.put(done);
  completed.push_back(done);

  store->setTags({"work", "home"}, "tagged");
  store->setTags({"errand"}, "done");
  // A tag of an item that is not in the list must not end up with another one.
  store->setTags({"unlisted"}, "not-listed");
  store->recordAppItem("pictured", std::nullopt, ItemKind::task, "x", std::string("g1"));
  store->recordSourceImages("g1", {"/pictures/one.jpg", "/pictures/two.jpg"});
  store->recordAppItem("line", std::nullopt, ItemKind::todo, "x", std::string("g2/3"));
  store->recordSourceImages("g2", {"/pictures/list.jpg"});
  store->recordAppItem("other-line", std::nullopt, ItemKind::todo, "x", std::string("g9/1"));
  store->recordAppItem("meeting", std::nullopt, ItemKind::event, "x", std::string("g3"));
  store->recordSourceImages("g3", {"/pictures/poster.jpg"});
  // The line g3/1 gets a picture as well, yet the meeting must keep the key of its own message,
  // g3.
  store->recordSourceImages("g3/1", {"/pictures/later.jpg"});

  const Json list = body(get("/api/items", {{"completed", "1"}}));
  ASSERT_TRUE(list.is_array());
  // Json() is null and stands for a missing key, so an item without tags has to send an empty
  // array to pass.
  std::map<std::string, std::pair<Json, Json>> seen;
  for (const Json& item : list) {
    seen[item["id"].get<std::string>()] = {
        item.contains("tags") ? item["tags"] : Json(),
        item.contains("sourceImage") ? item["sourceImage"] : Json()};
  }
  const std::map<std::string, std::pair<Json, Json>> expected = {
      {"plain", {Json::array(), Json()}},
      {"tagged", {Json::array({"home", "work"}), Json()}},
      {"pictured", {Json::array(), Json("g1")}},
      {"line", {Json::array(), Json("g2")}},
      {"other-line", {Json::array(), Json()}},
      {"meeting", {Json::array(), Json("g3")}},
      {"done", {Json::array({"errand"}), Json()}},
  };
  // Comparing the whole map also catches an item too many or one left out.
  EXPECT_EQ(seen, expected);
}

TEST_F(DashboardItemsTest, TheCompletedHookIsAskedFromThirtyDaysAgo) {
  listed({{"completed", "1"}});
  ASSERT_EQ(completedSince.size(), 1u);
  // The start is a midnight counted in calendar days. Going 720 hours back from midnight on 10
  // March would give 23:00 on 7 February, as summer time began on 8 March.
  EXPECT_EQ(completedSince[0], nyTime(2026, 2, 8));
}

TEST_F(DashboardItemsTest, CreatingAnswers201WithTheNewItem) {
  const auto response = call("POST", "/api/items", todoForm("Pack bags"));
  EXPECT_EQ(response.status, 201);
  const Json created = body(response);
  EXPECT_EQ(created["title"], "Pack bags");
  EXPECT_EQ(created["kind"], "todo");
  EXPECT_EQ(created["tags"], Json::parse(R"(["home"])"));
  EXPECT_EQ(created["overdue"], false);
  EXPECT_TRUE(items.item(created["id"].get<std::string>()));
}

TEST_F(DashboardItemsTest, CreatingRefusesAFormThatDoesNotValidate) {
  const auto response = call("POST", "/api/items", todoForm("  "));
  EXPECT_EQ(response.status, 422);
  EXPECT_EQ(error(response), "Please enter a title.");
}

TEST_F(DashboardItemsTest, SingleFieldEditsRunInOrderEachWithItsUndo) {
  due("r1", ItemKind::reminder, "old", nyTime(2026, 3, 11, 9), true);
  const auto response = call("PATCH", "/api/items/r1", R"({"completed":true,"title":"new"})");
  EXPECT_EQ(response.status, 200);
  const Json item = body(response);
  EXPECT_EQ(item["title"], "new");
  EXPECT_EQ(item["completed"], true);
  // One body with two fields runs as two edits, so a single request leaves two undo rows.
  EXPECT_EQ(undoRows(ConversationChannel::app).size(), 2u);
}

// The snooze menu's phrase ("snooze") takes the chat's snooze date: a
// duration counts from now, whatever the due date, and a day keeps the time
// of day, earlier than the due date or not; each snooze has its undo row.
// The move form's phrase ("when") takes the item where it says.
TEST_F(DashboardItemsTest, ASnoozeCountsFromNowAndIsNeverRefusedForItsDate) {
  // Now is Tuesday 10 March, 9:00 (13:00 UTC); due tomorrow at 9:00.
  due("r1", ItemKind::reminder, "Call mum", nyTime(2026, 3, 11, 9), true);
  auto response = call("PATCH", "/api/items/r1", R"({"snooze":"1h"})");
  ASSERT_EQ(response.status, 200) << response.body;
  // One hour from now, 9:00, is 10:00 or 14:00 UTC; counted from the due date it would be 10:00
  // tomorrow.
  EXPECT_EQ(body(response)["due"], "2026-03-10T14:00:00Z");
  EXPECT_EQ(items.at("r1").due, nyTime(2026, 3, 10, 10));

  // Tomorrow at its time of day; then tonight, earlier than that.
  response = call("PATCH", "/api/items/r1", R"({"snooze":"tomorrow"})");
  ASSERT_EQ(response.status, 200) << response.body;
  // The time of day kept is the 10:00 left by the first snooze, not the 9:00 the item began with.
  EXPECT_EQ(items.at("r1").due, nyTime(2026, 3, 11, 10));
  response = call("PATCH", "/api/items/r1", R"({"snooze":"today 9pm"})");
  ASSERT_EQ(response.status, 200) << response.body;
  // 21:00 on 10 March in New York is 01:00 UTC on the 11th, so the due date moved back and was
  // still accepted.
  EXPECT_EQ(body(response)["due"], "2026-03-11T01:00:00Z");

  response = call("PATCH", "/api/items/r1", R"({"when":"fri 8am"})");
  ASSERT_EQ(response.status, 200) << response.body;
  // The phrase names both day and time: the Friday after Tuesday 10 March is the 13th.
  EXPECT_EQ(items.at("r1").due, nyTime(2026, 3, 13, 8));
  EXPECT_EQ(undoRows(ConversationChannel::app).size(), 4u);

  response = call("PATCH", "/api/items/r1", R"({"snooze":"blursday"})");
  EXPECT_EQ(response.status, 422);
  EXPECT_EQ(error(response), "Couldn't read \u201Cblursday\u201D. Try 1h, tomorrow or fri 4pm.");
  event("e1", "meeting", nyTime(2026, 3, 12, 10));
  response = call("PATCH", "/api/items/e1", R"({"snooze":"1h"})");
  EXPECT_EQ(response.status, 422);
  EXPECT_EQ(error(response), "Events can't be snoozed; move them instead.");
  EXPECT_EQ(items.at("e1").start, nyTime(2026, 3, 12, 10));
  response = call("PATCH", "/api/items/r1", R"({"snooze":"1h","edit":)" + todoForm("x") + "}");
  EXPECT_EQ(error(response), "Send a single edit operation.");
  EXPECT_EQ(items.at("r1").due, nyTime(2026, 3, 13, 8));
  // The refused requests left neither a new date nor an undo row: the four come from the three
  // snoozes and the move.
  EXPECT_EQ(undoRows(ConversationChannel::app).size(), 4u);
}

TEST_F(DashboardItemsTest, EditAnswersAndRefusals) {
  due("r1", ItemKind::reminder, "old", nyTime(2026, 3, 11, 9), true);
  event("e1", "meeting", nyTime(2026, 3, 12, 10));
  struct Case {
    std::string path;
    std::string body;
    int status;
    std::string message;
  };
  // 400 means that the body holds no change: base or occurrenceStart alone changes nothing, and
  // neither does an empty when. Next to an edit, the same empty when still counts as a second
  // operation and gives 422. The cases share two items, which works because each request is
  // refused.
  const Case cases[] = {
      {"/api/items/r1", "{}", 400, "Nothing to change."},
      {"/api/items/r1",
       R"({"base":{"kind":"todo","title":"x","tags":[],"dueHasTime":false,)"
       R"("allDay":false,"highPriority":false}})",
       400, "Nothing to change."},
      {"/api/items/r1", R"({"occurrenceStart":"2026-03-11T13:00:00Z"})", 400, "Nothing to change."},
      {"/api/items/r1", R"({"when":""})", 400, "Nothing to change."},
      {"/api/items/r1", R"({"title":""})", 422, "A title can't be empty."},
      {"/api/items/r1",
       R"({"when":"","edit":{"kind":"reminder","title":"x","tags":[],"dueHasTime":false,)"
       R"("allDay":false,"highPriority":false}})",
       422, "Send a single edit operation."},
      {"/api/items/r1",
       R"({"edit":{"kind":"reminder","title":"x","tags":[],"dueHasTime":true,)"
       R"("allDay":false,"highPriority":false}})",
       422, "Choose a due date before adding a time."},
      {"/api/items/e1", R"({"completed":true})", 422, "Events can't be completed."},
      {"/api/items/nope", R"({"title":"x"})", 422, "That item no longer exists."},
  };
  for (const Case& c : cases) {
    const auto response = call("PATCH", c.path, c.body);
    EXPECT_EQ(response.status, c.status) << c.body;
    EXPECT_EQ(error(response), c.message) << c.body;
  }
}

TEST_F(DashboardItemsTest, AFullEditReplacesTheForm) {
  due("r1", ItemKind::reminder, "old", nyTime(2026, 3, 11, 9), true);
  const auto response = call(
      "PATCH", "/api/items/r1",
      R"({"edit":{"kind":"reminder","title":"renamed","detail":"more","tags":["x"],)"
      R"("due":"2026-03-12T14:00:00Z","dueHasTime":true,"allDay":false,"highPriority":true}})");
  ASSERT_EQ(response.status, 200) << response.body;
  const Json item = body(response);
  EXPECT_EQ(item["title"], "renamed");
  EXPECT_EQ(item["due"], "2026-03-12T14:00:00Z");
  EXPECT_EQ(item["highPriority"], true);
}

TEST_F(DashboardItemsTest, DeletingWithOrWithoutABodyAnswersTheUndoID) {
  for (const std::string body : {"", "{}"}) {
    // The item is put again in each round because the round before deleted it.
    due("r1", ItemKind::reminder, "gone soon", std::nullopt);
    const auto response = call("DELETE", "/api/items/r1", body);
    ASSERT_EQ(response.status, 200) << response.body;
    // this-> is needed because the loop variable body hides the fixture's method of that name.
    const Json deleted = this->body(response);
    EXPECT_EQ(deleted["title"], "gone soon");
    EXPECT_TRUE(deleted["undoID"].is_number_integer());
    EXPECT_FALSE(items.item("r1"));
  }
  // By now r1 is gone, so a further delete is refused with 422 and not answered as done.
  const auto missing = call("DELETE", "/api/items/r1");
  EXPECT_EQ(missing.status, 422);
  EXPECT_EQ(error(missing), "That item no longer exists.");
}

}  // namespace
}  // namespace pavisk
