/*
 * Sorts sources into two groups, counts the watched ones for a title, parses colours and checks
 * edited list names. A typed name waits in ListNameDrafts until commit() or commitAll() hands it
 * to commitListName(), which returns an edited copy of the configuration, a refusal, or neither
 * when nothing changed. Nothing here saves, so the caller must store the returned configuration.
 */
#include "ui/presenters/lists_page.hpp"

#include <algorithm>

#include "support/text.hpp"

namespace pavisk::ui {

SourceGroups splitSources(const std::vector<Source>& sources) {
  SourceGroups groups;
  for (const Source& source : sources)
    (source.isReminders ? groups.reminderLists : groups.calendars).push_back(source);
  return groups;
}

bool isWatched(const SourceConfig& config, const Source& source) {
  return config.isWatched(source.id, source.title, source.isReminders, source.watchedByDefault);
}

std::string sourceGroupTitle(std::string_view title, const std::vector<Source>& sources,
                             const SourceConfig& config) {
  const auto watched = std::count_if(sources.begin(), sources.end(),
                                     [&](const Source& s) { return isWatched(config, s); });
  return std::string(title) + " \u00B7 " + std::to_string(watched) + " of " +
         std::to_string(sources.size());
}

std::optional<std::uint32_t> colorFromHex(const std::optional<std::string>& text) {
  if (!text || text->size() != 7 || (*text)[0] != '#')
    return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text->substr(1)) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    // Each digit moves the earlier ones up four bits: "#00001f" reaches 1, then 1 * 16 + 15 = 31.
    // Six digits cannot exceed 0xFFFFFF.
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

ListNameCommit commitListName(const SourceConfig& config, ListField field, std::string_view typed) {
  const std::string name = text::trimWhitespaceAndNewlines(typed);
  if (name.empty())
    return {std::nullopt, "A list name can't be empty."};
  const std::string& other = field == ListField::todo ? config.taskList : config.todoList;
  if (text::equalsIgnoringCase(name, other))
    return {std::nullopt, "Todos and tasks need lists of their own."};
  const std::string& stored = field == ListField::todo ? config.todoList : config.taskList;
  // This comparison is exact, unlike the one above, so changing "work" to "Work" still counts as
  // an edit.
  if (name == stored)
    return {};
  SourceConfig edited = config;
  (field == ListField::todo ? edited.todoList : edited.taskList) = name;
  return {edited, std::nullopt};
}

std::string ListNameDrafts::shown(const SourceConfig& config, ListField field) const {
  if (const auto& typed = draft(field))
    return *typed;
  return field == ListField::todo ? config.todoList : config.taskList;
}

ListNameCommit ListNameDrafts::commit(const SourceConfig& config, ListField field,
                                      std::string_view typed) {
  // The draft goes before the name is checked, so after a refusal shown() falls back to the stored
  // name.
  draft(field).reset();
  return commitListName(config, field, typed);
}

ListNameCommit ListNameDrafts::commitAll(const SourceConfig& config) {
  ListNameCommit all;
  SourceConfig current = config;
  for (ListField field : {ListField::todo, ListField::task}) {
    if (!pending(field))
      continue;
    // A copy is needed: commit() resets the draft before it reads its string_view argument.
    const std::string typed = *draft(field);
    ListNameCommit one = commit(current, field, typed);
    if (one.refusal)
      all.refusal = one.refusal;
    if (one.config) {
      current = *one.config;
      all.config = current;
    }
  }
  return all;
}

}  // namespace pavisk::ui
