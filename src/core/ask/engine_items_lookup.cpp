// The items look-up: reminders, todos and tasks by kind, completion status
// and tag, whatever their dates: the open ones, the overdue ones, the ones
// completed lately, or open and completed together.

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ask/entry_lookups.hpp"
#include "core/store/app_store.hpp"
#include "core/sync/item_store.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

constexpr std::size_t kItemsCompletedLimit = 100;

// The kinds a kind word lists, and the noun that names them.
struct Kinds {
  std::set<ItemKind> kinds;
  std::string noun;
};

Kinds kindsOf(std::string_view word) {
  if (word == "todos" || word == "todo")
    return {{ItemKind::todo}, "todos"};
  if (word == "tasks" || word == "task")
    return {{ItemKind::task}, "tasks"};
  if (word == "reminders" || word == "reminder")
    return {{ItemKind::reminder}, "reminders"};
  return {{ItemKind::reminder, ItemKind::todo, ItemKind::task}, "reminders, todos and tasks"};
}

// How far back completed items are read, in days before today, and the
// window's words in the title.
struct CompletionWindow {
  int daysBack;
  std::string_view label;
};

CompletionWindow completionWindow(const std::optional<std::string>& within) {
  const std::string word = within ? text::lowercased(*within) : std::string();
  if (word == "today" || word == "tonight")
    return {0, "today"};
  if (word == "yesterday")
    return {1, "since yesterday"};
  if (word == "week" || word == "last week" || word == "past week" || word == "weekend")
    return {7, "last 7 days"};
  return {30, "last 30 days"};
}

}  // namespace

std::string EntryLookups::toolItems(const std::string& kind, const std::string& status,
                                    const std::optional<std::string>& tag,
                                    const std::optional<std::string>& within) {
  return lookupText([&]() -> std::string {
    requireReadable(true, false);
    const Date now = clock_.now();
    const Kinds kinds = kindsOf(text::lowercased(kind));
    const std::string state = text::lowercased(status);
    const bool completedOnly = state == "completed" || state == "done";
    const bool overdueOnly = state == "overdue";
    const bool readsCompleted = completedOnly || state == "all";
    const CompletionWindow window = completionWindow(within);

    const std::string cleanTag = bareTag(tag);
    std::set<std::string> tagged;
    if (!cleanTag.empty())
      tagged = store_.itemIDsWithTag(cleanTag);
    const auto listed = [&](const PavItem& item) {
      if (!kinds.kinds.contains(item.kind))
        return false;
      if (cleanTag.empty() || tagged.contains(item.id))
        return true;
      const std::vector<std::string> noteTags = item.noteTags();
      return std::find(noteTags.begin(), noteTags.end(), cleanTag) != noteTags.end();
    };

    // What is read stays where it was read; the lists point into it.
    ItemStore::SharedItems openRead;
    std::vector<const PavItem*> open;
    if (!completedOnly) {
      openRead = items_.sharedOpenReminders();
      for (const PavItem& item : *openRead) {
        if (listed(item) && (!overdueOnly || item.isOverdue(now, calendar_)))
          open.push_back(&item);
      }
    }
    std::vector<PavItem> completedRead;
    std::vector<const PavItem*> completed;
    if (readsCompleted) {
      const Date since = daysFrom(calendar_.startOfDay(now), -window.daysBack);
      completedRead = items_.completedReminders(since, kItemsCompletedLimit);
      for (const PavItem& item : completedRead) {
        if (listed(item))
          completed.push_back(&item);
      }
    }

    std::vector<int> numbers;
    const FoundTagsScope tags(*this, open.size() + completed.size());
    sortByDay(open, false);
    for (const PavItem* item : open)
      numbers.push_back(catalog(found(*item, now)));
    sortByDay(completed, true);
    for (const PavItem* item : completed)
      numbers.push_back(catalog(found(*item, now)));

    std::string title;
    if (completedOnly)
      title = "Completed " + kinds.noun + " (" + std::string(window.label) + ")";
    else if (overdueOnly)
      title = "Overdue " + kinds.noun;
    else if (state == "all")
      // The window named is the one read, so the title never claims a month
      // of completions when only today's were read.
      title = "All " + kinds.noun + ", open then completed (" + std::string(window.label) + ")";
    else
      title = "Open " + kinds.noun + " (not done yet)";
    const std::string tagPart = cleanTag.empty() ? std::string() : " tagged #" + cleanTag;

    askLookups_.push_back(AskLookup{title + tagPart, static_cast<std::int64_t>(numbers.size())});
    return modelView(title + tagPart + ":", numbers, false,
                     "No " + text::lowercased(title) + tagPart + ".");
  });
}

std::string EntryLookups::bareTag(const std::optional<std::string>& tag) {
  if (!tag)
    return {};
  std::string bare = *tag;
  std::erase(bare, '#');
  return text::lowercased(text::trimSpacesAndTabs(bare));
}

}  // namespace pavisk
