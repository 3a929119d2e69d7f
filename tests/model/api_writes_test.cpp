#include "model/api_writes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/dates.hpp"
#include "support/failures.hpp"

namespace pavisk {
namespace {

using testing::failureText;
using testing::tick;

constexpr const char* kNoTags = "<no failure>";
constexpr const char* kTooMany = "Use at most 30 tags.";
constexpr const char* kBadTag = "Tags can contain letters, numbers, hyphens and underscores.";
constexpr const char* kBadLink = "Enter a valid http or https link.";

// A reading of links that takes none: the form falls back on the url as written.
std::optional<std::string> readingNoLink(std::string_view) {
  return std::nullopt;
}

// --- tags ----------------------------------------------------------------------

TEST(DashboardTagsTest, NormalisesDropsAndSorts) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{" work ", "#Work", "WORK"}, {"work"}},
      {{"zeta", "alpha", "Mid"}, {"alpha", "mid", "zeta"}},
      {{"in side", "##two", "", "  ", "#", "a.b"}, {}},
      {{"to-do_2", "#Étude", "東京"}, {"to-do_2", "étude", "東京"}},
      // The composed and the decomposed spelling are one tag.
      {{"caf\u00e9", "cafe\u0301"}, {"caf\u00e9"}},
      {{"#a\n"}, {"a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dashboardTags(c.in), c.out) << ::testing::PrintToString(c.in);
  }
}

TEST(DashboardTagsTest, ValidationCountsEveryEntryAndRefusesWhatWouldBeDropped) {
  struct Case {
    std::vector<std::string> tags;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {{}, kNoTags},
      {std::vector<std::string>(30, "a"), kNoTags},
      {std::vector<std::string>(31, "a"), kTooMany},
      {std::vector<std::string>(31, "bad tag"), kTooMany},
      {{"#Work", " home ", "to-do_2", "Ünï"}, kNoTags},
      {{"ok", "##two"}, kBadTag},
      {{""}, kBadTag},
      {{"#"}, kBadTag},
      {{"   "}, kBadTag},
      {{"in side"}, kBadTag},
      {{"a.b"}, kBadTag},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureText([&] { validateDashboardTags(c.tags); }), c.failure)
        << ::testing::PrintToString(c.tags);
  }
}

// --- the link form -------------------------------------------------------------

TEST(APIBookmarkWriteTest, ValidURLAcceptsOnlyPlainWebLinks) {
  struct Case {
    std::string url;
    std::string failure;  // kNoTags when the link is accepted
  };
  const std::vector<Case> cases = {
      {"https://example.com/a?b=1", kNoTags},
      {"  http://example.com \n", kNoTags},
      {"HTTPS://Example.com", kNoTags},
      {"ftp://example.com", kBadLink},
      {"example.com", kBadLink},
      {"https://", kBadLink},
      {"https:///path", kBadLink},
      {"https://bob:secret@example.com", kBadLink},
      {"https://bob@example.com", kBadLink},
      {"https://exa mple.com", kBadLink},
      {"", kBadLink},
      {"mailto:bob@example.com", kBadLink},
  };
  for (const auto& c : cases) {
    APIBookmarkWrite write;
    write.url = c.url;
    EXPECT_EQ(failureText([&] { write.validURL(readingNoLink); }), c.failure) << c.url;
  }
  APIBookmarkWrite write;
  write.url = "  https://example.com/x \n";
  EXPECT_EQ(write.validURL(readingNoLink).absoluteString(), "https://example.com/x");
}

TEST(APIBookmarkWriteTest, ValidURLTakesTheLinkAsReadFromTheTrimmedText) {
  struct ReadCase {
    std::string read;     // what the reading gives for "https://x.example/ä"
    std::string failure;  // kNoTags when the link is accepted
  };
  static std::string given;
  const auto reading = [](std::string_view text) -> std::optional<std::string> {
    if (text != "https://x.example/\u00E4")
      return std::nullopt;
    return given;
  };
  const std::vector<ReadCase> cases = {
      {"https://x.example/%C3%A4", kNoTags},
      {"ftp://x.example/%C3%A4", kBadLink},
      {"https://bob@x.example/", kBadLink},
      {"https:///%C3%A4", kBadLink},
  };
  for (const auto& c : cases) {
    given = c.read;
    APIBookmarkWrite write;
    write.url = " https://x.example/\u00E4\n";
    EXPECT_EQ(failureText([&] { write.validURL(reading); }), c.failure) << c.read;
  }
  given = "https://x.example/%C3%A4";
  APIBookmarkWrite write;
  write.url = "https://x.example/\u00E4";
  EXPECT_EQ(write.validURL(reading).absoluteString(), "https://x.example/%C3%A4");
}

TEST(APIBookmarkWriteTest, TagsAreCheckedBeforeTheLink) {
  APIBookmarkWrite write;
  write.url = "not a link";
  write.tags = {"bad tag"};
  EXPECT_EQ(failureText([&] { write.validURL(readingNoLink); }), kBadTag);
  write.tags = std::vector<std::string>(31, "ok");
  EXPECT_EQ(failureText([&] { write.validURL(readingNoLink); }), kTooMany);
}

// --- the item form -------------------------------------------------------------

TEST(APIItemWriteTest, FormOfAnItemCarriesItsFieldsAndOnlyTheGivenTags) {
  PavItem item;
  item.id = "x";
  item.kind = ItemKind::todo;
  item.title = "  Buy milk ";
  item.notes = "Two litres\n\n#shop #Home";
  item.due = tick(0);
  item.dueHasTime = true;
  item.priority = Priority::high;
  item.location = "Corner";

  const APIItemWrite form(item, {"Zeta", "alpha"});
  EXPECT_EQ(form.kind, "todo");
  EXPECT_EQ(form.title, "  Buy milk ");
  EXPECT_EQ(form.detail, "Two litres");
  EXPECT_EQ(form.tags, (std::vector<std::string>{"Zeta", "alpha"}));
  EXPECT_EQ(form.due, tick(0));
  EXPECT_TRUE(form.dueHasTime);
  EXPECT_EQ(form.start, std::nullopt);
  EXPECT_EQ(form.location, "Corner");
  EXPECT_TRUE(form.highPriority);

  item.priority = Priority::medium;
  item.notes = "#only";
  const APIItemWrite plain(item, {});
  EXPECT_FALSE(plain.highPriority);
  EXPECT_EQ(plain.detail, std::nullopt);
}

APIItemWrite baseForm() {
  APIItemWrite form;
  form.kind = "event";
  form.title = "Lunch";
  form.detail = "with Ann";
  form.tags = {"food"};
  form.start = tick(0);
  form.end = tick(3600);
  form.location = "Cafe";
  return form;
}

APIItemWrite currentForm() {
  APIItemWrite form;
  form.kind = "todo";
  form.title = "Lunch moved";
  form.detail = "with Ann and Bo";
  form.tags = {"Food", "work"};
  form.due = tick(100);
  form.dueHasTime = true;
  form.start = tick(7200);
  form.end = tick(10800);
  form.allDay = true;
  form.location = "Diner";
  form.highPriority = true;
  return form;
}

TEST(APIItemWriteTest, AnEditEqualToItsBaseTakesEveryCurrentValueButTheKind) {
  APIItemWrite expected = currentForm();
  expected.kind = "event";
  EXPECT_EQ(baseForm().rebased(baseForm(), currentForm()), expected);
}

TEST(APIItemWriteTest, RebaseKeepsEachGroupTheEditChanged) {
  struct Case {
    const char* name;
    void (*edit)(APIItemWrite&);
    void (*expect)(APIItemWrite& result);  // applied to the all-current result
  };
  const std::vector<Case> cases = {
      {"title changed", [](APIItemWrite& e) { e.title = "Dinner"; },
       [](APIItemWrite& r) { r.title = "Dinner"; }},
      {"title only re-spaced", [](APIItemWrite& e) { e.title = "  Lunch\n"; },
       [](APIItemWrite&) {}},
      {"detail cleared", [](APIItemWrite& e) { e.detail.reset(); },
       [](APIItemWrite& r) { r.detail.reset(); }},
      {"detail re-spaced", [](APIItemWrite& e) { e.detail = " with Ann "; }, [](APIItemWrite&) {}},
      {"tags normalised alike",
       [](APIItemWrite& e) {
         e.tags = {"#FOOD", " food"};
       },
       [](APIItemWrite&) {}},
      {"tag added",
       [](APIItemWrite& e) {
         e.tags = {"food", "x"};
       },
       [](APIItemWrite& r) {
         r.tags = {"food", "x"};
       }},
      {"due time flag switched", [](APIItemWrite& e) { e.dueHasTime = true; },
       [](APIItemWrite& r) {
         r.due.reset();
         r.dueHasTime = true;
       }},
      {"end moved", [](APIItemWrite& e) { e.end = tick(5400); },
       [](APIItemWrite& r) {
         r.start = tick(0);
         r.end = tick(5400);
         r.allDay = false;
       }},
      {"location cleared to empty text", [](APIItemWrite& e) { e.location = ""; },
       [](APIItemWrite& r) { r.location = ""; }},
      {"priority raised", [](APIItemWrite& e) { e.highPriority = true; },
       [](APIItemWrite& r) { r.highPriority = true; }},
  };
  for (const auto& c : cases) {
    APIItemWrite edit = baseForm();
    c.edit(edit);
    APIItemWrite expected = currentForm();
    expected.kind = "event";
    c.expect(expected);
    EXPECT_EQ(edit.rebased(baseForm(), currentForm()), expected) << c.name;
  }
}

TEST(APIItemWriteTest, AnAbsentAndAnEmptyDetailAreTheSameGroup) {
  APIItemWrite base = baseForm();
  base.detail.reset();
  APIItemWrite edit = base;
  edit.detail = "  ";
  EXPECT_EQ(edit.rebased(base, currentForm()).detail, "with Ann and Bo");
}

}  // namespace
}  // namespace pavisk
