#pragma once

// Usage analytics. This build carries no project token, so analytics is off:
// start() makes no client, and tracking and the daily snapshot do nothing and
// touch nothing (no installation id, no snapshot day). Main actor only.

#include <map>
#include <string>

namespace pavisk {

class AppModel;

namespace Analytics {

// The project token this build carries; empty.
std::string projectToken();
// Sets the client up when there is a token; otherwise analytics stays off.
void start();
bool isOn();
void track(const std::string& name, const std::map<std::string, std::string>& properties = {});
// At most one "Daily Snapshot" a day; nothing while analytics is off.
void dailySnapshot(AppModel& model);

}  // namespace Analytics
}  // namespace pavisk
