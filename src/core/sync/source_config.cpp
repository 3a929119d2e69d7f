/*
 * Decides whether a list or calendar is watched, converts the older set of watched identifiers
 * into the hidden and shown sets, and moves the configuration to and from JSON. An absent set and
 * an empty one mean different things throughout: hiddenIDs that is present but empty already
 * selects the newer rules in isWatched() and stops migrate(). The JSON functions keep that
 * difference by writing no key for an absent set and an empty array for an empty one.
 */
#include "core/sync/source_config.hpp"

#include "support/text.hpp"

namespace pavisk {

namespace {

bool holds(const std::optional<std::set<std::string>>& ids, const std::string& id) {
  return ids && ids->count(id) > 0;
}

void putSet(Json& j, std::string_view key, const std::optional<std::set<std::string>>& ids) {
  if (!ids)
    return;
  Json array = Json::array();
  for (const auto& id : *ids)
    array.push_back(id);
  j[std::string(key)] = std::move(array);
}

std::optional<std::set<std::string>> readSet(const Json& j, std::string_view key) {
  auto it = j.find(std::string(key));
  if (it == j.end() || it->is_null())
    return std::nullopt;
  if (!it->is_array())
    throw JsonDecodeError(std::string(key) + ": not an array");
  std::set<std::string> ids;
  for (const Json& value : *it) {
    if (!value.is_string())
      throw JsonDecodeError(std::string(key) + ": element is not a text");
    ids.insert(value.get<std::string>());
  }
  return ids;
}

}  // namespace

bool SourceConfig::isOwnList(std::string_view title) const {
  return text::equalsIgnoringCase(title, todoList) || text::equalsIgnoringCase(title, taskList);
}

// The first rule that applies decides. An identifier in both shownIDs and hiddenIDs is watched,
// because shownIDs is asked first.
bool SourceConfig::isWatched(const std::string& id, std::string_view title, bool isReminders,
                             bool byDefault) const {
  if (isReminders && isOwnList(title))
    return true;
  if (holds(shownIDs, id))
    return true;
  if (hiddenIDs)
    return byDefault && !holds(hiddenIDs, id);
  // Under the earlier form an identifier outside the set is not watched, whatever its default.
  if (watchedIDs)
    return holds(watchedIDs, id);
  return byDefault;
}

bool SourceConfig::migrate(const std::vector<DefaultWatch>& events) {
  if (hiddenIDs || !watchedIDs)
    return false;
  std::set<std::string> hidden;
  std::set<std::string> shown;
  // Only departures from the default are recorded. With a and c watched, a and b on by default and
  // c off, b becomes hidden, c becomes shown and a appears in neither set. Identifiers that were
  // watched but are not among the calendars passed are dropped, so their default applies
  // afterwards.
  for (const auto& calendar : events) {
    const bool watched = watchedIDs->count(calendar.id) > 0;
    if (calendar.byDefault && !watched)
      hidden.insert(calendar.id);
    if (!calendar.byDefault && watched)
      shown.insert(calendar.id);
  }
  hiddenIDs = std::move(hidden);
  shownIDs = std::move(shown);
  watchedIDs.reset();
  return true;
}

void to_json(Json& j, const SourceConfig& config) {
  j = Json::object();
  j["todoList"] = config.todoList;
  j["taskList"] = config.taskList;
  json::putOptional(j, "reminderListID", config.reminderListID);
  json::putOptional(j, "eventCalendarID", config.eventCalendarID);
  putSet(j, "watchedIDs", config.watchedIDs);
  putSet(j, "hiddenIDs", config.hiddenIDs);
  putSet(j, "shownIDs", config.shownIDs);
}

void from_json(const Json& j, SourceConfig& config) {
  json::expectObject(j, "source configuration");
  // Filled separately and moved over at the end, so a read that throws leaves config unchanged.
  SourceConfig out;
  out.todoList = json::requiredString(j, "todoList");
  out.taskList = json::requiredString(j, "taskList");
  out.reminderListID = json::optionalString(j, "reminderListID");
  out.eventCalendarID = json::optionalString(j, "eventCalendarID");
  out.watchedIDs = readSet(j, "watchedIDs");
  out.hiddenIDs = readSet(j, "hiddenIDs");
  out.shownIDs = readSet(j, "shownIDs");
  config = std::move(out);
}

}  // namespace pavisk
