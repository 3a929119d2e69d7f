#pragma once

// What the application needs of the dashboard server, and what it hands the
// server's API. The program builds the server through a DashboardFactory;
// a build without a dashboard server passes none, and the start-up then
// reports that the dashboard is unavailable.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/pav_item.hpp"
#include "core/support/calendar.hpp"
#include "core/support/clock.hpp"
#include "core/support/date.hpp"

namespace pavisk {

class AppStore;
class Engine;
class EventKitStore;

// What a change notice to the dashboard's clients is about.
enum class LiveScope { items, notes, health };
std::string_view rawValue(LiveScope scope);

// One list or calendar as the dashboard's settings show it.
struct APISource {
  std::string id;
  std::string title;
  bool isReminders = false;
  bool watched = false;
  std::optional<std::string> color;
  bool operator==(const APISource&) const = default;
};

// How the dashboard's API reaches application state.
struct DashboardHooks {
  std::function<std::vector<APISource>()> sources;
  std::function<std::vector<PavItem>(Date since)> completed;
  std::function<bool()> intelligence;
  std::function<std::optional<std::filesystem::path>()> healthShortcut;
  // Throws with the text the API shows.
  std::function<void(const std::filesystem::path&)> sendHealthShortcut;
};

// Everything the dashboard is built over.
struct DashboardParts {
  AppStore& store;
  EventKitStore& items;
  Engine& engine;  // the app channel's engine
  DashboardHooks hooks;
  Clock& clock;
  Calendar calendar;
  std::filesystem::path healthFile;
  std::optional<std::filesystem::path> webRoot;
  std::string token;
};

class DashboardServer {
 public:
  virtual ~DashboardServer() = default;
  // Listens on 127.0.0.1 at `preferredPort`, else at a port the system
  // chooses; returns the port. Throws when neither works.
  virtual int start(int preferredPort) = 0;
  // "http://127.0.0.1:<port>/#/<view>?t=<token>" and "&tag=<tag>" when given.
  virtual std::string url(const std::string& view, const std::optional<std::string>& tag) const = 0;
  virtual std::string token() const = 0;
  // Tells every connected client that something (of `scope`) changed.
  virtual void broadcast(std::optional<LiveScope> scope) = 0;
};

using DashboardFactory = std::function<std::unique_ptr<DashboardServer>(DashboardParts parts)>;

// 24 random bytes from the system's secure source in URL-safe Base64 without
// padding: 32 characters.
std::string makeDashboardToken();

// Writes "server.json" ({"port":…,"token":…}) into `folder`: a new file,
// readable by the owner only from its creation, renamed over the old one, so
// that a reader never sees a partial file and a failure leaves the old file
// whole. Throws std::system_error on failure.
void writeServerInfo(const std::filesystem::path& folder, int port, const std::string& token);

}  // namespace pavisk
