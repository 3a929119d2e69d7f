/*
 * Checks what a row for a saved link or note shows, worked out as plain data without drawing
 * anything. The first cases cover single rules: which addresses may be opened or loaded as
 * pictures, the line with site and tags, and when a preview card appears. The later ones check
 * linkRowFace and noteRowFace, which put the whole row together from such rules, including the
 * text for copying and for screen readers.
 */
#include "ui/presenters/link_note_rows.hpp"

#include <gtest/gtest.h>

namespace pavisk::ui {
namespace {

// Builds a link with just an address, for the cases to fill in further. The parse result is used
// unchecked, so the address has to be one that parses.
Bookmark link(const std::string& url) {
  Bookmark b;
  b.id = 1;
  b.url = *Url::parse(url);
  return b;
}

TEST(LinkRow, OnlyWebAndMailLinksOpenAndOnlyWebPicturesLoad) {
  struct Case {
    std::string url;
    bool opens, loads;
  };
  // The scheme decides, whatever its case: http and https open and load, mailto opens but is no
  // picture source, and the other schemes do neither.
  const Case cases[] = {
      {"https://a.example/x", true, true},          {"http://a.example/x", true, true},
      {"HTTPS://A.example/x", true, true},          {"mailto:me@a.example", true, false},
      {"file:///etc/passwd", false, false},         {"javascript:alert(1)", false, false},
      {"ftp://a.example/f", false, false},          {"custom-app://open?x=1", false, false},
      {"data:image/png;base64,AAAA", false, false},
  };
  for (const Case& c : cases) {
    const Url url = *Url::parse(c.url);
    EXPECT_EQ(canOpen(url), c.opens) << c.url;
    EXPECT_EQ(canLoadImage(url), c.loads) << c.url;
  }
  EXPECT_FALSE(canLoadImage(std::nullopt));
}

TEST(LinkRow, SiteLines) {
  Bookmark b = link("https://news.example/a");
  b.site = "Example";
  b.tags = {"a", "b"};
  EXPECT_EQ(siteLine(b), "Example \u00b7 #a \u00b7 #b");
  // A missing site falls back to the host of the address, but an empty one doesn't: with site ""
  // and no tags the line is empty. A mail address has no host to fall back to.
  b.site.reset();
  EXPECT_EQ(siteLine(b), "news.example \u00b7 #a \u00b7 #b");
  b.site = "";
  b.tags.clear();
  EXPECT_EQ(siteLine(b), "");
  EXPECT_EQ(siteLine(link("mailto:me@a.example")), "");
}

TEST(LinkRow, PreviewCard) {
  Bookmark plain = link("https://www.quiet.example/post?id=3");
  // A card needs a summary or a loadable picture, and the caller must ask for it with the second
  // argument. An address alone is not enough.
  EXPECT_FALSE(showsPreviewCard(plain, true));
  EXPECT_EQ(previewText(plain), "quiet.example/post?id=3");

  Bookmark summarized = plain;
  summarized.summary = "A post";
  EXPECT_TRUE(showsPreviewCard(summarized, true));
  EXPECT_FALSE(showsPreviewCard(summarized, false));
  EXPECT_EQ(previewText(summarized), "A post");
  EXPECT_EQ(previewImage(summarized), std::nullopt);

  Bookmark pictured = plain;
  pictured.imageURL = Url::parse("https://cdn.example/p.jpg");
  EXPECT_TRUE(showsPreviewCard(pictured, true));
  EXPECT_EQ(previewImage(pictured), Url::parse("https://cdn.example/p.jpg"));
  // A picture that may not be loaded makes no card.
  pictured.imageURL = Url::parse("file:///home/me/p.jpg");
  EXPECT_FALSE(showsPreviewCard(pictured, true));
  EXPECT_EQ(previewText(link("http://a.example/www.x")), "a.example/www.x");
}

TEST(LinkRow, FacesOfTheLinksTabAndTheTodayOverview) {
  // The fields down to preview are the input and those after it the expected face. An empty
  // optional favicon or thumbnail means that no picture is shown.
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::string> title, summary, image, icon;
    bool preview;
    // What the row shows.
    std::string shownTitle;
    std::optional<std::string> favicon;
    bool card;
    std::string cardText;
    std::optional<std::string> thumbnail;
  };
  const Case cases[] = {
      {"plain link on the Links tab", "https://www.quiet.example/a", "Desks", std::nullopt,
       std::nullopt, std::nullopt, true, "Desks", std::nullopt, false, "", std::nullopt},
      {"summary and pictures on the Links tab", "https://quiet.example/a", "Desks", "Tidy",
       "https://cdn.example/p.jpg", "https://quiet.example/favicon.ico", true, "Desks",
       "https://quiet.example/favicon.ico", true, "Tidy", "https://cdn.example/p.jpg"},
      {"the same in the Today overview: no card", "https://quiet.example/a", "Desks", "Tidy",
       "https://cdn.example/p.jpg", "https://quiet.example/favicon.ico", false, "Desks",
       "https://quiet.example/favicon.ico", false, "", std::nullopt},
      {"picture only: the address on the card", "https://www.quiet.example/a?b=1", std::nullopt,
       std::nullopt, "http://cdn.example/p.jpg", std::nullopt, true, "www.quiet.example",
       std::nullopt, true, "quiet.example/a?b=1", "http://cdn.example/p.jpg"},
      {"pictures that may not be loaded", "https://quiet.example/a", "", "Tidy",
       "file:///home/me/p.jpg", "javascript:alert(1)", true, "quiet.example", std::nullopt, true,
       "Tidy", std::nullopt},
      {"markup in the title stays text", "https://quiet.example/a",
       "<img src=\"http://127.0.0.1:9/x.png\"> Tidy desks", std::nullopt, std::nullopt,
       std::nullopt, true, "<img src=\"http://127.0.0.1:9/x.png\"> Tidy desks", std::nullopt, false,
       "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bookmark b = link(c.url);
    b.title = c.title;
    b.summary = c.summary;
    if (c.image)
      b.imageURL = Url::parse(*c.image);
    if (c.icon)
      b.iconURL = Url::parse(*c.icon);
    // The flag is what separates the Links tab from the Today overview: with the same link, false
    // takes away card, card text and thumbnail and leaves title and favicon.
    const LinkRowFace face = linkRowFace(b, c.preview);
    EXPECT_EQ(face.title, c.shownTitle);
    EXPECT_EQ(face.favicon, c.favicon);
    EXPECT_EQ(face.card, c.card);
    EXPECT_EQ(face.cardText, c.cardText);
    EXPECT_EQ(face.thumbnail, c.thumbnail);
    // The tooltip and what "Copy link" copies are the whole address.
    EXPECT_EQ(face.tooltip, c.url);
    EXPECT_EQ(face.copyText, c.url);
    // Uses the title as shown, so a link without one is announced by its host.
    EXPECT_EQ(face.accessibilityLabel, "Link: " + c.shownTitle);
    EXPECT_EQ(face.siteLine, siteLine(b));
  }
}

TEST(NoteRow, TitleAndCopyText) {
  InboxNote note;
  // The preview drops the Markdown marks, while copying gives the note back exactly as written.
  note.text = "**Buy** the code 5930";
  NoteRowFace face = noteRowFace(note);
  EXPECT_EQ(face.title, std::nullopt);
  EXPECT_EQ(face.preview, "Buy the code 5930");
  EXPECT_EQ(face.copyText, "**Buy** the code 5930");
  // With a title, copying gives the title, a line break and the raw text. The summary takes over
  // the preview but is not copied.
  note.title = "Garage";
  note.summary = "The code";
  face = noteRowFace(note);
  EXPECT_EQ(face.title, "Garage");
  EXPECT_EQ(face.preview, "The code");
  EXPECT_EQ(face.copyText, "Garage\n**Buy** the code 5930");
  EXPECT_EQ(face.accessibilityLabel, "Note: Garage");
  // Without a title the label falls back to the summary, which is still set.
  note.title.reset();
  EXPECT_EQ(noteRowFace(note).accessibilityLabel, "Note: The code");
}

}  // namespace
}  // namespace pavisk::ui
