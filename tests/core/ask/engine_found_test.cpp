/*
 * Checks how items, links and notes turn into numbered catalogue entries and then into the text
 * lines given to the model. The tests follow one path: `found` builds a `Found` from a source
 * record, `catalog` stores it and returns its number, and `modelLine` or `modelView` renders by
 * that number. The catalogue belongs to the engine and grows through a test, so the expected
 * numbers depend on the order of the calls. Day words such as "yesterday" come from the fixture's
 * clock, which the constructor fixes before the test body runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "support/text.hpp"
#include "support/engine_fixture.hpp"

namespace pavisk::testing {
namespace {

// Now is Tuesday 6 January 2026, 10:00 in New York.
class FoundCatalogTest : public EngineTest {
 protected:
  FoundCatalogTest() { clock.set(nyTime(2026, 1, 6, 10, 0)); }

  Date now() const { return clock.now(); }

  static PavItem item(const std::string& id, ItemKind kind, const std::string& title) {
    PavItem made;
    made.id = id;
    made.kind = kind;
    made.title = title;
    return made;
  }

  // The item catalogued; its model line.
  std::string lineOf(const PavItem& entry) {
    // The nested calls leave the entry in the catalogue, so each new item passed through here uses
    // up the next number.
    return engine->modelLine(engine->catalog(engine->found(entry, now())), now());
  }

  // The summary comes before the title, so `note(3, "Groceries", "List for the week")` has a
  // summary and no title.
  static InboxNote note(std::int64_t id, std::string text, std::optional<std::string> summary = {},
                        std::optional<std::string> title = {}) {
    InboxNote made;
    made.id = id;
    made.text = std::move(text);
    made.summary = std::move(summary);
    made.title = std::move(title);
    made.createdAt = nyTime(2026, 1, 6, 8, 0);
    return made;
  }
};

TEST_F(FoundCatalogTest, ModelLinesOfItems) {
  // Takes number 1, which is why the lines below start at [2].
  engine->catalog(engine->found(item("first", ItemKind::event, "First"), now()));

  PavItem plumber = item("plumber", ItemKind::todo, "Call the plumber");
  plumber.due = nyTime(2026, 1, 5, 15, 0);
  plumber.dueHasTime = true;
  plumber.listName = "Home";
  plumber.notes = "bring the invoice #house";
  // The tag is both in the store and a hashtag in the notes, yet the line shows #house once and
  // drops the hashtag from the notes text.
  store->setTags({"house"}, "plumber");
  EXPECT_EQ(
      lineOf(plumber),
      "[2] Call the plumber \u00B7 todo, overdue \u00B7 was due Mon Jan 5 (yesterday) 3:00 PM "
      "\u00B7 list Home \u00B7 #house \u2014 bring the invoice");

  PavItem holiday = item("holiday", ItemKind::event, "Holiday");
  holiday.start = nyTime(2026, 1, 7);
  // An all-day event prints "all day" where a time would stand, and an event's list is labelled
  // "calendar" instead of "list".
  holiday.allDay = true;
  holiday.listName = "Family";
  EXPECT_EQ(lineOf(holiday),
            "[3] Holiday \u00B7 event \u00B7 Wed Jan 7 (tomorrow) all day \u00B7 calendar Family");

  PavItem stamps = item("stamps", ItemKind::reminder, "Buy stamps");
  stamps.listName = "Reminders";
  EXPECT_EQ(lineOf(stamps), "[4] Buy stamps \u00B7 reminder, not done \u00B7 no due date");

  PavItem filed = item("filed", ItemKind::reminder, "File taxes");
  filed.completed = true;
  // For a done item the completion time replaces the due date, so 1 January does not appear and
  // the item is not called overdue.
  filed.completedAt = nyTime(2026, 1, 2, 9, 30);
  filed.due = nyTime(2026, 1, 1);
  filed.location = "Office";
  EXPECT_EQ(lineOf(filed),
            "[5] File taxes \u00B7 reminder, done \u00B7 done Fri Jan 2 9:30 AM \u00B7 at Office");

  PavItem old = item("old", ItemKind::reminder, "Old thing");
  // Without a completion time the line ends at "done", with no date and no "no due date".
  old.completed = true;
  EXPECT_EQ(lineOf(old), "[6] Old thing \u00B7 reminder, done");

  PavItem milk = item("milk", ItemKind::todo, "Milk");
  // No `dueHasTime` here, so the midnight value counts as a day only: `time` stays empty and the
  // line prints no hour.
  milk.due = nyTime(2026, 1, 5);
  const Found milkFound = engine->found(milk, now());
  EXPECT_EQ(milkFound.status, Found::Status::overdue);
  EXPECT_EQ(milkFound.time, std::nullopt);
  EXPECT_EQ(lineOf(milk), "[7] Milk \u00B7 todo, overdue \u00B7 was due Mon Jan 5 (yesterday)");

  PavItem soon = item("soon", ItemKind::task, "Soon");
  // Three days ahead there is no day word in brackets; only yesterday, today and tomorrow get one.
  soon.due = nyTime(2026, 1, 9, 17, 0);
  soon.dueHasTime = true;
  soon.listName = "Todos";
  EXPECT_EQ(lineOf(soon), "[8] Soon \u00B7 task, not done \u00B7 due Fri Jan 9 5:00 PM");
}

TEST_F(FoundCatalogTest, ItemFields) {
  PavItem tagged = item("t", ItemKind::bookmark, "Tagged");
  // The hashtags are removed first and the 300 letters are then cut to 160, with no ellipsis
  // added.
  tagged.notes = std::string(300, 'd') + " #work #alpha #work";
  // An empty location counts as none, so `place` has no value.
  tagged.location = "";
  tagged.lastModified = nyTime(2026, 1, 1);
  store->setTags({"Work"}, "t");
  const Found f = engine->found(tagged, now());
  EXPECT_EQ(f.kind, Found::Kind::reminder);
  // The repeated #work collapses into one, but the stored "Work" stays beside it because the
  // comparison here respects case.
  EXPECT_EQ(f.tags, (std::vector<std::string>{"Work", "alpha", "work"}));
  EXPECT_EQ(f.about, std::string(160, 'd'));
  EXPECT_EQ(f.place, std::nullopt);
  EXPECT_EQ(f.list, std::nullopt);
  EXPECT_EQ(f.lastModified, nyTime(2026, 1, 1));
  EXPECT_FALSE(f.scheduled);

  // An event without a start is placed like any other item.
  PavItem floating = item("f", ItemKind::event, "Floating");
  // With no start, the due date supplies the day, and the status stays empty because an event is
  // neither open nor done.
  floating.due = nyTime(2026, 1, 8);
  const Found e = engine->found(floating, now());
  EXPECT_EQ(e.status, std::nullopt);
  EXPECT_EQ(e.day, nyTime(2026, 1, 8));
}

TEST_F(FoundCatalogTest, Links) {
  Bookmark plain;
  plain.id = 7;
  plain.url = *Url::parse("https://example.com/a");
  plain.createdAt = nyTime(2026, 1, 5, 12, 0);
  // Deliberately not in alphabetical order: a link's tags keep the order they were saved in, also
  // in the model line.
  plain.tags = {"z", "a"};
  const Found f = Engine::found(plain);
  // With no title the host stands in, and with no site the host also fills `extra`.
  EXPECT_EQ(f.title, "example.com");
  EXPECT_EQ(f.extra, "example.com");
  EXPECT_EQ(f.about, "https://example.com/a");
  EXPECT_EQ(f.tags, (std::vector<std::string>{"z", "a"}));
  const int n = engine->catalog(f);
  EXPECT_EQ(engine->modelLine(n, now()),
            "[1] example.com \u00B7 link \u00B7 saved Mon Jan 5 (yesterday) \u00B7 #z #a \u2014 "
            "https://example.com/a");

  Bookmark summarised = plain;
  summarised.title = "Title";
  summarised.site = "Site";
  summarised.summary = "plain summary";
  // The AI summary wins over the plain one. Its 250 letters are cut to 200 before the address is
  // joined on, so a long summary can't push the address out.
  summarised.aiSummary = std::string(250, 's');
  const Found s = Engine::found(summarised);
  EXPECT_EQ(s.extra, "Site");
  EXPECT_EQ(s.about, std::string(200, 's') + " \u2014 https://example.com/a");

  Bookmark hostless;
  // A urn address has no host, so the title falls back to the whole address and `extra` stays
  // empty.
  hostless.url = *Url::parse("urn:isbn:0451450523");
  const Found h = Engine::found(hostless);
  EXPECT_EQ(h.title, "urn:isbn:0451450523");
  EXPECT_EQ(h.extra, std::nullopt);
}

TEST_F(FoundCatalogTest, Notes) {
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += "**word** x\n";  // 1,100 characters, 700 once plain
  const Found f = Engine::found(note(1, text));
  const std::string plain = InboxNote::plainText(text);
  // With neither title nor summary, the title is the first 50 characters of the text with its
  // markup removed.
  EXPECT_EQ(f.title, plain.substr(0, 50));
  ASSERT_TRUE(f.extra);
  // The ellipsis counts towards the 90, and line breaks are gone so that the excerpt stays on one
  // line.
  EXPECT_EQ(text::graphemeCount(*f.extra), 90u);
  EXPECT_TRUE(f.extra->ends_with("\u2026"));
  EXPECT_EQ(f.extra->find('\n'), std::string::npos);
  ASSERT_TRUE(f.about);
  EXPECT_EQ(text::graphemeCount(*f.about), 400u);
  // Unlike the title, `about` keeps the markup; it only turns line breaks into spaces before the
  // cut at 400.
  EXPECT_TRUE(f.about->starts_with("**word** x **word**"));

  // An empty title that is present is kept as it is; only a missing title falls back to the
  // summary, as in the "Groceries" note below. The blank line in the body becomes a single space.
  const Found titled = Engine::found(note(2, "Body\n\ntext", "Short", ""));
  EXPECT_EQ(titled.title, "");
  EXPECT_EQ(titled.extra, "Short");
  EXPECT_EQ(titled.about, "Summary: Short Text: Body text");
  EXPECT_TRUE(titled.tags.empty());

  const int n = engine->catalog(Engine::found(note(3, "Groceries", "List for the week")));
  EXPECT_EQ(engine->modelLine(n, now()),
            "[1] List for the week \u00B7 note \u00B7 saved Tue Jan 6 (today) \u2014 Summary: List "
            "for the week Text: Groceries");
}

TEST_F(FoundCatalogTest, NumbersByReferenceAndDay) {
  PavItem standup = item("standup", ItemKind::event, "Standup");
  standup.start = nyTime(2026, 1, 6, 9, 0);
  EXPECT_EQ(engine->catalog(engine->found(standup, now())), 1);
  standup.title = "Renamed";
  // Same item and same day give the same number, and the entry stored first is kept: its title is
  // still "Standup" after the rename.
  EXPECT_EQ(engine->catalog(engine->found(standup, now())), 1);
  EXPECT_EQ(engine->askFound().front().title, "Standup");
  // Another day makes another entry, so two occurrences of one event can each have a number.
  standup.start = nyTime(2026, 1, 7, 9, 0);
  EXPECT_EQ(engine->catalog(engine->found(standup, now())), 2);
  // A link and a note with the same number are different entries.
  Bookmark link;
  link.id = 4;
  link.url = *Url::parse("https://a.example");
  EXPECT_EQ(engine->catalog(Engine::found(link)), 3);
  EXPECT_EQ(engine->catalog(Engine::found(note(4, "x"))), 4);
  EXPECT_EQ(engine->catalog(Engine::found(link)), 3);
  EXPECT_EQ(engine->askFound().size(), 4u);
}

TEST_F(FoundCatalogTest, DayTexts) {
  // Days are counted by calendar date, not by elapsed hours: 23:59 is only about ten hours before
  // now, yet it is yesterday.
  EXPECT_EQ(engine->dayText(nyTime(2026, 1, 5, 23, 59), now()), "Mon Jan 5 (yesterday)");
  EXPECT_EQ(engine->dayText(nyTime(2026, 1, 6, 0, 0), now()), "Tue Jan 6 (today)");
  EXPECT_EQ(engine->dayText(nyTime(2026, 1, 7, 23, 0), now()), "Wed Jan 7 (tomorrow)");
  EXPECT_EQ(engine->dayText(nyTime(2026, 1, 8), now()), "Thu Jan 8");
  EXPECT_EQ(engine->dayText(nyTime(2025, 12, 25), now()), "Thu Dec 25");
  // Across the change to summer time the days still count by the calendar.
  EXPECT_EQ(engine->dayText(nyTime(2026, 3, 9, 0, 30), nyTime(2026, 3, 8, 23, 30)),
            "Mon Mar 9 (tomorrow)");
}

TEST_F(FoundCatalogTest, ModelViewBudget) {
  // With no numbers the empty text is returned alone, without the header.
  EXPECT_EQ(engine->modelView("Header", {}, true, "Nothing."), "Nothing.");

  std::vector<int> numbers;
  // Each line comes to about 490 characters: a 50-letter title, 400 letters of text and the parts
  // between. Three lines fit in the view, a fourth would not, and the remaining seven are only
  // counted.
  for (int i = 1; i <= 10; ++i)
    numbers.push_back(engine->catalog(Engine::found(note(i, std::string(500, 'n')))));
  const Date at = now();
  EXPECT_EQ(engine->modelView("H", numbers, false, ""),
            "H\n" + engine->modelLine(1, at) + "\n" + engine->modelLine(2, at) + "\n" +
                engine->modelLine(3, at) + "\n\u2026and 7 more not shown.");
  // A header that uses up the budget is still printed whole, and both entries are reported as not
  // shown.
  EXPECT_EQ(engine->modelView(std::string(1701, 'h'), {1, 2}, false, ""),
            std::string(1701, 'h') + "\n\u2026and 2 more not shown.");
}

TEST_F(FoundCatalogTest, ModelViewByDay) {
  const auto at = [&](const std::string& id, Date day) {
    PavItem made = item(id, ItemKind::event, id);
    made.start = day;
    return engine->catalog(engine->found(made, now()));
  };
  const int a = at("A", nyTime(2026, 1, 6, 9, 0));
  const int b = at("B", nyTime(2026, 1, 6, 11, 0));
  const int c = at("C", nyTime(2026, 1, 7, 9, 0));
  const int d = at("D", nyTime(2026, 1, 6, 15, 0));
  const int e = engine->catalog(engine->found(item("E", ItemKind::todo, "E"), now()));
  // A day heading is written whenever the day differs from the previous entry's. The view does not
  // regroup, so D, listed after C, brings a second heading for 6 January.
  EXPECT_EQ(engine->modelView("Events:", {a, b, c, d, e}, true, ""),
            "Events:\n"
            "Tue Jan 6 (today):\n[1] A \u00B7 event \u00B7 Tue Jan 6 (today) 9:00 AM\n"
            "[2] B \u00B7 event \u00B7 Tue Jan 6 (today) 11:00 AM\n"
            "Wed Jan 7 (tomorrow):\n[3] C \u00B7 event \u00B7 Wed Jan 7 (tomorrow) 9:00 AM\n"
            "Tue Jan 6 (today):\n[4] D \u00B7 event \u00B7 Tue Jan 6 (today) 3:00 PM\n"
            "No date:\n[5] E \u00B7 todo, not done \u00B7 no due date");
}

TEST_F(FoundCatalogTest, SortedByDay) {
  PavItem undated = item("u", ItemKind::todo, "u");
  PavItem late = item("l", ItemKind::todo, "l");
  late.due = nyTime(2026, 1, 9);
  PavItem event = item("e", ItemKind::event, "e");
  event.start = nyTime(2026, 1, 7);
  // The start decides for an event, so this later due date must not move it behind the items of 9
  // January.
  event.due = nyTime(2026, 1, 20);
  PavItem done = item("d", ItemKind::todo, "d");
  done.completed = true;
  done.completedAt = nyTime(2026, 1, 8);
  // The completion time decides for a done item: it sorts on 8 January, not 1 January.
  done.due = nyTime(2026, 1, 1);
  PavItem sameAsLate = item("s", ItemKind::todo, "s");
  sameAsLate.due = nyTime(2026, 1, 9);
  const auto ids = [](const std::vector<PavItem>& items) {
    std::string out;
    for (const PavItem& i : items)
      out += i.id;
    return out;
  };
  // Ascending order puts undated items last. `late` and `sameAsLate` share a day and keep their
  // input order, l before s.
  EXPECT_EQ(ids(Engine::sortedByDay({undated, late, event, done, sameAsLate}, false)), "edlsu");
  // Descending order puts undated items first, but ties still keep their input order, so it is not
  // simply the ascending result reversed.
  EXPECT_EQ(ids(Engine::sortedByDay({late, undated, event, done, sameAsLate}, true)), "ulsde");
}

}  // namespace
}  // namespace pavisk::testing
