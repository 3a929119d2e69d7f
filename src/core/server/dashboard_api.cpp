/*
 * Turns one request into one JSON or picture answer. The path is split into decoded pieces,
 * matched against a chain of routes, and the chosen route's result is encoded; whatever is thrown
 * on the way is caught at the top and becomes an error answer. A second entry point first sorts
 * the request by where its work may block, then runs the same blocking path on the calling thread,
 * the engine's queue or the waiting pool. That sorting and the route chain read the same path
 * pieces, so a route added to one has to be considered in the other.
 */
#include "core/server/dashboard_api.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/server/dashboard_internal.hpp"
#include "core/server/today_cache.hpp"
#include "core/store/app_store.hpp"
#include "core/store/source_image_keys.hpp"
#include "support/url.hpp"

namespace pavisk {

namespace {

using Response = DashboardAPI::Response;
using dashboard::errorAnswer;

// The answer to a failure: a body that did not read is the client's mistake
// (400), every other failure is told with its own text (422). `changed` says
// that the change was made although the request failed (its undo record could
// not be written).
Response failureAnswer(int status, const std::string& text, bool changed = false) {
  // Encoding the error text can itself throw, and this runs inside the handlers of handle(), where
  // nothing further would catch it. The fallback has an empty body; 400 stays 400, while 422
  // becomes 500.
  try {
    return DashboardAPI::json(toJson(APIError{text, changed}), status);
  } catch (...) {
    Response empty;
    empty.status = status == 400 ? 400 : 500;
    return empty;
  }
}

std::optional<std::int64_t> pathID(const std::string& segment) {
  return wholeDecimal(segment);
}

}  // namespace

// The cache sits behind a shared pointer, so copies of this value use the same kept home page and
// the const methods can still renew it.
DashboardAPI::DashboardAPI(AppStore& store, ItemStore& items, Engine& engine, Hooks hooks,
                           const Clock& clock, std::filesystem::path healthFile, Calendar calendar,
                           const ImageScaling* images)
    : store_(&store),
      items_(&items),
      engine_(&engine),
      hooks_(std::move(hooks)),
      clock_(&clock),
      healthFile_(std::move(healthFile)),
      calendar_(std::move(calendar)),
      images_(images),
      todayCache_(std::make_shared<TodayCache>()) {}

Response DashboardAPI::json(const Json& value, int status) {
  Response response;
  response.status = status;
  response.body = apiText(value);
  return response;
}

// Splits before decoding, so an encoded slash stays inside its piece: "/api/items/a%2Fb" gives
// "api", "items", "a/b". Empty pieces are dropped, which makes "/api/items/" equal to
// "/api/items". The last piece sets `start` to one past the size, which ends the loop.
std::vector<std::string> DashboardAPI::segments(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos)
      slash = path.size();
    if (slash > start) {
      const std::string_view raw(path.data() + start, slash - start);
      out.push_back(strictPercentDecode(raw).value_or(std::string(raw)));
    }
    start = slash + 1;
  }
  return out;
}

APIItem DashboardAPI::api(const PavItem& item, Date now) const {
  std::vector<std::string> stored;
  try {
    stored = store_->tags(item.id);
  } catch (const std::exception&) {
    // No tags, as when none are stored.
  }
  return api(item, stored, now);
}

APIItem DashboardAPI::api(const PavItem& item, const std::vector<std::string>& tags,
                          Date now) const {
  APIItem record(item, tags, now, calendar_);
  try {
    record.sourceImage = store_->sourceImageKey(item.id);
  } catch (const std::exception&) {
    // No key, as when the item came from no picture.
  }
  return record;
}

// The two reads are guarded separately, so a failure of one still leaves the other's result in
// use. A list of 50 items costs these two calls instead of a tag and a key look-up for each item.
DashboardAPI::ItemExtras DashboardAPI::itemExtras(const std::vector<const PavItem*>& items) const {
  ItemExtras extras;
  try {
    extras.tags = store_->allItemTags();
  } catch (const std::exception&) {
    // No tags, as when none are stored.
  }
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const PavItem* item : items)
    ids.push_back(item->id);
  try {
    extras.sourceImages = sourceImageKeys(store_->database(), ids);
  } catch (const std::exception&) {
    // No keys, as when the items came from no picture.
  }
  return extras;
}

APIItem DashboardAPI::api(const PavItem& item, const ItemExtras& extras, Date now) const {
  // An lvalue of the same type as the map's value, so the choice below refers to the stored tags
  // instead of copying them.
  static const std::vector<std::string> noTags;
  const auto tags = extras.tags.find(item.id);
  APIItem record(item, tags == extras.tags.end() ? noTags : tags->second, now, calendar_);
  if (const auto key = extras.sourceImages.find(item.id); key != extras.sourceImages.end())
    record.sourceImage = key->second;
  return record;
}

std::vector<APIItem> DashboardAPI::apiItems(const std::vector<const PavItem*>& items,
                                            const ItemExtras& extras, Date now) const {
  std::vector<APIItem> records;
  records.reserve(items.size());
  // Every pointer is dereferenced unchecked, so callers must pass no null ones; the records keep
  // the order of `items`.
  for (const PavItem* item : items)
    records.push_back(api(*item, extras, now));
  return records;
}

APINote DashboardAPI::note(const InboxNote& inboxNote) const {
  APINote record(inboxNote);
  try {
    record.sourceImage = store_->sourceImageKey(inboxNote.id);
  } catch (const std::exception&) {
    // No key, as when the note came from no picture.
  }
  return record;
}

Response DashboardAPI::handle(const std::string& method, const std::string& path,
                              const Query& query, const std::string& body) const {
  // BadRequest is a runtime_error, so its handler must stand before the one for std::exception;
  // otherwise an unreadable body would be answered with 422 instead of 400.
  try {
    return route(method, segments(path), query, body);
  } catch (const BadRequest& e) {
    return failureAnswer(400, std::string("Bad request: ") + e.what());
  } catch (const UndoNotRecorded& e) {
    // The change stands: the page shows it as made, without an undo.
    return failureAnswer(422, e.what(), true);
  } catch (const std::exception& e) {
    return failureAnswer(422, e.what());
  } catch (...) {
    return failureAnswer(422, "Something went wrong.");
  }
}

// The order of the tests matters. Settings, outbox and the longer health paths come before the GET
// test because even reading them waits, and POST on bookmarks comes before the general bookmarks
// test. So GET /api/items runs here, PATCH /api/bookmarks/5 on the engine's queue and POST
// /api/bookmarks on the waiting pool. Unknown paths mostly end up here, where route() answers 404.
DashboardAPI::Place DashboardAPI::place(const std::string& method, const std::string& path) {
  const std::vector<std::string> parts = segments(path);
  if (parts.size() < 2 || parts[0] != "api")
    return Place::here;
  const std::string& name = parts[1];
  // The settings read the application's lists and calendars, the outbox
  // its pipeline.
  if (name == "settings" || name == "outbox")
    return Place::waits;
  // The health shortcut's routes, reading too, ask the application where
  // its file is.
  if (name == "health" && parts.size() > 2)
    return Place::waits;
  if (method == "GET")
    return Place::here;
  if (name == "bookmarks" && method == "POST")
    return Place::waits;  // a new link: its page is fetched
  if (name == "health")
    return Place::waits;  // the shortcut is sent by the application
  if (name == "items" || name == "bookmarks" || name == "notes" || name == "undo" ||
      name == "command" || name == "ask")
    return Place::engine;
  return Place::here;
}

void DashboardAPI::handle(std::shared_ptr<const DashboardAPI> api, Executor& waits,
                          std::string method, std::string path, Query query, std::string body,
                          std::function<void(Response)> done) {
  // Must be worked out before the next statement, which moves `method` and `path` away.
  const Place where = place(method, path);
  // The work holds its own reference to the API value and owns the request's strings, because it
  // may run after this function has returned.
  auto work = [api, method = std::move(method), path = std::move(path), query = std::move(query),
               body = std::move(body),
               done = std::move(done)] { done(api->handle(method, path, query, body)); };
  switch (where) {
    case Place::here:
      // Here `done` is called before this function returns, on the caller's own thread.
      work();
      return;
    case Place::engine:
      // Once the work runs on this queue, the onEngine() calls inside it are made directly instead
      // of waiting for another turn.
      api->engine_->queue().post(std::move(work));
      return;
    case Place::waits:
      waits.post(std::move(work));
      return;
  }
}

Response DashboardAPI::route(const std::string& method, const std::vector<std::string>& parts,
                             const Query& query, const std::string& body) const {
  const auto notFound = [] { return errorAnswer(404, "Not found"); };
  if (parts.size() < 2 || parts[0] != "api")
    return notFound();
  const std::string& name = parts[1];
  const std::size_t count = parts.size();
  // Method, name and number of pieces must all match, so a known name with another method or an
  // extra piece falls through to the final 404.
  const auto is = [&](const char* m, const char* n, std::size_t c) {
    return method == m && name == n && count == c;
  };

  if (is("GET", "today", 2)) {
    Response response;
    // todayText() already returns encoded JSON, so it goes into the body as it is; the other
    // response fields keep their JSON defaults.
    response.body = todayText();
    return response;
  }
  if (is("GET", "health", 2))
    return healthHistory(query);
  // The shortcut routes are matched as their whole literal paths.
  if (is("GET", "health", 3) && parts[2] == "shortcut")
    return healthShortcut();
  if (is("POST", "health", 4) && parts[2] == "shortcut" && parts[3] == "send")
    return sendHealthShortcut();
  if (is("GET", "items", 2))
    return json(toJson(itemList(query)));
  if (is("POST", "items", 2))
    return createItem(body);
  if (is("PATCH", "items", 3))
    return patch(parts[2], body);
  if (is("DELETE", "items", 3))
    return deleteItem(parts[2], body);
  if (is("POST", "bookmarks", 2))
    return saveBookmark(std::nullopt, body);
  if (is("PATCH", "bookmarks", 3) || is("DELETE", "bookmarks", 3)) {
    // The ID is checked before any work starts: a piece that wholeDecimal() refuses gives 400 and
    // reaches neither the engine nor the body decoding.
    const auto id = pathID(parts[2]);
    if (!id)
      return errorAnswer(400, "Invalid link ID.");
    return method == "PATCH" ? saveBookmark(*id, body) : deleteBookmark(*id);
  }
  if (is("POST", "undo", 3)) {
    const auto id = pathID(parts[2]);
    if (!id)
      return errorAnswer(400, "Invalid undo ID.");
    return undo(*id);
  }
  if (is("GET", "bookmarks", 2))
    return listBookmarks(query);
  if (is("GET", "notes", 2))
    return listNotes(query);
  if (is("POST", "notes", 2))
    return saveNote(std::nullopt, body);
  if (is("PATCH", "notes", 3) || is("DELETE", "notes", 3)) {
    const auto id = pathID(parts[2]);
    if (!id)
      return errorAnswer(400, "Invalid note ID.");
    return method == "PATCH" ? saveNote(*id, body) : deleteNote(*id);
  }
  if (is("GET", "source-image", 3))
    return sourceImage(parts[2]);
  if (is("GET", "tags", 2))
    return json(toJson(tags()));
  if (is("POST", "command", 2))
    return command(body);
  // An unreadable body throws BadRequest here, before a question is put to the engine or anything
  // is stored.
  if (is("POST", "ask", 2))
    return json(toJson(ask(decodeBody<APIAsk>(body))));
  if (is("GET", "chats", 2))
    return json(toJson(chatThreads()));
  if (is("GET", "chats", 3)) {
    const auto detail = chatThread(parts[2]);
    if (!detail)
      return errorAnswer(404, "Conversation not found.");
    return json(toJson(*detail));
  }
  if (is("DELETE", "chats", 3)) {
    // Goes straight to the store without the engine, which is why place() lets DELETE on chats run
    // on the calling thread.
    if (!store_->deleteChatThread(parts[2]))
      return errorAnswer(404, "Conversation not found.");
    return json(toJson(APIReply{"Deleted."}));
  }
  if (is("GET", "search", 2)) {
    // Without a limit 6 is used; limit=0 becomes 1 and limit=100 becomes 25. A missing "q"
    // searches for the empty text.
    const std::int64_t limit =
        std::clamp<std::int64_t>(dashboard::queryNumber(query, "limit").value_or(6), 1, 25);
    return json(toJson(search(dashboard::queryText(query, "q").value_or(""), limit)));
  }
  if (is("GET", "settings", 2))
    return json(toJson(settings()));
  if (is("PATCH", "settings", 2))
    return json(toJson(updateSettings(decodeBody<APISettingsPatch>(body))));
  if (is("GET", "activity", 2))
    return activity(query);
  if (is("GET", "outbox", 2))
    return outbox();
  return notFound();
}

}  // namespace pavisk
