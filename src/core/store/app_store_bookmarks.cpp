// Bookmarks: saved links in "bookmarks", their tags in "bookmark_tags".

#include "core/store/app_store_bookmarks.hpp"

#include <set>

#include "model/item_store_error.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// The row exists and is not marked deleted.
bool isLive(Connection& db, int64_t id) {
  // A row that exists yields 1 or 0 and an unknown id yields no row at all, so a missing bookmark
  // and a deleted one both come out false.
  const auto live = db.fetchOne("SELECT deleted_at IS NULL FROM bookmarks WHERE id = ?", {id},
                                [](const Row& row) { return row.booleanAt(0).value_or(false); });
  return live && *live;
}

// An absent URL stays absent and is bound as NULL, which the COALESCE updates below take as "keep
// what is stored".
std::optional<std::string> absoluteString(const std::optional<Url>& url) {
  if (!url)
    return std::nullopt;
  return url->absoluteString();
}

// Absent both for a NULL column and for text that does not parse, so callers cannot tell the two
// apart.
std::optional<Url> parsedUrl(const std::optional<std::string>& text) {
  if (!text)
    return std::nullopt;
  return Url::parse(*text);
}

// The tags once each, in the order first given.
std::vector<std::string> distinct(const std::vector<std::string>& tags) {
  std::vector<std::string> result;
  std::set<std::string> seen;
  for (const auto& tag : tags) {
    // insert reports whether the tag was new, so the set decides and the vector keeps the order:
    // "b", "a", "b" gives "b", "a". The plain INSERTs fed from here have no OR IGNORE to absorb a
    // repeat.
    if (seen.insert(tag).second)
      result.push_back(tag);
  }
  return result;
}

// The statement must return a column named "id" that holds a non-null integer, because the value
// is dereferenced without a check.
std::vector<int64_t> ids(Connection& db, std::string_view sql, const Arguments& arguments) {
  return db.fetchAll(sql, arguments, [](const Row& row) { return *row.integer("id"); });
}

// Loads each id in order, skipping those that no longer give a bookmark.
std::vector<Bookmark> loadAll(Connection& db, const std::vector<int64_t>& bookmarkIDs) {
  // Runs inside the caller's transaction, so the rows are the ones the id query saw. The result
  // can be shorter than the id list, and so than the caller's limit, when a stored URL does not
  // parse.
  std::vector<Bookmark> result;
  result.reserve(bookmarkIDs.size());
  for (int64_t id : bookmarkIDs) {
    if (auto b = AppStoreBookmarks::bookmark(db, id))
      result.push_back(std::move(*b));
  }
  return result;
}

}  // namespace

// Works on the caller's connection, so it can be used inside a transaction that is already open.
// It does not look at deleted_at: callers that want live rows ask isLive first or filter in their
// SQL.
std::optional<Bookmark> AppStoreBookmarks::bookmark(Connection& db, int64_t id) {
  struct Fields {
    std::optional<std::string> url, title, site, summary, imageURL, iconURL, aiSummary;
    std::optional<Date> createdAt;
  };
  auto fields = db.fetchOne("SELECT * FROM bookmarks WHERE id = ?", {id}, [](const Row& row) {
    return Fields{row.text("url"),        row.text("title"),     row.text("site"),
                  row.text("summary"),    row.text("image_url"), row.text("icon_url"),
                  row.text("ai_summary"), row.date("created_at")};
  });
  if (!fields)
    return std::nullopt;
  // A row whose own URL is NULL or does not parse counts as no bookmark. The image and icon URLs
  // further down are optional and merely become absent.
  auto url = parsedUrl(fields->url);
  if (!url)
    return std::nullopt;

  Bookmark b;
  b.id = id;
  b.url = std::move(*url);
  b.title = std::move(fields->title);
  b.site = std::move(fields->site);
  b.summary = std::move(fields->summary);
  // Tags come back sorted by their text, so the order in which they were given is not kept.
  b.tags = db.fetchAll("SELECT tag FROM bookmark_tags WHERE bookmark_id = ? ORDER BY tag", {id},
                       [](const Row& row) { return row.text("tag").value_or(""); });
  b.createdAt = fields->createdAt.value_or(Date());
  b.imageURL = parsedUrl(fields->imageURL);
  b.iconURL = parsedUrl(fields->iconURL);
  b.aiSummary = std::move(fields->aiSummary);
  return b;
}

// Opens a read transaction of its own, so code already inside a read or write has to call the
// static overload instead.
std::optional<Bookmark> AppStoreBookmarks::bookmark(int64_t id) {
  return db_->read([&](Connection& db) { return bookmark(db, id); });
}

std::optional<Bookmark> AppStoreBookmarks::liveBookmark(int64_t id) {
  // The check and the load share one transaction, so the bookmark cannot be deleted between them.
  return db_->read([&](Connection& db) -> std::optional<Bookmark> {
    if (!isLive(db, id))
      return std::nullopt;
    return bookmark(db, id);
  });
}

Bookmark AppStoreBookmarks::saveBookmark(const Url& url, const std::optional<std::string>& title,
                                         const std::optional<std::string>& site,
                                         const std::optional<std::string>& summary,
                                         const std::optional<Url>& imageURL,
                                         const std::optional<Url>& iconURL,
                                         const std::vector<std::string>& tags,
                                         const std::optional<std::string>& sourceGUID, Date at) {
  std::optional<Bookmark> liveBefore;
  return saveBookmark(url, title, site, summary, imageURL, iconURL, tags, sourceGUID, at,
                      liveBefore);
}

// Looks the URL text up, inserts a new row or merges into the one found, then reads the row back,
// all in one transaction. The caller therefore gets the merged bookmark and not an echo of the
// arguments.
Bookmark AppStoreBookmarks::saveBookmark(
    const Url& url, const std::optional<std::string>& title, const std::optional<std::string>& site,
    const std::optional<std::string>& summary, const std::optional<Url>& imageURL,
    const std::optional<Url>& iconURL, const std::vector<std::string>& tags,
    const std::optional<std::string>& sourceGUID, Date at, std::optional<Bookmark>& liveBefore) {
  const std::string urlText = url.absoluteString();
  const auto imageText = absoluteString(imageURL);
  const auto iconText = absoluteString(iconURL);
  // Having an image or an icon counts as having the preview, which keeps the row out of
  // bookmarksNeedingPreview. With neither, a new row gets NULL and an existing row keeps its
  // stamp.
  const std::optional<Date> previewAt =
      (imageURL || iconURL) ? std::optional<Date>(at) : std::nullopt;

  return db_->write([&](Connection& db) {
    // Cleared first, so that a new or revived row leaves it empty whatever the caller passed in.
    liveBefore.reset();
    auto existing = db.fetchOne("SELECT id FROM bookmarks WHERE url = ?", {urlText},
                                [](const Row& row) { return *row.integer("id"); });
    int64_t id = 0;
    if (!existing) {
      db.execute(
          "INSERT INTO bookmarks (url, title, site, summary, image_url, icon_url, preview_at, "
          "source_guid, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {urlText, title, site, summary, imageText, iconText, previewAt, sourceGUID, at});
      // Read before the tag inserts, since those can replace the connection's last inserted row
      // id.
      id = db.lastInsertRowID();
      for (const auto& tag : distinct(tags)) {
        db.execute("INSERT INTO bookmark_tags (bookmark_id, tag) VALUES (?, ?)", {id, tag});
      }
    } else {
      id = *existing;
      // This has to come before the UPDATE, which overwrites the fields and clears deleted_at;
      // afterwards a revived row would look as if it had been live all along.
      if (isLive(db, id))
        liveBefore = bookmark(db, id);
      // COALESCE(?, column) keeps the stored value when the argument is NULL, so saving without a
      // title over "News" leaves "News". source_guid and created_at are not in the list: a
      // repeated save keeps the first date and with it the bookmark's place in the newest-first
      // order.
      db.execute(
          "UPDATE bookmarks SET title = COALESCE(?, title), site = COALESCE(?, site), "
          "summary = COALESCE(?, summary), image_url = COALESCE(?, image_url), "
          "icon_url = COALESCE(?, icon_url), preview_at = COALESCE(?, preview_at), "
          "deleted_at = NULL WHERE id = ?",
          {title, site, summary, imageText, iconText, previewAt, id});
      // OR IGNORE passes over a tag the bookmark already has and a repeat within the list alike,
      // so distinct is not needed here.
      for (const auto& tag : tags) {
        db.execute("INSERT OR IGNORE INTO bookmark_tags (bookmark_id, tag) VALUES (?, ?)",
                   {id, tag});
      }
    }
    // The row holds the text of a parsed URL, so it loads back.
    auto saved = bookmark(db, id);
    if (!saved)
      throw ItemStoreError::notFound();
    return std::move(*saved);
  });
}

std::vector<Bookmark> AppStoreBookmarks::bookmarks(const std::optional<std::string>& tag,
                                                   const std::optional<std::string>& query,
                                                   int limit) {
  // The SQL and its arguments grow side by side, so each condition must append its values in the
  // order of its placeholders. With both a tag and a query there are seven: the tag, the folded
  // text five times and the limit.
  std::string sql = "SELECT b.id FROM bookmarks b WHERE b.deleted_at IS NULL";
  Arguments arguments;
  if (tag) {
    sql += " AND EXISTS (SELECT 1 FROM bookmark_tags t WHERE t.bookmark_id = b.id AND t.tag = ?)";
    arguments.emplace_back(text::lowercased(*tag));
  }
  if (query && !query->empty()) {
    // instr, not LIKE: the typed text is found as it stands, "%" and "_"
    // included.
    sql +=
        " AND (instr(search_folded(b.title), ?) > 0 OR instr(search_folded(b.site), ?) > 0 OR "
        "instr(search_folded(b.summary), ?) > 0 OR instr(search_folded(b.ai_summary), ?) > 0 "
        "OR instr(search_folded(b.url), ?) > 0)";
    // The stored side goes through search_folded, so the typed text must be folded too before
    // instr can compare them. instr counts positions from 1 and gives 0 when nothing is found.
    const std::string folded = text::foldedForSearch(*query);
    for (int i = 0; i < 5; ++i)
      arguments.emplace_back(folded);
  }
  // The id settles ties between equal dates, so the order stays the same from call to call. SQLite
  // takes a negative limit as no limit.
  sql += " ORDER BY b.created_at DESC, b.id DESC LIMIT ?";
  arguments.emplace_back(limit);
  return db_->read([&](Connection& db) { return loadAll(db, ids(db, sql, arguments)); });
}

// Only live bookmarks are counted, so a tag drops out once its last bookmark is deleted, although
// its rows remain. A tag on three bookmarks comes before one on two; equal counts go by name.
std::vector<std::string> AppStoreBookmarks::bookmarkTags(int limit) {
  return db_->read([&](Connection& db) {
    return db.fetchAll(
        "SELECT t.tag FROM bookmark_tags t JOIN bookmarks b ON b.id = t.bookmark_id "
        "WHERE b.deleted_at IS NULL GROUP BY t.tag ORDER BY COUNT(*) DESC, t.tag ASC LIMIT ?",
        {limit}, [](const Row& row) { return row.text("tag").value_or(""); });
  });
}

int64_t AppStoreBookmarks::bookmarkCount(Date since) {
  return db_->read([&](Connection& db) {
    auto count =
        db.fetchOne("SELECT count(*) FROM bookmarks WHERE deleted_at IS NULL AND created_at >= ?",
                    {since}, [](const Row& row) { return row.integerAt(0); });
    // Two optionals are unwrapped here: the outer one is the row, the inner one the column's
    // value.
    return count && *count ? **count : 0;
  });
}

std::optional<Date> AppStoreBookmarks::earliestBookmarkSince(Date since) {
  return db_->read([&](Connection& db) {
    // min over no rows still returns one row, holding NULL, so "none" arrives as an empty inner
    // optional. The condition must stay the same as in bookmarkCount for both to speak of the same
    // bookmarks.
    auto earliest = db.fetchOne(
        "SELECT min(created_at) FROM bookmarks WHERE deleted_at IS NULL AND created_at >= ?",
        {since}, [](const Row& row) { return row.dateAt(0); });
    return earliest ? *earliest : std::nullopt;
  });
}

// A NULL preview_at means not yet tried. updatePreview stamps it even when it brings nothing,
// which takes the link off this list, and editBookmark puts it back by clearing the stamp when the
// URL changes.
std::vector<Bookmark> AppStoreBookmarks::bookmarksNeedingPreview(int limit) {
  return db_->read([&](Connection& db) {
    return loadAll(db, ids(db,
                           "SELECT id FROM bookmarks WHERE deleted_at IS NULL AND preview_at IS "
                           "NULL ORDER BY created_at DESC LIMIT ?",
                           {limit}));
  });
}

// Goes by ai_at and not by ai_summary, so a bookmark for which no summary could be made is not
// offered again. An edit sets ai_at as well and takes the bookmark off this list.
std::vector<Bookmark> AppStoreBookmarks::bookmarksNeedingSummary(int limit) {
  return db_->read([&](Connection& db) {
    return loadAll(db, ids(db,
                           "SELECT id FROM bookmarks WHERE deleted_at IS NULL AND ai_at IS NULL "
                           "ORDER BY created_at DESC LIMIT ?",
                           {limit}));
  });
}

void AppStoreBookmarks::updatePreview(int64_t id, const LinkInfo& info, Date at) {
  db_->write([&](Connection& db) {
    // The title's COALESCE runs the other way round from the rest: a stored "Recipes" wins over a
    // fetched "Home", while a fetched summary, image or icon replaces the stored one. preview_at
    // is set in either case.
    db.execute(
        "UPDATE bookmarks SET title = COALESCE(title, ?), summary = COALESCE(?, summary), "
        "image_url = COALESCE(?, image_url), icon_url = COALESCE(?, icon_url), preview_at = ? "
        "WHERE id = ?",
        {info.title, info.summary, absoluteString(info.imageURL), absoluteString(info.iconURL), at,
         id});
  });
}

void AppStoreBookmarks::updateSummary(int64_t id, const std::optional<LinkSummary>& summary,
                                      Date at) {
  db_->write([&](Connection& db) {
    // ai_at is stamped even without a summary, which records the attempt. A summary may also come
    // without text; then the stored text stays and only the tags below are added.
    db.execute("UPDATE bookmarks SET ai_summary = COALESCE(?, ai_summary), ai_at = ? WHERE id = ?",
               {summary ? summary->summary : std::nullopt, at, id});
    if (!summary)
      return;
    for (const auto& tag : summary->tags) {
      db.execute("INSERT OR IGNORE INTO bookmark_tags (bookmark_id, tag) VALUES (?, ?)", {id, tag});
    }
  });
}

Bookmark AppStoreBookmarks::editBookmark(int64_t id, const Url& url, const std::string& title,
                                         const std::string& summary,
                                         const std::vector<std::string>& tags) {
  // One reading of the clock serves both stamps, so ai_at and preview_at agree.
  const Date now = clock_->now();
  return db_->write([&](Connection& db) {
    auto old = bookmark(db, id);
    if (!old)
      throw ItemStoreError::notFound();
    // bookmark also loads deleted rows, so being live has to be asked separately.
    if (!isLive(db, id))
      throw ItemStoreError::notFound();

    // Another row with the URL blocks the edit, live or deleted: a deleted
    // bookmark may still come back by undo, with its URL and tags.
    if (!ids(db, "SELECT id FROM bookmarks WHERE url = ? AND id != ?", {url.absoluteString(), id})
             .empty()) {
      throw ItemStoreError::unsupported(
          "That link is already saved. Edit its existing card instead.");
    }

    // With the same URL the image, icon and site still fit, so they stay and preview_at is
    // stamped. A new URL drops them, and its NULL preview_at queues the bookmark for a fresh
    // preview.
    const bool sameURL = old->url == url;
    if (sameURL) {
      db.execute(
          "UPDATE bookmarks SET url = ?, title = ?, summary = ?, ai_summary = NULL, ai_at = ?, "
          "preview_at = ? WHERE id = ?",
          {url.absoluteString(), title, summary, now, now, id});
    } else {
      // Stays absent for a URL without a host, so the old link's site is cleared and not carried
      // over.
      std::optional<std::string> site;
      if (!url.host().empty())
        site = url.host();
      db.execute(
          "UPDATE bookmarks SET url = ?, title = ?, summary = ?, ai_summary = NULL, ai_at = ?, "
          "site = ?, image_url = NULL, icon_url = NULL, preview_at = NULL WHERE id = ?",
          {url.absoluteString(), title, summary, now, site, id});
    }
    // Tags are replaced here, not added to as in saveBookmark: editing "a", "b" to "b", "c" leaves
    // "b", "c". The old rows go first, so that "b" can be inserted again.
    db.execute("DELETE FROM bookmark_tags WHERE bookmark_id = ?", {id});
    for (const auto& tag : distinct(tags)) {
      db.execute("INSERT INTO bookmark_tags (bookmark_id, tag) VALUES (?, ?)", {id, tag});
    }
    auto edited = bookmark(db, id);
    if (!edited)
      throw ItemStoreError::notFound();
    return std::move(*edited);
  });
}

void AppStoreBookmarks::restoreBookmarkFields(const Bookmark& snapshot) {
  const Date now = clock_->now();
  db_->write([&](Connection& db) {
    // There is no COALESCE here: a field absent in the snapshot is set to NULL, so what was empty
    // before becomes empty again. Both stamps are set to now, which keeps the restored bookmark
    // off the preview and summary lists. deleted_at and created_at are not touched.
    db.execute(
        "UPDATE bookmarks SET url = ?, title = ?, site = ?, summary = ?, ai_summary = ?, "
        "image_url = ?, icon_url = ?, preview_at = ?, ai_at = ? WHERE id = ?",
        {snapshot.url.absoluteString(), snapshot.title, snapshot.site, snapshot.summary,
         snapshot.aiSummary, absoluteString(snapshot.imageURL), absoluteString(snapshot.iconURL),
         now, now, snapshot.id});
    db.execute("DELETE FROM bookmark_tags WHERE bookmark_id = ?", {snapshot.id});
    // These inserts do not go through distinct, so the snapshot's tags must be free of repeats.
    for (const auto& tag : snapshot.tags) {
      db.execute("INSERT INTO bookmark_tags (bookmark_id, tag) VALUES (?, ?)", {snapshot.id, tag});
    }
  });
}

// Only marks the row. Its text, URL and tags stay, so undeleteBookmark can bring it back whole,
// saveBookmark can revive it, and editBookmark still refuses its URL to other bookmarks.
void AppStoreBookmarks::deleteBookmark(int64_t id, Date at) {
  db_->write([&](Connection& db) {
    db.execute("UPDATE bookmarks SET deleted_at = ? WHERE id = ?", {at, id});
  });
}

void AppStoreBookmarks::undeleteBookmark(int64_t id) {
  db_->write([&](Connection& db) {
    db.execute("UPDATE bookmarks SET deleted_at = NULL WHERE id = ?", {id});
  });
}

}  // namespace pavisk
