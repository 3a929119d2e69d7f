/*
 * Pins the exact JSON text of undo records, in both directions. A few sample items and a bookmark
 * feed one table of worked examples; one test writes each record and compares the text, another
 * reads the text back and writes it again. The remaining tests cover the edges of the format:
 * absent and empty values, unknown keys, refused shapes, dates that are not finite and broken
 * UTF-8. Since the text is what gets stored, a change in key order, escaping or defaults shows up
 * here as a failure.
 */
#include "core/commands/undo_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/dates.hpp"
#include "support/items.hpp"

namespace pavisk {
namespace {

using testing::listedItem;
using testing::referenceTime;

// kPaperJson spells out this item key by key, so a change to a field here needs the same change
// there.
PavItem printerPaper() {
  PavItem item = listedItem("item-1", ItemKind::todo, "Buy printer paper", "Todos");
  item.listID = "list-1";
  item.due = referenceTime(818586000);
  item.dueHasTime = true;
  return item;
}

// An event with no due date. Its JSON leaves "due" out but still carries "dueHasTime":false,
// because that flag is not optional.
PavItem dentist() {
  PavItem item = listedItem("item-2", ItemKind::event, "Dentist", "Home");
  item.externalID = "ext-2";
  item.listID = "cal-1";
  item.start = referenceTime(818585100);
  item.end = referenceTime(818588700);
  return item;
}

Bookmark sourdough() {
  Bookmark b;
  b.id = 42;
  b.url = *Url::parse("https://example.com/bread/sourdough");
  b.title = "Sourdough basics";
  b.tags = {"baking"};
  // A quarter of a second is exact in binary floating point, so the fraction can be compared as
  // text without rounding trouble.
  b.createdAt = referenceTime(818416800.25);
  return b;
}

// A complete object, so it can be spliced in wherever an item is expected. Key order matters
// because the comparison is by text, and plain flags and the priority are written even at their
// defaults.
const std::string kPaperJson =
    R"({"id":"item-1","kind":"todo","title":"Buy printer paper","listName":"Todos","listID":"list-1","due":818586000,"dueHasTime":true,"completed":false,"priority":0,"allDay":false,"hasAlarms":false})";

// action is the expected name of the record's case, and it must also be the single top-level key
// in json.
struct Example {
  const char* action;
  UndoAction record;
  std::string json;
};

// One row per case, as written to undo_log.before_json.
std::vector<Example> workedExamples() {
  // The copy differs from the original in title and priority alone, so "before" and "after" can be
  // told apart in the JSON. High priority is written as 1, no priority as 0.
  PavItem toner = printerPaper();
  toner.title = "Buy printer paper and toner";
  toner.priority = Priority::high;

  // No item and no tags are set: the missing item leaves no key behind, while the empty tag list
  // is written as [].
  EngineUnmerge packing;
  packing.ref = EngineRef::note(7);
  packing.noteText = "Packing list\nPassport";
  packing.noteTitle = "Packing list";
  packing.text = "add charger";
  packing.sourceGUID = "msg-1";

  // A case becomes an object with one key, its name. An unnamed value goes under "_0", named ones
  // under their own names, and references nest the same way: item "item-1" is
  // {"item":{"_0":"item-1"}}. A snapshot of an item holds the whole item, but one of a note or
  // bookmark holds just its id. savedAgain when false, empty lines and unset bookmarks are left
  // out, which keeps the short forms short. Slashes in addresses are written as \/.
  return {
      {"create", undo::Create{EngineRef::item("item-1")},
       R"({"create":{"_0":{"item":{"_0":"item-1"}}}})"},
      {"create", undo::Create{EngineRef::bookmark(42)},
       R"({"create":{"_0":{"bookmark":{"_0":42}}}})"},
      // A link that a later message saved again.
      {"create", undo::Create{EngineRef::bookmark(42), true},
       R"({"create":{"_0":{"bookmark":{"_0":42}},"savedAgain":true}})"},
      {"update", undo::Update{printerPaper()}, R"({"update":{"_0":)" + kPaperJson + "}}"},
      {"dashboardUpdate", undo::DashboardUpdate{printerPaper(), toner, {"office"}},
       R"({"dashboardUpdate":{"before":)" + kPaperJson +
           R"(,"after":{"id":"item-1","kind":"todo","title":"Buy printer paper and toner","listName":"Todos","listID":"list-1","due":818586000,"dueHasTime":true,"completed":false,"priority":1,"allDay":false,"hasAlarms":false},"tags":["office"]}})"},
      {"updateBookmark", undo::UpdateBookmark{sourdough()},
       R"({"updateBookmark":{"_0":{"id":42,"url":"https:\/\/example.com\/bread\/sourdough","title":"Sourdough basics","tags":["baking"],"createdAt":818416800.25}}})"},
      {"delete", undo::Delete{EngineSnapshot::ofItem(dentist())},
       R"({"delete":{"_0":{"item":{"_0":{"id":"item-2","externalID":"ext-2","kind":"event","title":"Dentist","listName":"Home","listID":"cal-1","dueHasTime":false,"completed":false,"priority":0,"start":818585100,"end":818588700,"allDay":false,"hasAlarms":false}}}}})"},
      {"delete", undo::Delete{EngineSnapshot::note(7)}, R"({"delete":{"_0":{"note":{"_0":7}}}})"},
      {"delete", undo::Delete{EngineSnapshot::bookmark(42)},
       R"({"delete":{"_0":{"bookmark":{"_0":42}}}})"},
      {"replace", undo::Replace{EngineSnapshot::ofItem(printerPaper()), EngineRef::item("item-3")},
       R"({"replace":{"old":{"item":{"_0":)" + kPaperJson +
           R"(}},"new":{"item":{"_0":"item-3"}}}})"},
      // An edit to a link saved already: that bookmark as it was, and the
      // list numbers the edit gave it.
      {"replace",
       undo::Replace{EngineSnapshot::bookmark(7), EngineRef::bookmark(42), sourdough(), {2, 5}},
       R"({"replace":{"old":{"bookmark":{"_0":7}},"new":{"bookmark":{"_0":42}},"savedBefore":{"id":42,"url":"https:\/\/example.com\/bread\/sourdough","title":"Sourdough basics","tags":["baking"],"createdAt":818416800.25},"lines":[2,5]}})"},
      // An edit of a link (into its own address, say): the bookmark as it
      // was before the edit.
      {"replace",
       undo::Replace{
           EngineSnapshot::bookmark(42), EngineRef::bookmark(42), std::nullopt, {}, sourdough()},
       R"({"replace":{"old":{"bookmark":{"_0":42}},"new":{"bookmark":{"_0":42}},"oldBookmark":{"id":42,"url":"https:\/\/example.com\/bread\/sourdough","title":"Sourdough basics","tags":["baking"],"createdAt":818416800.25}}})"},
      {"unmerge", undo::Unmerge{packing},
       R"({"unmerge":{"_0":{"ref":{"note":{"_0":7}},"tags":[],"noteText":"Packing list\nPassport","noteTitle":"Packing list","text":"add charger","sourceGUID":"msg-1"}}})"},
  };
}

TEST(UndoRecordJson, WorkedExamplesAreWrittenToTheLetter) {
  for (const auto& example : workedExamples()) {
    EXPECT_EQ(caseName(example.record), example.action);
    EXPECT_EQ(encodeUndoAction(example.record), example.json) << example.action;
    // The action text is the one top-level key of the JSON.
    const Json parsed = parseJson(example.json);
    // Has to stop the test when it fails, since begin().key() on an empty object has no key to
    // read.
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed.begin().key(), example.action);
  }
}

TEST(UndoRecordJson, WorkedExamplesReadBackStrictly) {
  for (const auto& example : workedExamples()) {
    const UndoAction read = decodeUndoAction(example.json);
    // Comparing the records shows that reading restores the values; writing the result again shows
    // that nothing in the text was lost or reordered on the way.
    EXPECT_EQ(read, example.record) << example.json;
    EXPECT_EQ(encodeUndoAction(read), example.json);
  }
}

TEST(UndoRecordJson, AnItemWithoutOptionalsHasItsNineKeys) {
  PavItem item;
  item.id = "x";
  item.kind = ItemKind::reminder;
  item.title = "T";
  // Steps through the case name and "_0" to reach the item itself.
  const Json value = parseJson(encodeUndoAction(undo::Update{item}))["update"]["_0"];
  std::vector<std::string> keys;
  for (auto it = value.begin(); it != value.end(); ++it)
    keys.push_back(it.key());
  // The order is not alphabetical, so this checks the order of writing as well as the set of keys.
  // The empty listName is among them: an empty text is still written.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "title", "listName", "dueHasTime",
                                            "completed", "priority", "allDay", "hasAlarms"}));
}

TEST(UndoRecordJson, EmptyListsAreWrittenAbsentOnesAreNot) {
  PavItem item = printerPaper();
  // An empty list and no list are different values: the first is written as [], the second leaves
  // no key. Merging them would make a record read back unequal to the one written.
  item.alarmDates = std::vector<Date>{};
  EXPECT_NE(encodeUndoAction(undo::Update{item}).find(R"("alarmDates":[])"), std::string::npos);
  item.alarmDates.reset();
  EXPECT_EQ(encodeUndoAction(undo::Update{item}).find("alarmDates"), std::string::npos);

  // tags is a plain list and appears even when empty, whereas the unset noteText, noteTitle and
  // sourceGUID are omitted.
  EngineUnmerge note;
  note.ref = EngineRef::note(3);
  note.text = "x";
  const std::string text = encodeUndoAction(undo::Unmerge{note});
  EXPECT_EQ(text, R"({"unmerge":{"_0":{"ref":{"note":{"_0":3}},"tags":[],"text":"x"}}})");
}

TEST(UndoRecordJson, TextsDatesAndLinksRoundTrip) {
  PavItem item = printerPaper();
  item.title = "Pack \U0001F9F3\nthen go \"now\"";
  item.url = Url::parse("https://example.com/a/b?c=d");
  // The negative value is a moment before the reference date, and it must keep both its sign and
  // its fraction.
  item.alarmDates = std::vector<Date>{referenceTime(818416800.25), referenceTime(-1.5)};
  // Here false is not the same as unset, and neither are the empty notes below. The record
  // comparison at the end of the test would catch either being dropped.
  item.recurring = false;
  item.notes = "";

  const std::string text = encodeUndoAction(undo::Update{item});
  EXPECT_NE(text.find("Pack \U0001F9F3\\nthen go \\\"now\\\""), std::string::npos) << text;
  EXPECT_NE(text.find(R"("url":"https:\/\/example.com\/a\/b?c=d")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("alarmDates":[818416800.25,-1.5])"), std::string::npos) << text;
  EXPECT_EQ(decodeUndoAction(text), UndoAction(undo::Update{item}));
}

TEST(UndoRecordJson, ReadingIgnoresKeysThatNameNoCase) {
  // A foreign key may stand beside the case key or inside its object. A second key that does name
  // a case is another matter and is refused, as a later test shows.
  EXPECT_EQ(decodeUndoAction(R"({"create":{"_0":{"note":{"_0":7}}},"other":1})"),
            UndoAction(undo::Create{EngineRef::note(7)}));
  EXPECT_EQ(decodeUndoAction(R"({"delete":{"_0":{"note":{"_0":7}},"extra":[1]}})"),
            UndoAction(undo::Delete{EngineSnapshot::note(7)}));

  // A null optional reads as absent.
  const std::string withNull =
      R"({"update":{"_0":{"id":"i","kind":"task","title":"t","listName":"","dueHasTime":false,"completed":true,"priority":5,"allDay":false,"hasAlarms":true,"recurring":null,"due":null}}})";
  const auto read = std::get<undo::Update>(decodeUndoAction(withNull)).item;
  EXPECT_FALSE(read.recurring.has_value());
  EXPECT_FALSE(read.due.has_value());
  // The number 5 is read as medium; priorities are matched by value, and a number such as 2 is
  // refused.
  EXPECT_EQ(read.priority, Priority::medium);
  // savedAgain is a plain flag, so null gives its default, false, and the record equals one made
  // without it.
  EXPECT_EQ(decodeUndoAction(R"({"create":{"_0":{"note":{"_0":7}},"savedAgain":null}})"),
            UndoAction(undo::Create{EngineRef::note(7)}));
  // lines and savedBefore are missing here altogether and take their defaults, just as the null
  // oldBookmark does.
  EXPECT_EQ(
      decodeUndoAction(
          R"({"replace":{"old":{"note":{"_0":7}},"new":{"note":{"_0":8}},"oldBookmark":null}})"),
      UndoAction(undo::Replace{EngineSnapshot::note(7), EngineRef::note(8)}));
}

TEST(UndoRecordJson, RefusesEveryOtherShape) {
  // Reported when the number of known case keys is not one: none in {}, two when create and update
  // stand together. "Create" counts as none because names are matched with case. Nested references
  // and snapshots follow the same rule.
  const std::string keys = "Invalid number of keys found, expected one.";
  // A valid item with its nine required keys. The cases below cut and splice this text, so that
  // what they change is the reason for the refusal.
  const std::string item =
      R"({"id":"i","kind":"todo","title":"t","listName":"","dueHasTime":false,"completed":false,"priority":0,"allDay":false,"hasAlarms":false})";
  struct Case {
    const char* name;
    std::string json;
    std::string message;  // exact what(), or empty when only the failure counts
  };
  const std::vector<Case> cases = {
      {"empty object", "{}", keys},
      {"two cases", R"({"create":{"_0":{"note":{"_0":7}}},"update":{"_0":)" + item + "}}", keys},
      {"a case name with a capital", R"({"Create":{"_0":{"note":{"_0":7}}}})", keys},
      {"a snapshot without a case key", R"({"delete":{"_0":{"thing":{"_0":7}}}})", keys},
      {"a reference with two case keys",
       R"({"create":{"_0":{"note":{"_0":7},"bookmark":{"_0":1}}}})", keys},
      {"not JSON", "create", ""},
      {"empty text", "", ""},
      {"trailing text", R"({"create":{"_0":{"note":{"_0":7}}}} x)", ""},
      {"null", "null", ""},
      {"an array", "[]", ""},
      {"case value not an object", R"({"create":[]})", ""},
      {"missing payload", R"({"create":{}})", ""},
      {"null payload", R"({"create":{"_0":null}})", ""},
      {"item lacks hasAlarms",
       R"({"update":{"_0":{"id":"i","kind":"todo","title":"t","listName":"","dueHasTime":false,"completed":false,"priority":0,"allDay":false}}})",
       ""},
      {"unknown kind",
       R"({"update":{"_0":)" + item.substr(0, item.find("todo")) + "chore" +
           item.substr(item.find("todo") + 4) + "}}",
       ""},
      {"priority 2",
       R"({"update":{"_0":)" + item.substr(0, item.find(R"("priority":0)")) + R"("priority":2)" +
           item.substr(item.find(R"("priority":0)") + 12) + "}}",
       ""},
      {"date as text",
       R"({"update":{"_0":)" + item.substr(0, item.size() - 1) + R"(,"due":"2026-12-10"}}})", ""},
      {"title not a text", R"({"update":{"_0":{"id":"i","kind":"todo","title":1}}})", ""},
      {"dashboard edit without tags",
       R"({"dashboardUpdate":{"before":)" + item + R"(,"after":)" + item + "}}", ""},
      {"dashboard tags not texts",
       R"({"dashboardUpdate":{"before":)" + item + R"(,"after":)" + item + R"(,"tags":[1]}})", ""},
      {"replace without new", R"({"replace":{"old":{"note":{"_0":7}}}})", ""},
      {"replace lines not numbers",
       R"({"replace":{"old":{"note":{"_0":7}},"new":{"note":{"_0":8}},"lines":["2"]}})", ""},
      {"replace lines not a list",
       R"({"replace":{"old":{"note":{"_0":7}},"new":{"note":{"_0":8}},"lines":2}})", ""},
      {"create marked with a text",
       R"({"create":{"_0":{"bookmark":{"_0":42}},"savedAgain":"yes"}})", ""},
      {"replace with a bad old bookmark",
       R"({"replace":{"old":{"bookmark":{"_0":8}},"new":{"note":{"_0":9}},"oldBookmark":{"id":8}}})",
       ""},
      {"replace with a bad bookmark before",
       R"({"replace":{"old":{"note":{"_0":7}},"new":{"bookmark":{"_0":8}},"savedBefore":{"id":8}}})",
       ""},
      {"bookmark with a bad link",
       R"({"updateBookmark":{"_0":{"id":42,"url":"not a link","tags":[],"createdAt":0}}})", ""},
      {"bookmark without tags",
       R"({"updateBookmark":{"_0":{"id":42,"url":"https:\/\/a.b","createdAt":0}}})", ""},
      {"unmerge without text", R"({"unmerge":{"_0":{"ref":{"note":{"_0":7}},"tags":[]}}})", ""},
      {"unmerge with a bad item",
       R"({"unmerge":{"_0":{"ref":{"item":{"_0":"i"}},"item":{"id":"i"},"tags":[],"text":"x"}}})",
       ""},
  };
  for (const auto& c : cases) {
    // Just JsonDecodeError is caught. Another exception type would leave the loop and fail the
    // test, so callers can count on this one type for the bad input listed here.
    try {
      (void)decodeUndoAction(c.json);
      // Records the failure without leaving the loop, so the remaining cases still run and the
      // output names each one that was read.
      ADD_FAILURE() << c.name << " was read";
    } catch (const JsonDecodeError& e) {
      if (!c.message.empty()) {
        EXPECT_EQ(std::string(e.what()), c.message) << c.name;
      }
    }
  }
}

TEST(UndoRecordJson, ADateThatIsNoNumberIsRefusedOnWriting) {
  PavItem item = printerPaper();
  // JSON has no way to write NaN or infinity. The writer throws, so no text is returned for a
  // record that could not be read back.
  item.due = Date::fromSecondsSince1970(std::numeric_limits<double>::quiet_NaN());
  EXPECT_THROW((void)encodeUndoAction(undo::Update{item}), UndoEncodeError);

  Bookmark b = sourdough();
  // Infinity is refused like NaN, and the check covers bookmark dates as well as item dates.
  b.createdAt = Date::fromSecondsSince1970(std::numeric_limits<double>::infinity());
  EXPECT_THROW((void)encodeUndoAction(undo::UpdateBookmark{b}), UndoEncodeError);
}

TEST(UndoRecordJson, InvalidUtf8IsReplacedNotRefused) {
  PavItem item = printerPaper();
  // The byte 0xFF cannot occur in UTF-8. Writing puts U+FFFD in its place, so this title does not
  // survive the round trip unchanged, but the rest of the undo record can still be written and
  // read.
  item.title = "bad \xff byte";
  const std::string text = encodeUndoAction(undo::Update{item});
  EXPECT_EQ(std::get<undo::Update>(decodeUndoAction(text)).item.title, "bad \uFFFD byte");
}

}  // namespace
}  // namespace pavisk
