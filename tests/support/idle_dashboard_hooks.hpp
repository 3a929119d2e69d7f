#pragma once

// Dashboard hooks that have nothing to give: no lists or calendars, no
// completed reminders, no language model, no health shortcut file, and a
// send that does nothing. For programs that drive the API without an
// application around it (the load-test host, the fuzz target).

#include <filesystem>
#include <optional>
#include <vector>

#include "core/server/dashboard_api.hpp"

namespace pavisk::testing {

inline DashboardAPI::Hooks idleDashboardHooks() {
  DashboardAPI::Hooks hooks;
  hooks.sources = [] { return std::vector<APISource>{}; };
  hooks.completed = [](Date) { return std::vector<PavItem>{}; };
  hooks.intelligence = [] { return false; };
  hooks.healthShortcut = [] { return std::optional<std::filesystem::path>{}; };
  hooks.sendHealthShortcut = [](const std::filesystem::path&) {};
  return hooks;
}

}  // namespace pavisk::testing
