#include "support/paths.hpp"

#include <cstdlib>

namespace pavisk::paths {

namespace {
std::filesystem::path fromEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    return {};
  return value;
}
}  // namespace

std::filesystem::path dataDirectory() {
  if (auto home = fromEnv("QUENBO_HOME"); !home.empty())
    return home;
  if (auto xdg = fromEnv("XDG_DATA_HOME"); !xdg.empty() && xdg.is_absolute())
    return xdg / "Pavisk";
  if (auto home = fromEnv("HOME"); !home.empty())
    return home / ".local" / "share" / "Pavisk";
  return std::filesystem::path(".local") / "share" / "Pavisk";
}

std::filesystem::path appDatabase() {
  return dataDirectory() / "pavisk.sqlite";
}

std::filesystem::path calendarRoot() {
  return dataDirectory() / "calendars";
}

std::filesystem::path messagesDirectory() {
  return dataDirectory() / "Messages";
}

std::filesystem::path messagesDatabase() {
  return messagesDirectory() / "chat.db";
}

std::filesystem::path messagesAttachments() {
  return messagesDirectory() / "Attachments";
}

}  // namespace pavisk::paths
