/*
 * Works out the program's folders and files from environment variables, read anew on each call,
 * and tells what the process may do with a folder. The database, the messages files and the
 * default calendar tree all hang off the data folder, so they move with it.
 */
#include "support/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace pavisk::paths {

namespace {
std::filesystem::path fromEnv(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as not set.
  if (value == nullptr || *value == '\0')
    return {};
  return value;
}
}  // namespace

std::filesystem::path dataDirectory() {
  if (auto home = fromEnv("QUENBO_HOME"); !home.empty())
    return home;
  // A relative value is passed over, as the XDG base directory specification asks, and HOME is
  // tried next.
  if (auto xdg = fromEnv("XDG_DATA_HOME"); !xdg.empty() && xdg.is_absolute())
    return xdg / "Pavisk";
  if (auto home = fromEnv("HOME"); !home.empty())
    return home / ".local" / "share" / "Pavisk";
  // Without HOME the result is relative to the current directory.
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
  // When no absolute form can be had, the name is used as given.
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

bool canWriteFolder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return false;
  // Mode 0555 has none of these bits, so the answer is false even if access allowed it; 0755 has
  // the owner's.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool canReadFolder(const std::filesystem::path& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(folder.c_str(), R_OK | X_OK) == 0;
}

}  // namespace pavisk::paths
