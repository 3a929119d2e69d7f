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

  std::vector<PavItem> candidates = items_.incompleteReminders(std::nullopt);
  for (PavItem& item :
       items_.completedReminders(daysFrom(today, -kCompletedDaysBack), kSearchCompletedLimit))
    candidates.push_back(std::move(item));
  for (PavItem& item :
       items_.events(daysFrom(today, -kEventDaysBack), daysFrom(today, kEventDaysAhead)))
    candidates.push_back(std::move(item));

  const auto numbers = searchNumbers(trimmed, candidates, now);
  const std::string quoted = text::curlyQuoted(trimmed);
  askLookups_.push_back(
      AskLookup{"Search \u00B7 " + quoted, static_cast<std::int64_t>(numbers.size())});
  return modelView("Everything matching " + quoted + ":", numbers, false,
                   "Nothing matches " + quoted + ".");
}

}  // namespace pavisk
