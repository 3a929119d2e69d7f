#include "support/paths.hpp"

#include <cstdlib>
#include <system_error>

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

std::optional<std::filesystem::path> namedCalendarRoot() {
  auto named = fromEnv("QUENBO_CALENDARS");
  if (named.empty())
    return std::nullopt;
  std::error_code ec;
  auto absolute = std::filesystem::absolute(named, ec);
  return ec ? named : absolute;
}

std::filesystem::path calendarRoot() {
  if (auto named = namedCalendarRoot())
    return *named;
  return dataDirectory() / "calendars";
}

std::filesystem::path configDirectory() {
  if (auto xdg = fromEnv("XDG_CONFIG_HOME"); !xdg.empty() && xdg.is_absolute())
    return xdg;
  if (auto home = fromEnv("HOME"); !home.empty())
    return home / ".config";
  return ".config";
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
