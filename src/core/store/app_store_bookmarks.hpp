#pragma once

// Bookmarks of the app database: saved links in "bookmarks", their tags in
// "bookmark_tags". Tags are stored as given.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/store/bookmark.hpp"
#include "core/store/database.hpp"
#include "support/clock.hpp"
#include "support/date.hpp"
#include "support/url.hpp"

namespace pavisk {

class AppStoreBookmarks {
 public:
  // `db` and `clock` must outlive the tables; `clock` dates edits.
  AppStoreBookmarks(Database& db, const Clock& clock) : db_(&db), clock_(&clock) {}

  // Saves a link, merging into the row (live or deleted) with the same URL
  // text: given values replace stored ones, tags accumulate, the row revives.
  Bookmark saveBookmark(const Url& url, const std::optional<std::string>& title,
                        const std::optional<std::string>& site,
                        const std::optional<std::string>& summary,
                        const std::optional<Url>& imageURL, const std::optional<Url>& iconURL,
                        const std::vector<std::string>& tags,
                        const std::optional<std::string>& sourceGUID, Date at);
  // The same save, also telling whether the link was saved already: the live
  // bookmark that held the URL, as it was before this save (absent when the
  // save made the row or brought a deleted one back).
  Bookmark saveBookmark(const Url& url, const std::optional<std::string>& title,
                        const std::optional<std::string>& site,
                        const std::optional<std::string>& summary,
                        const std::optional<Url>& imageURL, const std::optional<Url>& iconURL,
                        const std::vector<std::string>& tags,
                        const std::optional<std::string>& sourceGUID, Date at,
                        std::optional<Bookmark>& liveBefore);
  // Deleted rows load too; absent when missing or when the URL does not parse.
  std::optional<Bookmark> bookmark(int64_t id);
  static std::optional<Bookmark> bookmark(Connection& db, int64_t id);
  // The bookmark unless it is missing or deleted.
  std::optional<Bookmark> liveBookmark(int64_t id);
  // Live bookmarks, newest first; the tag is lower-cased. A query that is
  // not empty keeps those whose title, site, summaries or URL text holds it
  // as written ("%" and "_" are no wildcards), compared as the program's
  // search compares texts (text::foldedForSearch: "über" finds "Über").
  std::vector<Bookmark> bookmarks(const std::optional<std::string>& tag,
                                  const std::optional<std::string>& query, int limit);
  std::vector<std::string> bookmarkTags(int limit);
  int64_t bookmarkCount(Date since);
  // The earliest creation date among the bookmarks bookmarkCount(since)
  // counts; absent when it counts none.
  std::optional<Date> earliestBookmarkSince(Date since);
  std::vector<Bookmark> bookmarksNeedingPreview(int limit);
  void updatePreview(int64_t id, const LinkInfo& info, Date at);
  std::vector<Bookmark> bookmarksNeedingSummary(int limit);
  void updateSummary(int64_t id, const std::optional<LinkSummary>& summary, Date at);
  // Throws ItemStoreError::notFound for a missing or deleted bookmark and
  // ItemStoreError::unsupported when another live bookmark holds the URL. A
  // deleted bookmark holding the URL is removed (with its tags) to free it.
  Bookmark editBookmark(int64_t id, const Url& url, const std::string& title,
                        const std::string& summary, const std::vector<std::string>& tags);
  void restoreBookmarkFields(const Bookmark& snapshot);
  void deleteBookmark(int64_t id, Date at);
  void undeleteBookmark(int64_t id);

 private:
  Database* db_;
  const Clock* clock_;
};

}  // namespace pavisk
