#pragma once

// The dashboard's JSON API: one value built at start-up and handed to the
// HTTP front, which calls handle() for every authorised request under
// "/api/" (the live WebSocket excepted). The router splits the path, picks
// the route, decodes the body, runs the route's work and always answers a
// Response: every failure becomes a JSON error answer with its status.
//
// Reads go straight to the app database and the item store; every change
// goes through the app-channel engine, on its queue. The blocking handle()
// submits each engine call to the queue and waits for it (or makes it
// directly when already there); the front uses the other handle(), which
// runs a request that goes through the engine on the engine's queue as a
// whole and hands the answer on, so that no thread of the front waits for
// its turn. A new link's page is fetched between two turns on the queue,
// never on it. handle() may run on any number of threads at once: the only
// state the value holds is the kept text of the home page (today_cache.hpp),
// which guards itself and is served only while nothing it was made from has
// changed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/server/api_types.hpp"
#include "core/store/chat_thread.hpp"
#include "model/pav_item.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/date.hpp"
#include "support/serial_queue.hpp"

namespace pavisk {

class AppStore;
class Engine;
class ImageScaling;
class ItemStore;
class TodayCache;

class DashboardAPI {
 public:
  // What the application supplies; each callable from any thread.
  struct Hooks {
    // Every reminder list and calendar on offer, each with whether it is watched.
    std::function<std::vector<APISource>()> sources;
    // The reminders completed since the instant. Read from the item store
    // the value is given: the kept home page counts on its change count.
    std::function<std::vector<PavItem>(Date)> completed;
    // Whether the on-device language model is available now.
    std::function<bool()> intelligence;
    // Where the health shortcut file that ships with the program lies, if anywhere.
    std::function<std::optional<std::filesystem::path>()> healthShortcut;
    // Sends that file into the self-chat; throws with the reason the user reads.
    std::function<void(const std::filesystem::path&)> sendHealthShortcut;
    // The replies waiting to go to the chat; may wait on the application.
    std::function<APIOutbox()> outbox;
  };

  // The answer to one request, written by the front as it is.
  struct Response {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::string cacheControl = "no-store";

    bool operator==(const Response&) const = default;
  };

  using Query = std::map<std::string, std::string>;

  // Every referenced object must outlive the value. `images` scales the
  // pictures entries were captured from; without it that route answers
  // "Image not found.".
  DashboardAPI(AppStore& store, ItemStore& items, Engine& engine, Hooks hooks, const Clock& clock,
               std::filesystem::path healthFile, Calendar calendar = Calendar::current(),
               const ImageScaling* images = nullptr);

  // Answers one request. `method` is compared exactly ("GET", "POST",
  // "PATCH", "DELETE"); `path` is the request path without its query and
  // begins "/api/"; `query` holds one value per name; `body` is empty when
  // the request has none. Never throws.
  Response handle(const std::string& method, const std::string& path, const Query& query,
                  const std::string& body) const;

  // Where the other handle() runs a request's work.
  enum class Place {
    here,    // at once, on the calling thread: reads of the database and the store
    engine,  // on the engine's queue: the changes and questions that go through it
    waits,   // on the caller's pool for work that waits: a new link's page is
             // fetched, the settings and the health shortcut wait on the application
  };
  static Place place(const std::string& method, const std::string& path);

  // Answers one request as the blocking handle() does, without holding the
  // calling thread for work that waits (above); `done` gets the answer once,
  // on the thread that made it. The value is kept until then.
  static void handle(std::shared_ptr<const DashboardAPI> api, Executor& waits, std::string method,
                     std::string path, Query query, std::string body,
                     std::function<void(Response)> done);

  // The value written by the shared encoder, with the JSON content type and
  // "no-store".
  static Response json(const Json& value, int status = 200);

  // The item with its stored tags and the key of the picture it was read
  // from; a failed look-up counts as none.
  APIItem api(const PavItem& item, Date now) const;
  // What the app database adds to the items a page lists, read once for
  // them all: the stored tags of every item and the picture keys of the
  // given items. A failed read counts as none, as for a single item.
  struct ItemExtras {
    std::map<std::string, std::vector<std::string>> tags;
    std::map<std::string, std::string> sourceImages;
  };
  ItemExtras itemExtras(const std::vector<const PavItem*>& items) const;
  // The item as api(item, now) makes it, with extras read beforehand.
  APIItem api(const PavItem& item, const ItemExtras& extras, Date now) const;
  std::vector<APIItem> apiItems(const std::vector<const PavItem*>& items, const ItemExtras& extras,
                                Date now) const;
  // The note with the key of the picture it was read from, likewise.
  APINote note(const InboxNote& note) const;

  // The pieces of the request's path: split at "/", empty pieces dropped,
  // each percent-decoded on its own (kept as it came when it does not decode
  // to UTF-8).
  static std::vector<std::string> segments(const std::string& path);

 private:
  Response route(const std::string& method, const std::vector<std::string>& segments,
                 const Query& query, const std::string& body) const;

  // The item with tags already read.
  APIItem api(const PavItem& item, const std::vector<std::string>& tags, Date now) const;

  // Runs `work` on the engine's queue and waits for it (directly when
  // already there).
  template <typename F>
  auto onEngine(F work) const;

  // Items (dashboard_items.cpp).
  std::vector<APIItem> itemList(const Query& query) const;
  Response createItem(const std::string& body) const;
  Response patch(const std::string& id, const std::string& body) const;
  Response deleteItem(const std::string& id, const std::string& body) const;

  // Search and tags (dashboard_search.cpp).
  APISearch search(const std::string& text, std::int64_t limit) const;
  std::vector<std::string> tags() const;

  // Today (dashboard_today.cpp). The page at `now`, the health file imported
  // first when `importHealth`.
  // With `validUntil`, also the first instant after `now` at which the page
  // may turn over with nothing stored having changed (at most a day on).
  APIToday todayAt(Date now, bool importHealth, Date* validUntil) const;
  // The page's text, from the kept text while it is still valid.
  std::string todayText() const;

  // Health (dashboard_health.cpp).
  std::optional<APIHealth> health(Date todayStart, bool importFile = true) const;
  Response healthHistory(const Query& query) const;
  Response healthShortcut() const;
  Response sendHealthShortcut() const;

  // Settings (dashboard_settings.cpp).
  APISettings settings() const;
  APISettings updateSettings(const APISettingsPatch& patch) const;

  // Links and notes (dashboard_entries.cpp).
  Response listBookmarks(const Query& query) const;
  Response saveBookmark(std::optional<std::int64_t> id, const std::string& body) const;
  Response deleteBookmark(std::int64_t id) const;
  Response listNotes(const Query& query) const;
  Response saveNote(std::optional<std::int64_t> id, const std::string& body) const;
  Response deleteNote(std::int64_t id) const;

  // Undo, command, activity, source pictures (dashboard_actions.cpp).
  Response undo(std::int64_t id) const;
  Response command(const std::string& body) const;
  Response activity(const Query& query) const;
  Response outbox() const;
  Response sourceImage(const std::string& key) const;

  // Questions and conversations (dashboard_ask.cpp).
  APIChatAnswer ask(const APIAsk& request) const;
  std::vector<ChatTurn> turns(const std::vector<AIChatMessage>& messages) const;
  APIChatAnswer chatAnswer(const ChatAnswer& answer) const;
  std::vector<APIChatThread> chatThreads() const;
  std::optional<APIChatThreadDetail> chatThread(const std::string& id) const;

  AppStore* store_;
  ItemStore* items_;
  Engine* engine_;
  Hooks hooks_;
  const Clock* clock_;
  std::filesystem::path healthFile_;
  Calendar calendar_;
  const ImageScaling* images_;
  std::shared_ptr<TodayCache> todayCache_;
};

// The text that stands for an answer in the engine's history: the answer's
// text, followed by " [listed: " and the titles of its first 8 entries
// joined with "; " and "]" when it lists any.
std::string answerSummary(const APIChatAnswer& answer);

// A failure to read a request body into its record; what() describes it.
class BadRequest : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The body read into its record, or BadRequest.
template <typename T>
T decodeBody(std::string_view body) {
  try {
    T value;
    fromJson(parseBody(body), value);
    return value;
  } catch (const JsonDecodeError& e) {
    throw BadRequest(e.what());
  }
}

}  // namespace pavisk
