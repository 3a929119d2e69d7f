#pragma once

// A saved link. Bookmarks live only in the app database: one row of the table
// "bookmarks" per distinct URL text, with their tags in "bookmark_tags".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/date.hpp"
#include "support/json.hpp"
#include "support/url.hpp"

namespace pavisk {

struct Bookmark {
  int64_t id = 0;
  Url url;
  std::optional<std::string> title;
  std::optional<std::string> site;
  std::optional<std::string> summary;
  std::vector<std::string> tags;  // ascending text order when read
  Date createdAt;
  std::optional<Url> imageURL;
  std::optional<Url> iconURL;
  std::optional<std::string> aiSummary;

  // The title when present and not empty (blanks count as text); else
  // untitled(url).
  std::string displayTitle() const;
  // What a link without a title is called: its host as a person reads it,
  // as its site is shown (displayHost: "%E4%BE%8B%E3%81%88.jp" and
  // "xn--r8jz45g.jp" read "例え.jp"); else the URL's absolute string.
  static std::string untitled(const Url& url);
  // The model's summary when present (even when empty), else the summary.
  std::optional<std::string> displaySummary() const;

  // Keys in this order: "id", "url", "title", "site", "summary", "tags",
  // "createdAt", "imageURL", "iconURL", "aiSummary"; absent optionals are
  // left out. Dates are seconds since 2001-01-01 UTC.
  Json toJson() const;
  // Requires "id", "url", "tags" and "createdAt"; the rest may be missing or
  // null, other keys are ignored. Throws JsonDecodeError.
  static Bookmark fromJson(const Json& json);

  bool operator==(const Bookmark&) const = default;
};

// A link's fetched metadata, as the link fetcher hands it over.
struct LinkInfo {
  std::optional<std::string> title;
  std::optional<std::string> site;
  std::optional<std::string> summary;
  std::optional<Url> imageURL;
  std::optional<Url> iconURL;
  // The page could not be had for now: its server did not answer in time or
  // at all, failed (a 5xx status) or asked to be asked later (408, 429). A
  // later fetch may still learn what this one could not, so a link saved
  // with it waits for the catch-up of previews.
  bool retryLater = false;
  bool operator==(const LinkInfo&) const = default;
};

// What the link summariser made of a link.
struct LinkSummary {
  std::optional<std::string> summary;
  std::vector<std::string> tags;
  bool operator==(const LinkSummary&) const = default;
};

}  // namespace pavisk
