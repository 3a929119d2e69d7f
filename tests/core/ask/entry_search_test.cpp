#include "core/ask/entry_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/engine/engine.hpp"

namespace pavisk {
namespace {

using std::nullopt;
using Fields = std::vector<std::optional<std::string>>;
using Terms = std::vector<std::string>;

TEST(EntrySearchTest, Terms) {
  const std::vector<std::pair<std::string, Terms>> cases = {
      {"What's on my calendar for Anna's birthday?", {"calendar", "anna", "birthday"}},
      {"what is the a?", {}},
      {"dentist dentist Dentist", {"dentist"}},
      {"e-mail", {"mail"}},
      {"2024 taxes", {"2024", "taxes"}},
      {"show my reminders about remainders", {}},
      {"Caf\u00E9 \u00BD price", {"caf\u00E9", "price"}},  // "½" is one character, too short
      {"", {}},
  };
  for (const auto& [query, terms] : cases)
    EXPECT_EQ(EntrySearch(query).terms, terms) << query;
  EXPECT_EQ(EntrySearch::ignored().size(), 54u);
}

TEST(EntrySearchTest, Scores) {
  struct Case {
    std::string query;
    Fields fields;
    int score;
  };
  const std::vector<Case> cases = {
      {"meet", {"Team meeting"}, 1},   // near prefix, 3 more
      {"meet", {"Meetings"}, 1},       // inside a word
      {"meetings", {"meet up"}, 0},    // 4 more, and not in the text
      {"car", {"Greeting cards"}, 1},  // near prefix
      {"car", {"carpool"}, 0},         // 4 more; short terms are not looked for inside
      {"tv", {"tv stand"}, 1},         // equal word
      {"tv", {"tvs"}, 0},              // two characters: only the word itself
      {"book", {"Notebook"}, 1},       // inside a word
      {"book", {nullopt, "https://bookshop.example"}, 1},
      {"book", {"Books"}, 1},  // near prefix
      {"books", {"book"}, 1},  // near prefix the other way round
      {"dentist dentist", {"dentist at 3, dentist again"}, 1},
      {"what is the a?", {"what is the a"}, 0},
      {"2024", {"taxes 2024"}, 1},
      {"anna party", {"Anna", nullopt, "party!"}, 2},
      // An empty field still adds a space, so words do not run together.
      {"abcd", {"ab", "", "cd"}, 0},
      {"smith", {"!!!", "--", "Smith"}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EntrySearch(c.query).score(c.fields), c.score) << c.query;
}

// Titles name what a term names only by a word of their own, or by one that
// differs from the term only at the end, the shorter of at least four
// characters.
TEST(EntrySearchTest, NamesByAWordOfTheTitle) {
  std::set<std::string, std::less<>> words;
  for (const char* title : {"Stretch at the gym", "Dentist appointment", "Marshall's party",
                            "Ongoing review", "Call Will"})
    for (std::string& word : EntrySearch::wordsIn(title))
      words.insert(std::move(word));
  const std::vector<std::pair<std::string, bool>> cases = {
      {"gym", true},          {"dentists", true}, {"dent", true},
      {"appointments", true}, {"will", true},     {"Anna's party", true},  // "party"
      {"they", false},   // "the" is too short a stem
      {"shall", false},  // inside "marshall"
      {"going", false},  // inside "ongoing"
      {"dentistry", true},    {"den", false},     {"review", true},
      {"the", false},         {"", false},
  };
  for (const auto& [query, named] : cases) {
    const Terms terms = EntrySearch(query).terms;
    EXPECT_EQ(std::any_of(terms.begin(), terms.end(),
                          [&](const std::string& term) {
                            return std::any_of(words.begin(), words.end(),
                                               [&](const std::string& word) {
                                                 return EntrySearch::namesWord(term, word);
                                               });
                          }),
              named)
        << query;
  }
  EXPECT_FALSE(EntrySearch::namesWord("tea", "team"));  // too short a stem
  EXPECT_TRUE(EntrySearch("they").score({"Stretch at the gym"}) > 0);  // the search is looser
  EXPECT_TRUE(EntrySearch("tea").score({"Team meeting"}) > 0);
}

TEST(EntrySearchTest, BestKeepsEveryEntryTiedAtTheTop) {
  const std::vector<std::string> entries = {"alpha beta", "gamma", "alpha beta gamma", "beta"};
  const auto fields = [](const std::string& e) { return Fields{e}; };
  EXPECT_EQ(EntrySearch("alpha beta gamma").best(entries, fields),
            (std::vector<std::string>{"alpha beta gamma"}));
  EXPECT_EQ(EntrySearch("alpha beta").best(entries, fields),
            (std::vector<std::string>{"alpha beta", "alpha beta gamma"}));
  EXPECT_TRUE(EntrySearch("delta").best(entries, fields).empty());
  EXPECT_TRUE(EntrySearch("the a").best(entries, fields).empty());
}

TEST(EntrySearchTest, FieldsOfItemsAndLinks) {
  PavItem item;
  item.id = "i1";
  item.title = "Title";
  item.notes = "notes #Tag";
  item.listName = "Home";
  const std::map<std::string, std::vector<std::string>> none;
  EXPECT_EQ(Engine::searchFields(item, none),
            (Fields{"Title", "notes #Tag", std::nullopt, "Home", std::nullopt, "", "tag"}));
  item.url = Url::parse("https://x.example/p");
  item.location = "Park";
  EXPECT_EQ(Engine::searchFields(item, {{"i1", {"a", "b"}}}),
            (Fields{"Title", "notes #Tag", "Park", "Home", "https://x.example/p", "a b", "tag"}));

  Bookmark link;
  link.url = *Url::parse("https://y.example");
  link.title = "T";
  link.aiSummary = "ai";
  link.tags = {"p", "q"};
  EXPECT_EQ(Engine::searchFields(link),
            (Fields{"T", std::nullopt, std::nullopt, "ai", "https://y.example", "p q"}));
}

}  // namespace
}  // namespace pavisk
