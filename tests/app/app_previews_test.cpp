// The model's catch-up of link previews and summaries and of note
// summaries, and the tags it offers: links fetched from a real server on
// 127.0.0.1, summaries from a scripted language model, the app database real.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/store/app_store.hpp"
#include "fakes/scripted_language_model.hpp"
#include "platform/linkfetch/curl_page_fetcher.hpp"
#include "support/app_fixture.hpp"
#include "support/local_http_server.hpp"

namespace pavisk::testing {
namespace {

class AppPreviewsTest : public AppFixture {
 protected:
  // A link saved `minutesAgo` minutes before the start, with what the
  // capture knew of it.
  Bookmark saveLink(const std::string& address, int minutesAgo,
                    const std::optional<std::string>& title = std::nullopt,
                    const std::optional<std::string>& description = std::nullopt,
                    const std::vector<std::string>& tags = {}) {
    return model->store().saveBookmark(*Url::parse(address), title, std::nullopt, description,
                                       std::nullopt, std::nullopt, tags, std::nullopt,
                                       start().adding(-60.0 * minutesAgo));
  }
  InboxNote saveNote(const std::string& text, int minutesAgo) {
    return model->store().addNote(text, std::nullopt, std::nullopt,
                                  start().adding(-60.0 * minutesAgo));
  }
  const Bookmark& shown(const std::string& address) {
    for (const Bookmark& bookmark : model->bookmarks.get()) {
      if (bookmark.url.absoluteString() == address)
        return bookmark;
    }
    throw std::runtime_error("not shown: " + address);
  }

  std::shared_ptr<ScriptedLanguageModel> languageModel = std::make_shared<ScriptedLanguageModel>();
};

// ---- link previews ----

TEST_F(AppPreviewsTest, ThePreviewFillFetchesEachLinkWithoutAPreviewOnceFromItsServer) {
  LocalHttpServer server;
  server.page("/cake",
              "<html><head><title>Lemon cake</title>"
              "<meta property=\"og:description\" content=\"Zesty and quick.\">"
              "<meta property=\"og:image\" content=\"/cake.jpg\"></head><body></body></html>");
  // Without the on-device model: previews are still filled.
  make([](AppEnvironment& env) { env.pages = std::make_shared<CurlPageFetcher>(); });
  saveLink(server.url("/cake"), 20);
  saveLink(server.url("/gone"), 10);  // the server has no such page
  const Bookmark fetched = saveLink(server.url("/fetched"), 5);
  model->store().updatePreview(fetched.id, LinkInfo{}, start().adding(-240));

  model->fillPreviews();

  // Newest first, one at a time; a preview fetched before is not asked for.
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/gone", "/cake"}));
  // The list the views show was read again.
  ASSERT_EQ(model->bookmarks->size(), 3u);
  const Bookmark& cake = shown(server.url("/cake"));
  EXPECT_EQ(cake.title, "Lemon cake");
  EXPECT_EQ(cake.summary, "Zesty and quick.");
  EXPECT_EQ(cake.imageURL, Url::parse(server.url("/cake.jpg")));
  // The site's icon on the page's own server, port and all.
  EXPECT_EQ(cake.iconURL, Url::parse(server.url("/favicon.ico")));
  // A page that could not be had keeps what its address says, and its
  // preview counts as fetched.
  const Bookmark& gone = shown(server.url("/gone"));
  EXPECT_FALSE(gone.title);
  EXPECT_EQ(gone.iconURL, Url::parse(server.url("/favicon.ico")));
  EXPECT_TRUE(model->store().bookmarksNeedingPreview(30).empty());
  // No summaries without the model.
  EXPECT_EQ(model->store().bookmarksNeedingSummary(30).size(), 3u);

  model->fillPreviews();
  EXPECT_EQ(server.paths().size(), 2u);
}

TEST_F(AppPreviewsTest, APassFetchesTheThirtyNewestLinksAndLeavesTheRestForTheNext) {
  LocalHttpServer server;
  make([](AppEnvironment& env) { env.pages = std::make_shared<CurlPageFetcher>(); });
  for (int n = 1; n <= 31; ++n)
    saveLink(server.url("/page" + std::to_string(n)), n);

  model->fillPreviews();
  ASSERT_EQ(server.paths().size(), 30u);
  EXPECT_EQ(server.paths().front(), "/page1");
  EXPECT_EQ(server.paths().back(), "/page30");
  EXPECT_EQ(model->bookmarks->size(), 30u);  // the views show the newest 30

  model->fillPreviews();
  ASSERT_EQ(server.paths().size(), 31u);
  EXPECT_EQ(server.paths().back(), "/page31");
}

// ---- link summaries ----

ScriptedAnswer linkSummaryAnswer(const std::string& summary, std::vector<std::string> tags) {
  Json record = Json::object();
  record["summary"] = summary;
  record["tags"] = std::move(tags);
  return ScriptedAnswer::jsonValue(record);
}

TEST_F(AppPreviewsTest, SuggestedTagsGoOnlyToUntaggedLinksAndCountForTheNextLinkOfThePass) {
  make([&](AppEnvironment& env) { env.model = languageModel; });
  saveLink("https://bakes.example/cake", 1, "Lemon cake", "Zesty and quick.");
  saveLink("https://bakes.example/pie", 2, "Apple pie", "Flaky and sweet.");
  saveLink("https://taxes.example/guide", 3, "Tax guide", "Filing forms.", {"money"});
  // Asked newest first.
  languageModel->script("ModelLinkSummary",
                        linkSummaryAnswer("A recipe for lemon cake.", {"recipe"}));
  // "recipes" is filed under the tag the first link has just received.
  languageModel->script("ModelLinkSummary",
                        linkSummaryAnswer("A recipe for apple pie.", {"recipes"}));
  languageModel->script("ModelLinkSummary",
                        linkSummaryAnswer("A guide to filing taxes.", {"finance"}));

  model->fillPreviews();

  ASSERT_EQ(languageModel->requests("ModelLinkSummary").size(), 3u);
  const Bookmark& cake = shown("https://bakes.example/cake");
  EXPECT_EQ(cake.aiSummary, "A recipe for lemon cake.");
  EXPECT_EQ(cake.tags, (std::vector<std::string>{"recipe"}));
  const Bookmark& pie = shown("https://bakes.example/pie");
  EXPECT_EQ(pie.aiSummary, "A recipe for apple pie.");
  EXPECT_EQ(pie.tags, (std::vector<std::string>{"recipe"}));
  // The user's own tags stay the only ones; the summary is still taken.
  const Bookmark& guide = shown("https://taxes.example/guide");
  EXPECT_EQ(guide.aiSummary, "A guide to filing taxes.");
  EXPECT_EQ(guide.tags, (std::vector<std::string>{"money"}));

  // Attempted once: a later pass asks for nothing.
  model->fillPreviews();
  EXPECT_EQ(languageModel->requests("ModelLinkSummary").size(), 3u);
}

// ---- note summaries ----

// A note of `length` characters that starts with its name.
std::string noteOfLength(const std::string& name, std::size_t length) {
  std::string text = name + ": ";
  text.resize(length, 'x');
  return text;
}

// The name a note summary request is for ("Note 07").
std::string requestedNote(const RecordedRequest& request) {
  const std::string marker = "Note:\n";
  const auto at = request.prompt.find(marker);
  if (at == std::string::npos)
    return {};
  const std::string text = request.prompt.substr(at + marker.size());
  return text.substr(0, text.find(':'));
}

std::vector<std::string> requestedNotes(const ScriptedLanguageModel& languageModel) {
  std::vector<std::string> names;
  for (const RecordedRequest& request : languageModel.requests("ModelNoteSummary"))
    names.push_back(requestedNote(request));
  return names;
}

ScriptedAnswer noteSummaryAnswer(const std::string& summary) {
  Json record = Json::object();
  record["summary"] = summary;
  return ScriptedAnswer::jsonValue(record);
}

TEST_F(AppPreviewsTest, APassSummarizesTheTenNewestLongNotesAndTheNextPassTheRest) {
  make([&](AppEnvironment& env) { env.model = languageModel; });
  languageModel->setResponder([](const RecordedSession&, const RecordedRequest& request) {
    return noteSummaryAnswer("What is written in " + requestedNote(request) + ".");
  });
  // Note 01 is the oldest; the shortest long note and a note one character
  // too short are the newest.
  for (int n = 1; n <= 11; ++n)
    saveNote(noteOfLength("Note " + std::string(n < 10 ? "0" : "") + std::to_string(n), 200),
             100 - n);
  saveNote(noteOfLength("Note 12", 180), 50);
  saveNote(noteOfLength("Short", 179), 40);

  EXPECT_TRUE(model->summarizeNotes());
  EXPECT_EQ(requestedNotes(*languageModel),
            (std::vector<std::string>{"Note 12", "Note 11", "Note 10", "Note 09", "Note 08",
                                      "Note 07", "Note 06", "Note 05", "Note 04", "Note 03"}));
  // The list the views show was read again, with the summaries.
  ASSERT_EQ(model->notes->size(), 13u);
  EXPECT_FALSE(model->notes->at(0).summary);  // the short one
  EXPECT_EQ(model->notes->at(1).summary, "What is written in Note 12.");
  EXPECT_FALSE(model->notes->back().summary);  // Note 01, left for the next pass

  EXPECT_TRUE(model->summarizeNotes());
  EXPECT_EQ(requestedNotes(*languageModel).size(), 12u);
  EXPECT_EQ(model->notes->back().summary, "What is written in Note 01.");

  EXPECT_FALSE(model->summarizeNotes());
  EXPECT_EQ(requestedNotes(*languageModel).size(), 12u);
}

TEST_F(AppPreviewsTest, ANoteWithoutSummaryOrEditedMeanwhileIsNotCounted) {
  make([&](AppEnvironment& env) { env.model = languageModel; });
  const InboxNote edited = saveNote(noteOfLength("Edited", 200), 2);
  saveNote(noteOfLength("Refused", 200), 1);
  const std::string newText = noteOfLength("Rewritten", 220);
  AppStore* store = &model->store();
  languageModel->setResponder([&, store](const RecordedSession&, const RecordedRequest& request) {
    const std::string name = requestedNote(request);
    if (name == "Refused")
      return ScriptedAnswer::failure();
    // The user edits the note while its summary is being written.
    if (name == "Edited")
      store->updateNote(edited.id, newText, std::nullopt);
    return noteSummaryAnswer("What is written in " + name + ".");
  });

  // Neither counts, so the list the views show is not read again.
  EXPECT_FALSE(model->summarizeNotes());
  EXPECT_EQ(requestedNotes(*languageModel), (std::vector<std::string>{"Refused", "Edited"}));
  EXPECT_TRUE(model->notes->empty());

  // The refused note was attempted and is not offered again; the edited one
  // is, with its new text.
  EXPECT_TRUE(model->summarizeNotes());
  EXPECT_EQ(requestedNotes(*languageModel),
            (std::vector<std::string>{"Refused", "Edited", "Rewritten"}));
  const auto note = model->store().note(edited.id);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text, newText);
  EXPECT_EQ(note->summary, "What is written in Rewritten.");
  EXPECT_EQ(model->notes->size(), 2u);
}

TEST_F(AppPreviewsTest, WithoutTheModelNoNoteIsReadOrSummarized) {
  languageModel->setAvailability(ModelAvailability::unavailable("no on-device model"));
  make([&](AppEnvironment& env) { env.model = languageModel; });
  saveNote(noteOfLength("Long", 300), 1);
  saveLink("https://bakes.example/cake", 1, "Lemon cake", "Zesty and quick.");

  EXPECT_FALSE(model->summarizeNotes());
  model->fillPreviews();
  EXPECT_TRUE(languageModel->requests().empty());
  EXPECT_EQ(model->store().notesNeedingSummary(180, 10).size(), 1u);
  EXPECT_EQ(model->store().bookmarksNeedingSummary(30).size(), 1u);
  // The preview was still attempted.
  EXPECT_TRUE(model->store().bookmarksNeedingPreview(30).empty());
}

// ---- known tags ----

TEST_F(AppPreviewsTest, KnownTagsAreTheEightMostUsedOfOpenItemsAndLinks) {
  struct KnownTagsCase {
    const char* what;
    std::vector<std::string> itemNotes;
    std::vector<std::vector<std::string>> linkTags;
    std::vector<std::string> known;
  };
  const KnownTagsCase cases[] = {
      {"no tags", {"no tag here"}, {std::vector<std::string>{}}, {}},
      {"nine used once: the first eight by name",
       {"#kiwi #fig #apple", "#date #banana #lime #cherry #grape #elder"},
       {},
       {"apple", "banana", "cherry", "date", "elder", "fig", "grape", "kiwi"}},
      {"two items and a link outrank two links",
       {"#work", "#home #work"},
       {{"reading", "work"}, {"reading"}},
       {"work", "reading", "home"}},
      {"equal counts by name",
       {},
       {{"zebra", "yak"}, {"yak", "zebra"}, {"ant"}},
       {"yak", "zebra", "ant"}},
      {"compared exactly as stored", {"#Work"}, {{"Work"}}, {"Work", "work"}},
      {"counts decide before names at the cut",
       {"#a1 #a2 #a3 #a4 #a5 #a6 #a7 #a8", "#z9"},
       {{"z9"}},
       {"z9", "a1", "a2", "a3", "a4", "a5", "a6", "a7"}},
  };
  make();
  for (const auto& c : cases) {
    std::vector<PavItem> items;
    for (const std::string& notes : c.itemNotes) {
      PavItem item;
      item.id = "item-" + std::to_string(items.size());
      item.kind = ItemKind::todo;
      item.notes = notes;
      items.push_back(item);
    }
    std::vector<Bookmark> links;
    for (const auto& tags : c.linkTags) {
      Bookmark link;
      link.id = static_cast<std::int64_t>(links.size()) + 1;
      link.url = *Url::parse("https://example.com/" + std::to_string(link.id));
      link.tags = tags;
      links.push_back(link);
    }
    model->openItems = ItemList(std::move(items));
    model->bookmarks = std::move(links);
    EXPECT_EQ(model->knownTags(), c.known) << c.what;
  }
}

}  // namespace
}  // namespace pavisk::testing
