// Number search and stated counts: the texts of an item or a link that are
// searched, the entries that best match the words of a text, catalogued; the
// entries a when-question names; the numbers a reply states; a headline that
// counts entries by kind. The scoring itself is the entry search's
// (entry_search.cpp).

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/ask/entry_lookups.hpp"
#include "core/ask/entry_search.hpp"
#include "core/ask/found_words.hpp"
#include "core/store/app_store.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// The caps apply to each kind separately, so one search returns at most 15 + 6 + 4 = 25 numbers.
// namedNumbers uses the first as its cap on titles.
constexpr std::size_t kMostItems = 15;
constexpr std::size_t kMostLinks = 6;
constexpr std::size_t kMostNotes = 4;
// Bounds how many links and how many notes are read for scoring. It is far above the caps because
// the best matches are known only after scoring.
constexpr int kReadLimit = 10000;
// Inclusive: 99 is kept as a count, 100 is not.
constexpr int kLargestStated = 99;

std::vector<std::optional<std::string>> noteFields(const InboxNote& note) {
  return {note.title, note.text, note.summary};
}

}  // namespace

// An item's tags come from two places, the map keyed by item id and the item's own noteTags(). An
// item missing from the map adds an empty text, which holds no words. The order of the fields does
// not change the score: it joins them with spaces, and no term contains a space, so a match cannot
// span two fields.
std::vector<std::optional<std::string>> EntryLookups::searchFields(
    const PavItem& item, const std::map<std::string, std::vector<std::string>>& tags) {
  std::optional<std::string> url;
  if (item.url)
    url = item.url->absoluteString();
  const auto stored = tags.find(item.id);
  return {item.title,
          item.notes,
          item.location,
          item.listName,
          url,
          stored == tags.end() ? std::string() : text::joined(stored->second, " "),
          text::joined(item.noteTags(), " ")};
}

// A term found in several of these fields still counts once, since the score counts terms and not
// hits.
std::vector<std::optional<std::string>> EntryLookups::searchFields(const Bookmark& bookmark) {
  return {bookmark.title,
          bookmark.site,
          bookmark.summary,
          bookmark.aiSummary,
          bookmark.url.absoluteString(),
          text::joined(bookmark.tags, " ")};
}

std::vector<int> EntryLookups::searchNumbers(const std::string& text,
                                             const std::vector<PavItem>& items, Date now) {
  // The pointers lead into the caller's vector and are used during this call only; the result
  // holds plain numbers.
  std::vector<const PavItem*> pointers;
  pointers.reserve(items.size());
  for (const PavItem& item : items)
    pointers.push_back(&item);
  return searchNumbers(text, pointers, now);
}

std::vector<int> EntryLookups::searchNumbers(const std::string& text,
                                             const std::vector<const PavItem*>& items, Date now) {
  // A text of stop words alone, like "show my notes", has no terms and returns before the store is
  // read.
  const EntrySearch search(text);
  if (search.terms.empty())
    return {};
  // Every read comes before the first entry is catalogued, so a failed read
  // leaves the catalog as it was.
  const auto tags = store_.allItemTags();
  const std::vector<Bookmark> bookmarks = store_.bookmarks(std::nullopt, std::nullopt, kReadLimit);
  const std::vector<InboxNote> notes = store_.notes(std::nullopt, kReadLimit);

  // Each score list runs parallel to its entries, and all three kinds share one top score. If an
  // item holds two terms and a link one, the link is left out even though it is the best link.
  std::vector<int> itemScores;
  std::vector<int> linkScores;
  std::vector<int> noteScores;
  int top = 0;
  for (const PavItem* item : items)
    top = std::max(top, itemScores.emplace_back(search.score(searchFields(*item, tags))));
  for (const Bookmark& bookmark : bookmarks)
    top = std::max(top, linkScores.emplace_back(search.score(searchFields(bookmark))));
  for (const InboxNote& note : notes)
    top = std::max(top, noteScores.emplace_back(search.score(noteFields(note))));
  if (top == 0)
    return {};

  std::vector<const PavItem*> bestItems;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (itemScores[i] == top)
      bestItems.push_back(items[i]);
  // Sorted before the cut, so that the 15 kept are the first by day and not the first of the
  // input.
  sortByDay(bestItems, false);
  if (bestItems.size() > kMostItems)
    bestItems.resize(kMostItems);

  // Cataloguing follows the order of the result: items, then links, then notes.
  std::vector<int> numbers;
  for (const PavItem* item : bestItems)
    numbers.push_back(catalog(found(*item, now)));
  // Counts the entries taken, not those looked at, so top matches far down the list are still
  // reached until the cap is full.
  std::size_t taken = 0;
  for (std::size_t i = 0; i < bookmarks.size() && taken < kMostLinks; ++i)
    if (linkScores[i] == top) {
      numbers.push_back(catalog(found(bookmarks[i])));
      ++taken;
    }
  taken = 0;
  for (std::size_t i = 0; i < notes.size() && taken < kMostNotes; ++i)
    if (noteScores[i] == top) {
      numbers.push_back(catalog(found(notes[i])));
      ++taken;
    }
  return numbers;
}

std::optional<EntryLookups::NamedItems> EntryLookups::namedItems(
    const EntryName& name, const std::vector<const PavItem*>& items) {
  // Each title once: a repeating event lists many occurrences of one.
  std::array<std::unordered_map<std::string_view, std::size_t>, 2> at;
  std::vector<SavedTitle> titles;
  std::vector<std::size_t> titleOf;
  titleOf.reserve(items.size());
  for (const PavItem* item : items) {
    const bool event = item->isEvent();
    const auto [entry, added] = at[event ? 1 : 0].try_emplace(item->title, titles.size());
    if (added)
      titles.push_back(SavedTitle{item->title, event});
    titleOf.push_back(entry->second);
  }
  auto answer = name.answeredBy(titles);
  if (!answer)
    return std::nullopt;
  // Marks titles the answer leaves out; no real position can reach this value.
  constexpr std::size_t unlisted = std::numeric_limits<std::size_t>::max();
  // Turns the answer's list round, from title index to position in the answer. With three titles
  // and an answer listing 2 and 0, listedAt becomes 1, unlisted, 0.
  std::vector<std::size_t> listedAt(titles.size(), unlisted);
  for (std::size_t k = 0; k < answer->titles.size(); ++k)
    listedAt[answer->titles[k]] = k;
  std::vector<std::pair<std::size_t, const PavItem*>> listed;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (listedAt[titleOf[i]] != unlisted)
      listed.emplace_back(listedAt[titleOf[i]], items[i]);
  // Lower ranks come first. The sort is stable, so items of equal rank keep their input order.
  std::stable_sort(listed.begin(), listed.end(), [&](const auto& a, const auto& b) {
    return answer->rank[a.first] < answer->rank[b.first];
  });
  NamedItems named{std::move(answer->match), {}, {}, {}, answer->titles.size()};
  named.items.reserve(listed.size());
  named.ranks.reserve(listed.size());
  named.titles.reserve(listed.size());
  for (const auto& [title, item] : listed) {
    // ranks, titles and items are filled together and share one index. The title number is the
    // position in the answer, hence below titleCount, and namedNumbers uses it as an index.
    named.ranks.push_back(answer->rank[title]);
    named.titles.push_back(title);
    named.items.push_back(item);
  }
  return named;
}

std::vector<int> EntryLookups::namedNumbers(const EntryName& name,
                                            const std::vector<const PavItem*>& items, Date now,
                                            bool past) {
  const std::optional<NamedItems> named = namedItems(name, items);
  if (!named)
    return {};
  // Each title once, however often it repeats.
  struct TitleOccurrences {
    std::size_t rank = 0;
    // Its occurrence in progress or next to come (an open reminder, todo or
    // task is still to come, however late), else its latest.
    const PavItem* coming = nullptr;
    // Its latest before now, and the next to begin from now on.
    const PavItem* latestPast = nullptr;
    const PavItem* next = nullptr;
    // Its latest of all.
    const PavItem* latest = nullptr;
  };
  const auto dayOf = [](const PavItem& item) {
    // An item without a day counts as far in the future: it is not past, and dated items come
    // before it.
    return sortingDay(item).value_or(Date::distantFuture());
  };
  std::vector<TitleOccurrences> titles(named->titleCount);
  for (std::size_t i = 0; i < named->items.size(); ++i) {
    const PavItem& item = *named->items[i];
    TitleOccurrences& title = titles[named->titles[i]];
    title.rank = named->ranks[i];
    const Date day = dayOf(item);
    // An event is to come if it begins now or later, or has an end after now. At 15:00 one running
    // from 14:00 to 16:00 is still to come, and is also past for latestPast, since its day lies
    // before now.
    const bool toCome =
        item.isEvent() ? !(day < now) || (item.end && *item.end > now) : !item.completed;
    // The strict comparison keeps the first of several items on the same day; latest below takes
    // the last of them instead.
    if (toCome && (!title.coming || day < dayOf(*title.coming)))
      title.coming = &item;
    if (day < now && (!title.latestPast || dayOf(*title.latestPast) < day))
      title.latestPast = &item;
    // Looks at the day alone, so unlike coming it leaves out an event already in progress and an
    // overdue reminder.
    if (!(day < now) && (!title.next || day < dayOf(*title.next)))
      title.next = &item;
    if (!title.latest || !(day < dayOf(*title.latest)))
      title.latest = &item;
  }
  // Must run before the sort below, which reads the day of coming. A title with an item has latest
  // set, so this leaves none of those without coming.
  for (TitleOccurrences& title : titles)
    if (!title.coming)
      title.coming = title.latest;

  // By rank, and by day among the titles that answer alike; at most as many
  // titles as a search lists items.
  const auto byRankAndDay = [&](const PavItem* TitleOccurrences::*chosen, bool latestFirst) {
    // chosen and latestFirst are copied, because the comparator is used after this outer call has
    // returned.
    return [&, chosen, latestFirst](const TitleOccurrences& a, const TitleOccurrences& b) {
      if (a.rank != b.rank)
        return a.rank < b.rank;
      const Date x = dayOf(*(a.*chosen));
      const Date y = dayOf(*(b.*chosen));
      return latestFirst ? y < x : x < y;
    };
  };
  // The cut is made by coming for both kinds of question, so past and future questions choose
  // among the same titles.
  std::stable_sort(titles.begin(), titles.end(), byRankAndDay(&TitleOccurrences::coming, false));
  if (titles.size() > kMostItems)
    titles.resize(kMostItems);

  std::vector<int> numbers;
  const auto catalogue = [&](const PavItem* TitleOccurrences::*chosen, bool latestFirst) {
    std::vector<TitleOccurrences> having;
    // Titles without the chosen occurrence are dropped first, as the comparator dereferences it.
    for (const TitleOccurrences& title : titles)
      if (title.*chosen)
        having.push_back(title);
    std::stable_sort(having.begin(), having.end(), byRankAndDay(chosen, latestFirst));
    for (const TitleOccurrences& title : having)
      numbers.push_back(catalog(found(*(title.*chosen), now)));
  };
  // With occurrences on 1, 8 and 15 May and now on 10 May, this gives the numbers of 8 May and
  // then 15 May. One list holds days before now and the other the rest, so no item appears in
  // both, and 15 titles can give up to 30 numbers.
  if (past) {
    // The latest past one of each title, then the one to come.
    catalogue(&TitleOccurrences::latestPast, true);
    catalogue(&TitleOccurrences::next, false);
  } else {
    catalogue(&TitleOccurrences::coming, false);
  }
  return numbers;
}

std::vector<int> EntryLookups::statedCounts(std::string_view text) {
  static const std::map<std::string_view, int> numberWords = {
      {"one", 1}, {"two", 2},   {"three", 3}, {"four", 4}, {"five", 5},
      {"six", 6}, {"seven", 7}, {"eight", 8}, {"nine", 9}, {"ten", 10}};
  // The colon counts as part of a word so that a time like "3:30" stays whole and is skipped
  // below, instead of being read as 3 and 30.
  const std::vector<std::string> words = text::runs(text::lowercased(text), [](UChar32 c) {
    return c == ':' || text::isLetter(c) || text::isNumber(c);
  });
  std::vector<int> counts;
  for (const std::string& word : words) {
    if (word.find(':') != std::string::npos)
      continue;
    std::optional<long long> value;
    long long parsed = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), parsed);
    // The whole word must be digits: "3pm" parses as 3 but stops early, is no number word either,
    // and so gives nothing.
    if (error == std::errc() && end == word.data() + word.size())
      value = parsed;
    else if (error == std::errc::result_out_of_range)
      continue;  // a whole number too large to hold is above the limit anyway
    else if (const auto named = numberWords.find(word); named != numberWords.end())
      value = named->second;
    // "You have 3 tasks and two notes at 3:30" gives 3 and 2, in the order of the text and with
    // repeats kept.
    if (value && *value <= kLargestStated)
      counts.push_back(static_cast<int>(*value));
  }
  return counts;
}

std::string EntryLookups::countHeadline(const std::vector<Found>& entries) {
  std::vector<std::string> parts;
  // The table's order fixes the order of the parts, whatever the order of the entries. A plain "s"
  // makes the plural of all six kind names.
  for (const Found::Kind kind : kFoundKinds.values()) {
    const std::string_view word = rawValue(kind);
    const auto count = std::count_if(entries.begin(), entries.end(),
                                     [kind](const Found& f) { return f.kind == kind; });
    if (count > 0)
      parts.push_back(std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s"));
  }
  std::optional<std::string> status;
  // A status is named only when all entries share it; a single entry without a status, or with
  // another, drops it.
  if (!entries.empty() && entries.front().status) {
    const Found::Status first = *entries.front().status;
    if (std::all_of(entries.begin(), entries.end(),
                    [first](const Found& f) { return f.status == first; }))
      status = std::string(statusWord(first));
  }
  if (parts.size() == 1)
    return parts.front() + (status ? " " + *status : std::string()) + ".";
  return std::to_string(entries.size()) + " " + status.value_or("things") + ": " +
         text::joined(parts, ", ") + ".";
}

}  // namespace pavisk
