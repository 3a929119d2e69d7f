// The link and note routes: lists read from the app database, every change
// made by the engine.

#include "core/server/dashboard_internal.hpp"
#include "core/store/app_store.hpp"

namespace pavisk {

// Serves the bookmark and note routes of the dashboard. Listing reads the store on the calling
// thread, with an optional search text and a row limit, and converts each row to its API form.
// Saving covers both creation and editing: without an id it creates and answers 201, with one it
// edits that entry. Changes go through onEngine, so they take their turn with the engine's other
// work, and a deletion answers with the removed title and the id for undoing it.
DashboardAPI::Response DashboardAPI::listBookmarks(const Query& query) const {
  std::optional<std::string> tag = dashboard::queryText(query, "tag");
  // "?tag=" with nothing after it means no tag filter, the same as leaving the item out.
  if (tag && tag->empty())
    tag.reset();
  // A missing or unreadable limit gives 200. A negative one becomes -1, and 5000000000 becomes
  // INT32_MAX instead of wrapping in the cast to int.
  const int limit = dashboard::databaseLimit(dashboard::queryNumber(query, "limit").value_or(200));
  std::vector<APIBookmark> links;
  for (const Bookmark& link : store_->bookmarks(tag, dashboard::queryText(query, "q"), limit))
    links.emplace_back(link);
  return json(toJson(links));
}

DashboardAPI::Response DashboardAPI::saveBookmark(std::optional<std::int64_t> id,
                                                  const std::string& body) const {
  const auto write = decodeBody<APIBookmarkWrite>(body);
  // An edit is a single engine turn and fetches no page.
  if (id) {
    const Bookmark edited = onEngine([&] { return engine_->saveDashboardBookmark(write, id); });
    return json(toJson(APIBookmark(edited)));
  }
  // The page is fetched here, between two turns on the engine's queue: the
  // engine serves other calls meanwhile.
  const Url url = onEngine([&] { return engine_->newDashboardBookmark(write); });
  const LinkInfo info = engine_->dashboardLinkInfo(url);
  // Other engine work may have run since the URL was taken, so this turn gets only the request and
  // the fetched page details, nothing else from the first turn.
  const Bookmark saved = onEngine([&] { return engine_->addDashboardBookmark(write, info); });
  return json(toJson(APIBookmark(saved)), 201);
}

DashboardAPI::Response DashboardAPI::deleteBookmark(std::int64_t id) const {
  const auto deletion = onEngine([&] { return engine_->deleteDashboardBookmark(id); });
  return json(toJson(APIDeleted{deletion.title, deletion.undoID}));
}

DashboardAPI::Response DashboardAPI::listNotes(const Query& query) const {
  const int limit = dashboard::databaseLimit(dashboard::queryNumber(query, "limit").value_or(500));
  std::vector<APINote> notes;
  for (const InboxNote& stored : store_->notes(dashboard::queryText(query, "q"), limit))
    notes.push_back(note(stored));
  return json(toJson(notes));
}

DashboardAPI::Response DashboardAPI::saveNote(std::optional<std::int64_t> id,
                                              const std::string& body) const {
  const auto write = decodeBody<APINoteWrite>(body);
  const InboxNote saved =
      onEngine([&] { return engine_->saveDashboardNote(write.text, write.title, id); });
  return json(toJson(note(saved)), id ? 200 : 201);
}

DashboardAPI::Response DashboardAPI::deleteNote(std::int64_t id) const {
  const auto deletion = onEngine([&] { return engine_->deleteDashboardNote(id); });
  return json(toJson(APIDeleted{deletion.title, deletion.undoID}));
}

}  // namespace pavisk
