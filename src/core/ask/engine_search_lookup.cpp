// The search look-up: a word or name across open and recently completed
// reminders, todos and tasks, the events from a month back to half a year
// ahead, and every saved link and note. The number search scores them and
// catalogues the best matches.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ask/entry_lookups.hpp"
#include "core/ask/entry_search.hpp"
#include "core/ask/question_words.hpp"
#include "core/sync/item_store.hpp"
#include "support/core_log.hpp"
#include "support/text.hpp"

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

std::string EntryLookups::toolSearch(const std::string& query) {
  return lookupText([&] { return searchBody(query); });
}

std::string EntryLookups::toolNamedSearch(const std::string& query, const std::string& name) {
  return lookupText([&] { return searchBody(query, name); });
}

EntryLookups::SearchCandidates EntryLookups::searchCandidates(Date today) {
  SearchCandidates candidates;
  candidates.open = items_.sharedOpenReminders();
  candidates.completed =
      items_.completedReminders(daysFrom(today, -kCompletedDaysBack), kSearchCompletedLimit);
  const Date from = daysFrom(today, -kEventDaysBack);
  const Date to = daysFrom(today, kEventDaysAhead);
  candidates.events = items_.sharedEvents(from, to);
  // The list points into what was read: the store's shared lists and the
  // completed ones.
  const std::vector<const PavItem*> events = ItemStore::eventsInRange(*candidates.events, from, to);
  candidates.items.reserve(candidates.open->size() + candidates.completed.size() + events.size());
  for (const PavItem& item : *candidates.open)
    candidates.items.push_back(&item);
  for (const PavItem& item : candidates.completed)
    candidates.items.push_back(&item);
  candidates.items.insert(candidates.items.end(), events.begin(), events.end());
  return candidates;
}

std::string EntryLookups::searchBody(const std::string& query,
                                     const std::optional<std::string>& name) {
  const std::string trimmed = text::trimming(query, trimmedFromQuery);
  if (trimmed.empty())
    return "Give a word to search for.";
  requireReadable(true, true);
  const Date now = clock_.now();
  const SearchCandidates candidates = searchCandidates(calendar_.startOfDay(now));
  // A when-question's name lists what answers to it, by the test that chose
  // the route: never an entry that only the search's looser matching finds
  // ("tea" in "team"); each title once, by its coming occurrence, or its
  // latest past one first where the name asks in the past tense ("did I
  // last see the dentist").
  const auto numbers = name ? namedNumbers(EntryName::ofText(*name), candidates.items, now,
                                           CommandParser::asksAboutThePast(*name))
                            : searchNumbers(trimmed, candidates.items, now);
  const std::string quoted = text::curlyQuoted(trimmed);
  askLookups_.push_back(
      AskLookup{"Search \u00B7 " + quoted, static_cast<std::int64_t>(numbers.size())});
  return modelView("Everything matching " + quoted + ":", numbers, false,
                   "Nothing matches " + quoted + ".");
}

std::function<std::optional<NameMatch>(const EntryName& name)> EntryLookups::savedEntryFinder(
    Date now) {
  return [this, now](const EntryName& name) -> std::optional<NameMatch> {
    try {
      const SearchCandidates candidates = searchCandidates(calendar_.startOfDay(now));
      if (auto named = namedItems(name, candidates.items))
        return std::move(named->match);
    } catch (const std::exception& e) {
      CoreLog::record("read the titles of saved entries", CoreLog::engine(), e);
    }
    return std::nullopt;
  };
}

}  // namespace pavisk
