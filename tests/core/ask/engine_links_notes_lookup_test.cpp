/*
 * Checks the look-ups for saved links and for notes: which entries they pick, their order, and the
 * heading and count recorded. Without words to match, they list the newest entries, up to twelve
 * links or six notes. When words match nothing, the look-up hands over to the search across
 * everything, unless a tag was given, and the search then supplies both the text and the recorded
 * look-up. Tests that check numbers after an earlier call make a new engine, since numbering
 * continues within one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/lookup_fixture.hpp"

namespace pavisk::testing {
namespace {

using std::nullopt;

// Now is Tuesday 10 March 2026, 9:00 in New York; everything is saved today.
class LinksNotesLookupTest : public LookupTest {
 protected:
  // Saves links "Link 1" … "Link n" (https://example.com/<i>), oldest first.
  void putLinks(int n, const std::string& title = "Link") {
    // A higher i is newer: link 1 is saved at -99 from now and link 13 at -87. Keep n below 100 so
    // that the links stay in the past.
    for (int i = 1; i <= n; ++i)
      putLink("https://example.com/" + std::to_string(i), title + " " + std::to_string(i), {},
              clock.now().adding(i - 100));
  }
};

// A link's model line, saved today.
std::string linkLine(int n, const std::string& title, const std::string& url,
                     const std::string& tags = "") {
  // `tags` is inserted as given, so callers write the # themselves.
  return "[" + std::to_string(n) + "] " + title + " \u00B7 link \u00B7 saved Tue Mar 10 (today)" +
         (tags.empty() ? "" : " \u00B7 " + tags) + " \u2014 " + url;
}

// A note's model line, saved today; without a title its text heads it.
std::string noteLine(int n, const std::string& text) {
  // Holds only for short texts without a summary: a title taken from the text is cut at 50
  // characters, so a longer text would not repeat in full.
  return "[" + std::to_string(n) + "] " + text +
         " \u00B7 note \u00B7 saved Tue Mar 10 (today) \u2014 " + text;
}

TEST_F(LinksNotesLookupTest, WithoutQueryOrTagListsTheTwelveNewestLinks) {
  putLinks(13);
  std::string expected = "Saved links, newest first:";
  // Link 13 gets number 1 and link 2 gets 14 - 2 = 12; link 1, the oldest, is dropped.
  for (int i = 13; i >= 2; --i)
    expected += "\n" + linkLine(14 - i, "Link " + std::to_string(i),
                                "https://example.com/" + std::to_string(i));
  EXPECT_EQ(engine->toolLinks(nullopt, nullopt), expected);
  EXPECT_EQ(engine->askLookups(), (std::vector<AskLookup>{{"Saved links", 12}}));
}

TEST_F(LinksNotesLookupTest, ThirteenLinksTiedAtTheTopKeepTheTwelveNewest) {
  putLinks(13, "Recipe");
  // "recipes" also matches the singular in the titles. All thirteen match equally well, so age
  // decides and Recipe 1 is the one left out.
  const std::string text = engine->toolLinks(std::string("recipes"), nullopt);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Saved links matching \u201Crecipes\u201D:");
  EXPECT_EQ(engine->askFound().size(), 12u);
  EXPECT_EQ(engine->askFound().back().title, "Recipe 2");
}

TEST_F(LinksNotesLookupTest, NarrowsByTagAndWords) {
  putLink("https://example.com/soup", std::string("Soup recipes"), {"food"});
  putLink("https://example.com/cake", std::string("Cake"), {"food"});
  putLink("https://example.com/deck", std::string("Work deck"), {"work"});
  putLink("https://example.com/plan", std::string("Recipes for planning"), {"work"});
  EXPECT_EQ(engine->toolLinks(nullopt, std::string("#Work ")),
            "Saved links tagged #work:\n" +
                linkLine(1, "Recipes for planning", "https://example.com/plan", "#work") + "\n" +
                linkLine(2, "Work deck", "https://example.com/deck", "#work"));
  auto fresh = makeEngine(ConversationChannel::app);
  // Both filters must hold: the cake has the tag but not the word, and the planning link has the
  // word but not the tag. Spaces and the line break around the query are trimmed, also in the
  // heading.
  EXPECT_EQ(fresh->toolLinks(std::string("  recipes\n"), std::string("#food")),
            "Saved links matching \u201Crecipes\u201D tagged #food:\n" +
                linkLine(1, "Soup recipes", "https://example.com/soup", "#food"));
  EXPECT_EQ(fresh->askLookups(),
            (std::vector<AskLookup>{{"Saved links matching \u201Crecipes\u201D tagged #food", 1}}));
}

TEST_F(LinksNotesLookupTest, UnmatchedWordsUnderATagGiveTheEmptyText) {
  putLink("https://example.com/deck", std::string("Work deck"), {"work"});
  // A tag keeps the answer within links, so there is no search across everything; the look-up is
  // still recorded, with a count of 0.
  EXPECT_EQ(engine->toolLinks(std::string("tax"), std::string("work")),
            "No saved links matching \u201Ctax\u201D tagged #work.");
  EXPECT_EQ(engine->askLookups(),
            (std::vector<AskLookup>{{"Saved links matching \u201Ctax\u201D tagged #work", 0}}));
  auto fresh = makeEngine(ConversationChannel::app);
  EXPECT_EQ(fresh->toolLinks(nullopt, std::string("food")), "No saved links tagged #food.");
}

TEST_F(LinksNotesLookupTest, UnmatchedWordsWithoutATagHandOverToTheSearch) {
  putLink("https://example.com/deck", std::string("Work deck"));
  putOpen("tax", ItemKind::todo, "File tax return", std::nullopt);
  EXPECT_EQ(engine->toolLinks(std::string("tax"), std::string("#")),
            "Everything matching \u201Ctax\u201D:\n"
            "[1] File tax return \u00B7 todo, not done \u00B7 no due date");
  // Only the search is recorded; the link look-up that found nothing leaves no entry of its own.
  EXPECT_EQ(engine->askLookups(), (std::vector<AskLookup>{{"Search \u00B7 \u201Ctax\u201D", 1}}));
}

TEST_F(LinksNotesLookupTest, WordsWithoutTermsFilterNothing) {
  putLinks(3);
  // "the" yields no term to search for, so every link passes, newest first, though the heading
  // still quotes the word.
  const std::string text = engine->toolLinks(std::string("the"), nullopt);
  EXPECT_EQ(text, "Saved links matching \u201Cthe\u201D:\n" +
                      linkLine(1, "Link 3", "https://example.com/3") + "\n" +
                      linkLine(2, "Link 2", "https://example.com/2") + "\n" +
                      linkLine(3, "Link 1", "https://example.com/1"));
}

TEST_F(LinksNotesLookupTest, NotesNewestFirstOrByWords) {
  for (int i = 1; i <= 7; ++i)
    putNote("note " + std::to_string(i), nullopt, clock.now().adding(i - 100));
  // Saved last, so it heads the list. With room for six notes, notes 7 to 3 follow as numbers 2 to
  // 6, and notes 2 and 1 drop out.
  putNote("The wifi password is on the router", nullopt, clock.now().adding(-10));
  std::string expected =
      "Notes, newest first:\n" + noteLine(1, "The wifi password is on the router");
  for (int i = 7; i >= 3; --i)
    expected += "\n" + noteLine(9 - i, "note " + std::to_string(i));
  // A blank query is treated as no query.
  EXPECT_EQ(engine->toolNotes(std::string(" ")), expected);
  EXPECT_EQ(engine->askLookups(), (std::vector<AskLookup>{{"Notes", 6}}));

  auto fresh = makeEngine(ConversationChannel::app);
  // Matching ignores case, while the heading keeps the spelling that was asked for.
  EXPECT_EQ(
      fresh->toolNotes(std::string("WiFi")),
      "Notes matching \u201CWiFi\u201D:\n" + noteLine(1, "The wifi password is on the router"));
  EXPECT_EQ(fresh->askLookups(), (std::vector<AskLookup>{{"Notes matching \u201CWiFi\u201D", 1}}));
}

TEST_F(LinksNotesLookupTest, NoNotesAtAll) {
  EXPECT_EQ(engine->toolNotes(nullopt), "No notes.");
  EXPECT_EQ(engine->askLookups(), (std::vector<AskLookup>{{"Notes", 0}}));
}

TEST_F(LinksNotesLookupTest, UnmatchedNoteWordsHandOverToTheSearchAndItsFailure) {
  putNote("gate code 1234");
  // The search finds nothing either, so its own empty text is returned and its look-up is recorded
  // with a count of 0.
  EXPECT_EQ(engine->toolNotes(std::string("dentist")), "Nothing matches \u201Cdentist\u201D.");
  EXPECT_EQ(engine->askLookups(),
            (std::vector<AskLookup>{{"Search \u00B7 \u201Cdentist\u201D", 0}}));

  auto fresh = makeEngine(ConversationChannel::app);
  // Looking through notes or links does not read the items, so the failure first appears in the
  // search they hand over to. It comes back as an error text, and nothing is recorded.
  items.failReads = "Reminders can't be read.";
  EXPECT_EQ(fresh->toolNotes(std::string("dentist")), "Error: Reminders can't be read.");
  EXPECT_EQ(fresh->toolLinks(std::string("dentist"), nullopt), "Error: Reminders can't be read.");
  EXPECT_TRUE(fresh->askLookups().empty());
}

}  // namespace
}  // namespace pavisk::testing
