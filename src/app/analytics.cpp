#include "app/analytics.hpp"

namespace pavisk::Analytics {

std::string projectToken() {
  return {};
}

// No analytics client exists in this build: with no token there is nothing to
// send to, and start() leaves analytics off as it must for a missing token.
void start() {}

bool isOn() {
  return !projectToken().empty();
}

void track(const std::string&, const std::map<std::string, std::string>&) {}

void dailySnapshot(AppModel&) {}

}  // namespace pavisk::Analytics
