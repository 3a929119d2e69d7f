// The search look-up: a word or name across open and recently completed
// reminders, todos and tasks, the events from a month back to half a year
// ahead, and every saved link and note. The number search scores them and
// catalogues the best matches.

#include <string>
#include <vector>

#include "core/engine/engine.hpp"
#include "support/text.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

namespace {

constexpr std::size_t kSearchCompletedLimit = 500;
constexpr int kCompletedDaysBack = 365;
constexpr int kEventDaysBack = 30;
constexpr int kEventDaysAhead = 180;

// White space, line breaks and the quote marks a query tends to arrive in.
bool trimmedFromQuery(UChar32 c) {
  return text::isWhitespaceOrNewline(c) || c == U'"' || c == U'\u201C' || c == U'\u201D' ||
         c == U'\'';
}

}  // namespace

std::string Engine::toolSearch(const std::string& query) {
  return lookupText([&] { return searchBody(query); });
}

std::string Engine::searchBody(const std::string& query) {
  const std::string trimmed = text::trimming(query, trimmedFromQuery);
  if (trimmed.empty())
    return "Give a word to search for.";
  const Date now = clock_.now();
  const Date today = calendar_.startOfDay(now);

  // The candidates point into what was read: the store's shared lists and
  // the completed ones.
  const ItemStore::SharedItems open = items_.sharedOpenReminders();
  const std::vector<PavItem> completed =
      items_.completedReminders(daysFrom(today, -kCompletedDaysBack), kSearchCompletedLimit);
  const Date from = daysFrom(today, -kEventDaysBack);
  const Date to = daysFrom(today, kEventDaysAhead);
  const ItemStore::SharedItems events = items_.sharedEvents(from, to);
  std::vector<const PavItem*> candidates;
  candidates.reserve(open->size() + completed.size());
  for (const PavItem& item : *open)
    candidates.push_back(&item);
  for (const PavItem& item : completed)
    candidates.push_back(&item);
  for (const PavItem* item : ItemStore::eventsInRange(*events, from, to))
    candidates.push_back(item);

  const auto numbers = searchNumbers(trimmed, candidates, now);
  const std::string quoted = text::curlyQuoted(trimmed);
  askLookups_.push_back(
      AskLookup{"Search \u00B7 " + quoted, static_cast<std::int64_t>(numbers.size())});
  return modelView("Everything matching " + quoted + ":", numbers, false,
                   "Nothing matches " + quoted + ".");
}

}  // namespace pavisk
