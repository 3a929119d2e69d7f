// The dashboard's quick search over items, notes and links, and the list of
// tags in use.

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/server/dashboard_internal.hpp"
#include "core/store/app_store.hpp"
#include "support/text.hpp"
#include "support/text_filter.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

namespace {

// Finds items, notes and links by the words of a query, and lists the tags in use by how often
// they occur. Each entry is flattened into one string of its searchable fields, which decides
// whether it matches; its title alone decides its rank. The search gathers candidates, filters
// them, and then sorts and cuts each of the three groups separately. Tag counting is independent
// of the search and reads the open items and the links.
void append(std::string& out, const std::string& piece) {
  if (!out.empty())
    out += ' ';
  out += piece;
}

// Tags are added with a leading "#", so the text holds "#work" for the tag "work". The list name
// is always included, the other optional fields only when present.
std::string searchText(const APIItem& item) {
  std::string out = item.title;
  for (const auto* field : {&item.detail, &item.location})
    if (*field)
      append(out, **field);
  append(out, item.list);
  if (item.url)
    append(out, *item.url);
  for (const std::string& tag : item.tags)
    append(out, "#" + tag);
  return out;
}

// The title is optional, so the text may begin with the note itself; append then adds no leading
// space.
std::string searchText(const InboxNote& note) {
  std::string out;
  if (note.title)
    append(out, *note.title);
  append(out, note.text);
  if (note.summary)
    append(out, *note.summary);
  return out;
}

std::string searchText(const Bookmark& link) {
  std::string out = link.displayTitle();
  if (link.site)
    append(out, *link.site);
  // Only one summary is searched: the AI one when there is one, otherwise the link's own.
  if (const auto summary = link.aiSummary ? link.aiSummary : link.summary)
    append(out, *summary);
  append(out, link.url.absoluteString());
  for (const std::string& tag : link.tags)
    append(out, "#" + tag);
  return out;
}

// The matching entries, stably sorted by `before`, cut to `limit`.
template <typename T, typename Before>
std::vector<T> ranked(std::vector<T> entries, Before before, std::int64_t limit) {
  std::stable_sort(entries.begin(), entries.end(), before);
  // Cutting after the sort keeps the best entries. A limit of 0 leaves none, while a negative one
  // becomes a huge unsigned number and cuts nothing.
  if (entries.size() > static_cast<std::size_t>(limit))
    entries.resize(static_cast<std::size_t>(limit));
  return entries;
}

}  // namespace

APISearch DashboardAPI::search(const std::string& query, std::int64_t limit) const {
  // A query without words returns an empty answer before anything is read.
  if (TextFilter::words(query).empty())
    return {};
  const Date now = clock_->now();
  const Date today = calendar_.startOfDay(now);

  // What is gathered points into the store's shared lists and the
  // completed items read.
  const ItemStore::SharedItems open = items_->sharedOpenReminders();
  // Events are searched from today to 90 days ahead, completed items 30 days back.
  const Date eventsTo = calendar_.addingDays(today, 90).value_or(today);
  const ItemStore::SharedItems events = items_->sharedEvents(today, eventsTo);
  const std::vector<PavItem> completed =
      hooks_.completed ? hooks_.completed(calendar_.addingDays(today, -30).value_or(today))
                       : std::vector<PavItem>{};
  std::vector<const PavItem*> gathered;
  gathered.reserve(open->size() + completed.size());
  for (const PavItem& item : *open)
    gathered.push_back(&item);
  // Open items and events are gathered before completed ones, and this order decides which
  // duplicate survives below.
  for (const PavItem* item : ItemStore::eventsInRange(*events, today, eventsTo))
    gathered.push_back(item);
  for (const PavItem& item : completed)
    gathered.push_back(&item);

  struct Match {
    APIItem item;
    int rank;
  };
  std::vector<Match> items;
  std::set<std::pair<std::string, double>> seen;
  for (const PavItem* raw : gathered) {
    // Converted before matching, because the searched text is built from the record's tags, list
    // name and other fields.
    APIItem item = api(*raw, now);
    if (!TextFilter::matches(query, searchText(item)))
      continue;
    const double start = item.start ? item.start->secondsSince1970() : 0;
    // The key leaves out the completed flag, unlike the item list's: of an open and a completed
    // copy with the same id and start, the open one stays, being gathered first. Copies that don't
    // match never take the key.
    if (!seen.emplace(item.id, start).second)
      continue;
    // Must be computed before the push: the braces are evaluated left to right, so the title would
    // already be moved away by then.
    const int rank = TextFilter::rank(query, item.title);
    items.push_back({std::move(item), rank});
  }

  // Notes and links are sorted as small index and rank pairs, so no whole entry is moved about.
  // The vectors they index must stay unchanged until the answer is filled.
  struct Ranked {
    std::size_t index;
    int rank;
  };
  // Only the notes this read returns, 1000 at most, can be found; the same holds for links.
  std::vector<InboxNote> allNotes = store_->notes(std::nullopt, 1000);
  std::vector<Ranked> notes;
  for (std::size_t i = 0; i < allNotes.size(); ++i)
    if (TextFilter::matches(query, searchText(allNotes[i])))
      notes.push_back({i, TextFilter::rank(query, allNotes[i].title.value_or(""))});
  std::vector<Bookmark> allLinks = store_->bookmarks(std::nullopt, std::nullopt, 1000);
  std::vector<Ranked> links;
  for (std::size_t i = 0; i < allLinks.size(); ++i)
    if (TextFilter::matches(query, searchText(allLinks[i])))
      links.push_back({i, TextFilter::rank(query, allLinks[i].displayTitle())});

  APISearch answer;
  // Open items come before completed ones whatever their rank: an open item of rank 1 precedes a
  // completed one of rank 3. Completed items are therefore the first to fall to the limit.
  for (Match& found : ranked(
           std::move(items),
           [](const Match&a, const Match&b) {
             if (a.item.completed != b.item.completed)
               return !a.item.completed;
             return a.rank > b.rank;
           },
           limit))
    answer.items.push_back(std::move(found.item));
  // Entries of equal rank keep the order the store returned them in.
  const auto byRank = [](const Ranked& a, const Ranked& b) { return a.rank > b.rank; };
  // Notes from the search carry their source-image key, as the note routes'
  // notes do, so that the dashboard can show the picture either way.
  for (const Ranked& r : ranked(std::move(notes), byRank, limit))
    answer.notes.push_back(note(allNotes[r.index]));
  for (const Ranked& r : ranked(std::move(links), byRank, limit))
    answer.links.push_back(APIBookmark(allLinks[r.index]));
  return answer;
}

std::vector<std::string> DashboardAPI::tags() const {
  std::map<std::string, std::int64_t> counts;
  const ItemStore::SharedItems open = items_->sharedOpenReminders();
  for (const PavItem& item : *open) {
    // A set per item, so a tag found both in its notes and in the store counts once for that item.
    std::set<std::string> own;
    for (std::string& tag : item.noteTags())
      own.insert(std::move(tag));
    try {
      for (std::string& tag : store_->tags(item.id))
        own.insert(std::move(tag));
    } catch (const std::exception&) {
      // The item counts with its note tags alone.
    }
    for (const std::string& tag : own)
      ++counts[tag];
  }
  for (const Bookmark& link : store_->bookmarks(std::nullopt, std::nullopt, 500))
    for (const std::string& tag : link.tags)
      ++counts[tag];

  // The map hands the tags over in name order and the stable sort keeps that order for equal
  // counts: work 3, home 2 and car 2 come out as work, car, home.
  std::vector<std::pair<std::string, std::int64_t>> sorted(counts.begin(), counts.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> names;
  names.reserve(sorted.size());
  for (auto& [name, count] : sorted)
    names.push_back(std::move(name));
  return names;
}

}  // namespace pavisk
