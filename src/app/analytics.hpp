#pragma once

// Usage analytics: the program's thin facade over the analytics client
// (analytics_client.hpp), with static state only. start() sets the client up
// when the build carries a project token and a service address (the CMake
// options QUENBO_ANALYTICS_TOKEN and QUENBO_ANALYTICS_URL, both empty by
// default). Without them analytics is off: no client exists, no installation
// id is made, nothing connects anywhere, and tracking and the daily snapshot
// do nothing. The installation id and the day of the last snapshot are kept
// in the app database's settings, beside the views' other stored choices.
// Main actor only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ports/http_posting.hpp"
#include "support/clock.hpp"

namespace pavisk {

class AnalyticsClient;
class AppModel;
class AppStore;

namespace Analytics {

inline constexpr std::string_view kInstallIDKey = "analytics.installID";
// Seconds since 1970 of the start of the last day a snapshot was sent.
inline constexpr std::string_view kSnapshotKey = "analytics.snapshot";
inline constexpr double kFlushInterval = 60;

// What this build carries; both empty unless set when it was configured.
std::string projectToken();
std::string serviceAddress();

struct Setup {
  std::string token;
  std::string serviceAddress;
  std::shared_ptr<HttpPosting> poster;
  Clock* clock = nullptr;
  // Where the installation id is kept.
  AppStore* store = nullptr;
  // The super properties "app_version" and "build"; empty: "dev" and "0".
  std::string appVersion;
  std::string build;
};

// With a token, a service address, a poster, a clock and a store: makes the
// client (replacing an earlier one), identifies the installation and tracks
// "App Launched". Returns this start's ticket for stop(); 0 when analytics
// stays off. Never throws.
std::uint64_t start(const Setup& setup);
// Ends the client the ticket's start made, when it is still the current one.
void stop(std::uint64_t ticket);
bool isOn();
// Does nothing while analytics is off; the values go as texts.
void track(const std::string& name, const std::map<std::string, std::string>& properties = {});
// At most one "Daily Snapshot" a calendar day; nothing while analytics is off.
void dailySnapshot(AppModel& model);
// The current client; null while analytics is off.
AnalyticsClient* client();

}  // namespace Analytics
}  // namespace pavisk
