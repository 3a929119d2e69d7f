#pragma once

// What the application needs of the dashboard server, and what it hands the
// server's API. The program builds the server through a DashboardFactory
// (makeLocalDashboard); tests pass a fake. Without a factory the start-up
// reports that the dashboard is unavailable.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/pav_item.hpp"
#include "core/server/api_types.hpp"
#include "core/server/dashboard_api.hpp"
#include "core/server/live_hub.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/date.hpp"

namespace pavisk {

class AppStore;
class Engine;
class EventKitStore;
struct LocalServerOptions;

using DashboardHooks = DashboardAPI::Hooks;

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

// The dashboard server of the core: LocalServer over a DashboardAPI.
std::unique_ptr<DashboardServer> makeLocalDashboard(DashboardParts parts);
// The same, serving its clients as `options` say (a test's short client
// timeout).
std::unique_ptr<DashboardServer> makeLocalDashboard(DashboardParts parts,
                                                    const LocalServerOptions& options);

// Writes "server.json" ({"port":…,"token":…}) into `folder`: a new file,
// readable by the owner only from its creation, renamed over the old one, so
// that a reader never sees a partial file and a failure leaves the old file
// whole. Throws std::system_error on failure.
void writeServerInfo(const std::filesystem::path& folder, int port, const std::string& token);

}  // namespace pavisk
