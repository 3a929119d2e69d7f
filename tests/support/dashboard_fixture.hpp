#pragma once

// The dashboard API over the engine tests' set-up: an app-channel engine on
// the in-memory app database and the fake item store, the New York calendar,
// the manual clock, hooks the test fills in, and the real picture scaler.
// Requests go straight to DashboardAPI::handle.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/server/dashboard_api.hpp"
#include "platform/vision/jpeg_image_scaler.hpp"
#include "support/engine_fixture.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {

class DashboardTest : public EngineTest {
 protected:
  using Response = DashboardAPI::Response;

  DashboardTest() {
    appEngine = makeEngine(ConversationChannel::app);
    DashboardAPI::Hooks hooks;
    hooks.sources = [this] { return sources; };
    hooks.completed = [this](Date since) {
      std::lock_guard lock(hookMutex);
      completedSince.push_back(since);
      return completed;
    };
    hooks.intelligence = [this] { return intelligence; };
    hooks.healthShortcut = [this] { return shortcut; };
    hooks.sendHealthShortcut = [this](const std::filesystem::path& file) {
      if (sendFailure)
        throw std::runtime_error(*sendFailure);
      sent.push_back(file);
    };
    hooks.outbox = [this] {
      std::lock_guard lock(hookMutex);
      return outbox;
    };
    api = std::make_unique<DashboardAPI>(*store, items, *appEngine, hooks, clock,
                                         folder / "health.json", newYork(), &scaler);
  }

  Response call(const std::string& method, const std::string& path, const std::string& body = "",
                const std::map<std::string, std::string>& query = {}) {
    return api->handle(method, path, query, body);
  }
  Response get(const std::string& path, const std::map<std::string, std::string>& query = {}) {
    return call("GET", path, "", query);
  }

  // The answer's body as JSON; fails the test when it is not JSON.
  static Json body(const Response& response) {
    EXPECT_EQ(response.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(response.cacheControl, "no-store");
    return parseJson(response.body);
  }
  // The text of an error answer.
  static std::string error(const Response& response) {
    const Json json = body(response);
    return json.value("error", std::string("(no error key)"));
  }

  TempFolder folder;
  std::unique_ptr<Engine> appEngine;
  JpegImageScaler scaler;
  std::unique_ptr<DashboardAPI> api;

  std::vector<APISource> sources;
  std::mutex hookMutex;  // requests may call the hooks from several threads
  std::vector<PavItem> completed;
  std::vector<Date> completedSince;
  bool intelligence = false;
  std::optional<std::filesystem::path> shortcut;
  std::optional<std::string> sendFailure;
  std::vector<std::filesystem::path> sent;
  APIOutbox outbox;
};

}  // namespace pavisk::testing
