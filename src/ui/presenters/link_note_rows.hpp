#pragma once

// The texts and rules of the rows of saved links and notes, and which
// addresses the popover hands to the system or loads pictures from.

#include <optional>
#include <string>
#include <string_view>

#include "core/store/bookmark.hpp"
#include "core/store/inbox_note.hpp"
#include "support/url.hpp"

namespace pavisk::ui {

// Only web and mail links are handed to the system's opener: a saved link
// with another scheme (file:, a custom app scheme, javascript:) stays closed.
bool canOpen(const Url& url);
// Site icons and thumbnails are loaded over http and https only.
bool canLoadImage(const std::optional<Url>& url);

// "Site · #a · #b": the site (the host when no site is stored), then the tags.
std::string siteLine(const Bookmark& bookmark);
// The picture of the preview card: a video's thumbnail, else the stored image;
// absent when neither can be loaded.
std::optional<Url> previewImage(const Bookmark& bookmark);
// The card's text: the summary, else the address without its scheme and "www.".
std::string previewText(const Bookmark& bookmark);
// Whether a row that may show its card has anything to put on it.
bool showsPreviewCard(const Bookmark& bookmark, bool preview);
// Where the row's site icon is loaded from: the stored icon address when it
// may be loaded; absent leaves the placeholder tile.
std::optional<Url> faviconSource(const Bookmark& bookmark);

// What a link row shows. `preview` says whether the list lets the row show
// its card (the Links tab does, the Today overview does not).
struct LinkRowFace {
  std::string title;                     // the display title
  std::string siteLine;                  // always present, may be empty
  std::string tooltip;                   // the whole address
  std::optional<std::string> favicon;    // where the site icon loads from
  bool card = false;                     // the preview card shows
  std::string cardText;                  // the card's text
  std::optional<std::string> thumbnail;  // the card's picture
  std::string accessibilityLabel;        // "Link: <title>"
  // What "Copy link" puts on the clipboard: the whole address.
  std::string copyText;
};
LinkRowFace linkRowFace(const Bookmark& bookmark, bool preview);

struct NoteRowFace {
  std::optional<std::string> title;  // a title line over the preview when present
  std::string preview;               // the summary, else the plain text
  // What "Copy" puts on the clipboard: the title and the text on two lines.
  std::string copyText;
  std::string accessibilityLabel;  // "Note: <title or preview>"
};
// The help text of every note row: a click opens the note there.
inline constexpr std::string_view kNoteRowTooltip = "Open in the dashboard";
NoteRowFace noteRowFace(const InboxNote& note);

}  // namespace pavisk::ui
