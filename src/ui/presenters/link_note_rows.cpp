/*
 * Builds the texts and picture addresses of link and note rows, and decides which schemes may be
 * opened or loaded. linkRowFace() gathers the link rules: canLoadImage() filters both the favicon
 * and the thumbnail, and showsPreviewCard() decides whether the card fields are filled at all.
 * Pictures that may not be loaded are left as absent optionals.
 */
#include "ui/presenters/link_note_rows.hpp"

#include <vector>

#include "core/bookmarks/you_tube.hpp"

namespace pavisk::ui {

bool canOpen(const Url& url) {
  const std::string& scheme = url.scheme();
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool canLoadImage(const std::optional<Url>& url) {
  return url && (url->scheme() == "http" || url->scheme() == "https");
}

std::string siteLine(const Bookmark& bookmark) {
  std::vector<std::string> parts;
  if (bookmark.site)
    parts.push_back(*bookmark.site);
  else if (!bookmark.url.host().empty())
    parts.push_back(bookmark.url.host());
  for (const std::string& tag : bookmark.tags)
    parts.push_back("#" + tag);
  std::string line;
  for (std::size_t i = 0; i < parts.size(); ++i)
    line += (i > 0 ? " \u00b7 " : "") + parts[i];
  return line;
}

std::optional<Url> previewImage(const Bookmark& bookmark) {
  std::optional<Url> image = YouTube::thumbnail(bookmark.url);
  // The stored image is used only when there is no video thumbnail; a thumbnail that fails the
  // scheme check below is not replaced by it.
  if (!image)
    image = bookmark.imageURL;
  return canLoadImage(image) ? image : std::nullopt;
}

std::string previewText(const Bookmark& bookmark) {
  if (auto summary = bookmark.displaySummary())
    return *summary;
  std::string_view text = bookmark.url.absoluteString();
  for (std::string_view scheme : {"https://", "http://"}) {
    if (text.starts_with(scheme)) {
      text.remove_prefix(scheme.size());
      if (text.starts_with("www."))
        text.remove_prefix(4);
      break;
    }
  }
  return std::string(text);
}

bool showsPreviewCard(const Bookmark& bookmark, bool preview) {
  return preview && (bookmark.displaySummary() || previewImage(bookmark));
}

std::optional<Url> faviconSource(const Bookmark& bookmark) {
  return canLoadImage(bookmark.iconURL) ? bookmark.iconURL : std::nullopt;
}

LinkRowFace linkRowFace(const Bookmark& bookmark, bool preview) {
  LinkRowFace face;
  face.title = bookmark.displayTitle();
  face.siteLine = siteLine(bookmark);
  face.tooltip = bookmark.url.absoluteString();
  if (const auto icon = faviconSource(bookmark))
    face.favicon = icon->absoluteString();
  face.card = showsPreviewCard(bookmark, preview);
  // Without a card, cardText stays empty and thumbnail absent even when the bookmark has an image.
  if (face.card) {
    face.cardText = previewText(bookmark);
    if (const auto image = previewImage(bookmark))
      face.thumbnail = image->absoluteString();
  }
  face.accessibilityLabel = "Link: " + face.title;
  face.copyText = bookmark.url.absoluteString();
  return face;
}

NoteRowFace noteRowFace(const InboxNote& note) {
  NoteRowFace face;
  face.title = note.title;
  face.preview = note.preview();
  // A note without a title copies as its text alone, with no leading blank line.
  face.copyText = note.title ? *note.title + "\n" + note.text : note.text;
  face.accessibilityLabel = "Note: " + note.title.value_or(face.preview);
  return face;
}

}  // namespace pavisk::ui
