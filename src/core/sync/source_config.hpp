#pragma once

// Which of the user's reminder lists and calendars the program uses: the
// titles of its own todo and task lists, where new reminders and events go,
// and which lists and calendars are watched.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace pavisk {

struct SourceConfig {
  std::string todoList = "Todos";
  std::string taskList = "Tasks";
  std::optional<std::string> reminderListID;
  std::optional<std::string> eventCalendarID;
  // The earlier form of the watched state: the identifiers of the watched
  // lists and calendars. Replaced by hiddenIDs/shownIDs through migrate().
  std::optional<std::set<std::string>> watchedIDs;
  // Not watched although watched by default.
  std::optional<std::set<std::string>> hiddenIDs;
  // Watched although not watched by default.
  std::optional<std::set<std::string>> shownIDs;

  bool operator==(const SourceConfig&) const = default;

  // A calendar and whether it is watched when the configuration says nothing.
  struct DefaultWatch {
    std::string id;
    bool byDefault = false;
  };

  // Whether a list or calendar is watched. The program's own reminder lists
  // (titled like todoList or taskList, in any letter case) always are.
  bool isWatched(const std::string& id, std::string_view title, bool isReminders,
                 bool byDefault) const;
  // Whether the title is that of the program's todo or task list.
  bool isOwnList(std::string_view title) const;
  // Turns watchedIDs into hiddenIDs/shownIDs for the calendars passed, once;
  // returns whether anything changed.
  bool migrate(const std::vector<DefaultWatch>& events);
};

// "todoList" and "taskList" are always written and required on reading;
// every other key is written only when present and reads as absent when
// missing or null.
void to_json(Json& j, const SourceConfig& config);
void from_json(const Json& j, SourceConfig& config);

}  // namespace pavisk
