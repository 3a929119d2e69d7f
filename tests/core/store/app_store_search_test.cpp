// The search boxes of the link and note lists over the app database file:
// the typed text is found as it stands, case and diacritical marks set aside
// in every script, as the program's search compares texts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/store/app_store.hpp"
#include "fakes/manual_clock.hpp"
#include "support/dates.hpp"
#include "support/urls.hpp"

namespace pavisk {
namespace {

using testing::tick;
using testing::url;

using Texts = std::vector<std::string>;

class StoreSearchTest : public ::testing::Test {
 protected:
  // Every text as a note and as a link's title, in this order (newest last).
  static Texts savedTexts() {
    return {
        "pn 50 off",
        "\u00DCber den Wolken 50% off",
        "file_name.txt",
        "fileXname",
        "C:\\Users\\ann",
        "\u041C\u043E\u0441\u043A\u0432\u0430 \u0432\u0435\u0441\u043D\u043E\u0439",  // Москва весной
        "\u03A9\u03BC\u03AD\u03B3\u03B1 \u03BF\u03B4\u03CC\u03C2",  // Ωμέγα οδός
        "Stra\u00DFe fegen",
    };
  }

  void SetUp() override {
    int i = 0;
    for (const std::string& text : savedTexts()) {
      ++i;
      store->addNote(text, std::nullopt, std::nullopt, tick(i));
      store->saveBookmark(url("https://links.example/" + std::to_string(i)), text, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, tick(i));
    }
  }

  Texts notesFound(const std::optional<std::string>& query, int limit = 100) {
    Texts found;
    for (const InboxNote& note : store->notes(query, limit))
      found.push_back(note.text);
    return found;
  }
  Texts linksFound(const std::optional<std::string>& query, int limit = 100) {
    Texts found;
    for (const Bookmark& link : store->bookmarks(std::nullopt, query, limit))
      found.push_back(link.displayTitle());
    return found;
  }

  testing::ManualClock clock{tick(100)};
  // The program's own database file, opened as the program opens it.
  std::unique_ptr<AppStore> store = AppStore::init(AppStore::defaultPath(), clock);
};

TEST_F(StoreSearchTest, TheTypedTextIsFoundLiterallyIgnoringCaseInEveryScript) {
  const Texts all = savedTexts();
  const Texts newestFirst(all.rbegin(), all.rend());
  struct SearchCase {
    std::optional<std::string> query;
    Texts found;  // newest first
  };
  const std::vector<SearchCase> cases = {
      {std::nullopt, newestFirst},
      {"", newestFirst},
      // "%", "_" and the backslash are characters like any other.
      {"50%", {all[1]}},
      {"%", {all[1]}},
      {"50 off", {all[0]}},
      {"_", {all[2]}},
      {"e_n", {all[2]}},
      {"\\", {all[4]}},
      {"\\users\\", {all[4]}},
      {"%_\\", {}},
      // Case in every script, as the program's search folds it.
      {"\u00FCber", {all[1]}},  // über
      {"\u00DCBER", {all[1]}},  // ÜBER
      {"uber", {all[1]}},       // diacritical marks set aside too
      {"STRASSE", {all[7]}},
      {"stra\u00DFe", {all[7]}},
      {"\u043C\u043E\u0441\u043A\u0432\u0430", {all[5]}},  // москва
      {"\u041C\u041E\u0421\u041A\u0412\u0410", {all[5]}},  // МОСКВА
      {"\u03A9\u039C\u0388\u0393\u0391", {all[6]}},        // ΩΜΈΓΑ
      {"\u03BF\u03B4\u03BF\u03C3", {all[6]}},              // οδοσ, final sigma folded
      {"wolken", {all[1]}},
      {"nothing like it", {}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.query.value_or("(none)"));
    EXPECT_EQ(notesFound(c.query), c.found);
    EXPECT_EQ(linksFound(c.query), c.found);
  }
}

TEST_F(StoreSearchTest, TheBoundCountsMatchesNewestFirst) {
  const Texts all = savedTexts();
  EXPECT_EQ(notesFound("off", 1), Texts{all[1]});
  EXPECT_EQ(linksFound("off", 1), Texts{all[1]});
  EXPECT_EQ(notesFound("f", 2), (Texts{all[7], all[3]}));
  EXPECT_EQ(linksFound("f", 2), (Texts{all[7], all[3]}));
}

TEST_F(StoreSearchTest, ALinksAddressIsFoundAsItsTextStands) {
  const Bookmark wiki =
      store->saveBookmark(url("https://de.wikipedia.org/wiki/Stra%C3%9Fe"), "Wiki", std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, {"road"}, std::nullopt,
                          tick(50));
  EXPECT_EQ(linksFound("%C3%9F"), Texts{"Wiki"});
  EXPECT_EQ(linksFound("%c3%9f"), Texts{"Wiki"});
  // The tag filter and the query together.
  EXPECT_EQ(store->bookmarks(std::string("road"), std::string("WIKIPEDIA"), 10).size(), 1U);
  EXPECT_TRUE(store->bookmarks(std::string("other"), std::string("wikipedia"), 10).empty());
  EXPECT_EQ(store->bookmarks(std::nullopt, std::string("wiki/"), 10).front().id, wiki.id);
}

}  // namespace
}  // namespace pavisk
