#pragma once

// The dashboard's JSON API: one value built at start-up and handed to the
// HTTP front, which calls handle() for every authorised request under
// "/api/" (the live WebSocket excepted). The router splits the path, picks
// the route, decodes the body, runs the route's work and always answers a
// Response: every failure becomes a JSON error answer with its status.
//
// Reads go straight to the app database and the item store; every change
// goes through the app-channel engine, submitted to its queue and waited
// for, so handle() must never run on the engine's own thread. handle() may
// run on any number of threads at once: the value holds no state of its own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/pav_item.hpp"
#include "core/server/api_types.hpp"
#include "core/support/calendar.hpp"
#include "core/support/clock.hpp"
#include "core/support/date.hpp"

namespace pavisk {

class AppStore;
class Engine;
class ItemStore;

class DashboardAPI {
 public:
  // What the application supplies; each callable from any thread.
  struct Hooks {
    // Every reminder list and calendar on offer, each with whether it is watched.
    std::function<std::vector<APISource>()> sources;
    // The reminders completed since the instant.
    std::function<std::vector<PavItem>(Date)> completed;
    // Whether the on-device language model is available now.
    std::function<bool()> intelligence;
    // Where the health shortcut file that ships with the program lies, if anywhere.
    std::function<std::optional<std::filesystem::path>()> healthShortcut;
    // Sends that file into the self-chat; throws with the reason the user reads.
    std::function<void(const std::filesystem::path&)> sendHealthShortcut;
  };

  // The answer to one request, written by the front as it is.
  struct Response {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    std::string cacheControl = "no-store";

    bool operator==(const Response&) const = default;
  };

  DashboardAPI(AppStore& store, ItemStore& items, Engine& engine, Hooks hooks, const Clock& clock,
               std::filesystem::path healthFile, Calendar calendar = Calendar::current());

  // Answers one request. `method` is compared exactly ("GET", "POST",
  // "PATCH", "DELETE"); `path` is the request path without its query and
  // begins "/api/"; `query` holds one value per name; `body` is empty when
  // the request has none. Never throws.
  Response handle(const std::string& method, const std::string& path,
                  const std::map<std::string, std::string>& query, const std::string& body) const;

 private:
  AppStore* store_;
  ItemStore* items_;
  Engine* engine_;
  Hooks hooks_;
  const Clock* clock_;
  std::filesystem::path healthFile_;
  Calendar calendar_;
};

}  // namespace pavisk
