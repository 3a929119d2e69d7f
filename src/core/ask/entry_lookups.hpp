#pragma once

// The look-ups over the saved entries that answer questions, and the catalog
// of found entries they fill: the entry records made from items, links and
// notes, their numbering within one answer, the model's text of them, the
// search by words and by a when-question's name, and the schedule, items,
// search, links, notes and overview look-ups with the sources each consulted.
//
// The engine owns one per channel and forwards its public names to it
// (engine.hpp); the rest of the question answering (the router's words,
// memory, rendering, shaping, follow-ups, the assistant, adding and changes)
// stays with the engine, which reads this catalog and starts it anew for each
// question. The look-ups need only the stores, the options, the clock and the
// calendar the engine was made with; they never reach back into the engine.
//
// The members are defined in one source file per concern:
//   entry_lookups.cpp                construction and the catalog's state
//   engine_found.cpp                 catalog entries, numbers, model text, date order
//   number_search.cpp                search texts and numbers, named entries, stated counts
//   engine_route_lookup.cpp          the routed look-up
//   engine_schedule_lookup.cpp       the schedule look-up, readability, day steps
//   engine_items_lookup.cpp          the items look-up
//   engine_search_lookup.cpp         the search look-up and its candidates
//   engine_links_notes_lookup.cpp    the links and notes look-ups
//   engine_overview_lookup.cpp       the overview look-up
//
// Like the engine, it runs on the engine's queue only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ask/ask_types.hpp"
#include "core/ask/entry_name.hpp"
#include "core/engine/engine_types.hpp"
#include "core/store/bookmark.hpp"
#include "core/store/inbox_note.hpp"
#include "model/item_store_error.hpp"
#include "model/pav_item.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "support/date.hpp"

namespace pavisk {

class AppStore;
class ItemStore;

class EntryLookups {
 public:
  // The engine's collaborators; each must outlive the look-ups.
  EntryLookups(AppStore& store, ItemStore& items, const EngineOptions& options, Clock& clock,
               const Calendar& calendar);
  EntryLookups(const EntryLookups&) = delete;
  EntryLookups& operator=(const EntryLookups&) = delete;

  // ---- The catalog's state, for the question being answered ----

  // The catalog of the current answer: its entries, numbered from 1.
  const std::vector<Found>& askFound() const { return askFound_; }
  // The sources consulted for the current answer, in order.
  const std::vector<AskLookup>& askLookups() const { return askLookups_; }
  // Why a look-up of the current answer could not read the calendars.
  const std::optional<ItemStoreError>& refusal() const { return askRefusal_; }
  // Starts the catalog anew for a question: no entries, no sources, no refusal.
  void clear();
  // Puts `entries` in place of the catalog's entries and empties the index
  // of catalog(), which the next catalog() builds from them: the entries
  // may be others, or the same in another order.
  void setFound(std::vector<Found> entries) {
    askFound_ = std::move(entries);
    askFoundIndex_.clear();
  }
  void clearIndex() { askFoundIndex_.clear(); }
  void addLookup(AskLookup lookup) { askLookups_.push_back(std::move(lookup)); }
  void clearLookups() { askLookups_.clear(); }

  // ---- Catalog, entry search and look-ups ----

  // Runs the look-up the route names and returns its text; a failure comes
  // back as "Error: " and its description. Never throws.
  std::string lookup(const AskRoute& route);

  // A catalog entry for an item (reads its stored tags), a link or a note.
  Found found(const PavItem& item, Date now);
  static Found found(const Bookmark& bookmark);
  static Found found(const InboxNote& note);
  // The entry's 1-based catalog number; appends it when the catalog has no
  // entry with the same reference and day.
  int catalog(Found entry);
  // "Mon Jan 5", with " (yesterday)", " (today)" or " (tomorrow)" when it fits.
  std::string dayText(Date date, Date now) const;
  // The model's one-line text of catalog entry `number`.
  std::string modelLine(int number, Date now) const;
  // The header and one model line per entry (optionally under day labels),
  // within a budget of 1700 characters; `empty` when there are no numbers.
  std::string modelView(const std::string& header, const std::vector<int>& numbers, bool byDay,
                        const std::string& empty) const;
  // The items by completion, start or due (undated last), oldest first or
  // newest first; stable.
  static std::vector<PavItem> sortedByDay(std::vector<PavItem> items, bool newestFirst);
  // The same order over items held elsewhere, by pointer (none null).
  static void sortByDay(std::vector<const PavItem*>& items, bool newestFirst);
  // The day an item is ordered by: when it was completed, else its start
  // (an event) or due; absent when it has none.
  static std::optional<Date> sortingDay(const PavItem& item);

  // The search texts of an item (given the whole item-tag table) and of a link.
  static std::vector<std::optional<std::string>> searchFields(
      const PavItem& item, const std::map<std::string, std::vector<std::string>>& tags);
  static std::vector<std::optional<std::string>> searchFields(const Bookmark& bookmark);

  // Catalogues the items, links and notes that best match the words of
  // `text` and returns their numbers (items, then links, then notes). Throws
  // the database's error before cataloguing anything.
  std::vector<int> searchNumbers(const std::string& text, const std::vector<PavItem>& items,
                                 Date now);
  // The same over items held elsewhere, by pointer (none null).
  std::vector<int> searchNumbers(const std::string& text, const std::vector<const PavItem*>& items,
                                 Date now);
  // The numbers a reply states ("3", "three"), in order; clock times and
  // numbers above 99 are left out.
  static std::vector<int> statedCounts(std::string_view text);
  // "3 reminders overdue." or "5 things: 2 events, 3 reminders.".
  static std::string countHeadline(const std::vector<Found>& entries);

  // The look-ups below answer for the language model and the routed
  // questions: each catalogues the entries it lists, records one source in
  // the current answer and returns the text the model reads. None throws: a
  // failure comes back as "Error: " and the error's description.

  // What is on, due or done in a day or short range named in words ("today",
  // "next week", "next month", "fri", "oct 12"); the overdue words hand over
  // to toolItems.
  std::string toolSchedule(const std::string& range);
  // Reminders, todos and tasks by kind ("todos", "tasks", "reminders", else
  // all three), status ("open", "overdue", "completed"/"done", "all"), tag
  // and, for completed ones, how far back ("today", "yesterday", "week").
  std::string toolItems(const std::string& kind, const std::string& status,
                        const std::optional<std::string>& tag,
                        const std::optional<std::string>& within);
  // A word or name across items, events, links and notes.
  std::string toolSearch(const std::string& query);
  // The reminders, todos, tasks and events a when-question names: those
  // the search reads whose titles `name` lists (EntryName::text;
  // EntryName::answeredBy), each title by its coming occurrence, or its
  // latest past one first where the name asks in the past tense
  // (namedNumbers), listed under the search's header for `query`.
  std::string toolNamedSearch(const std::string& query, const std::string& name);
  // What the search look-up reads besides the links and notes: the open and
  // recently completed reminders, todos and tasks and the events around
  // `today`, held together with the list of them. Throws the store's error.
  struct SearchCandidates {
    std::shared_ptr<const std::vector<PavItem>> open;
    std::vector<PavItem> completed;
    std::shared_ptr<const std::vector<PavItem>> events;
    std::vector<const PavItem*> items;
  };
  SearchCandidates searchCandidates(Date today);
  // For the router: how the first of the reminders, todos, tasks and events
  // the search look-up reads that a name a when-question gives lists answers
  // to it (EntryName::answeredBy), which it can ask the time of. They are
  // read at each name asked about (the router asks about one); a read that
  // fails names nothing.
  std::function<std::optional<NameMatch>(const EntryName& name)> savedEntryFinder(Date now);
  // The items among `items` whose titles `name` lists (EntryName::answeredBy),
  // the best first and in their order where they answer alike, with the
  // rank of each one's title and where that title stands among the
  // `titleCount` listed (a repeating event's occurrences share theirs), and
  // how the first answers; absent when none does.
  struct NamedItems {
    NameMatch match;
    std::vector<const PavItem*> items;
    std::vector<std::size_t> ranks;
    std::vector<std::size_t> titles;
    std::size_t titleCount = 0;
  };
  static std::optional<NamedItems> namedItems(const EntryName& name,
                                              const std::vector<const PavItem*>& items);
  // Saved links, narrowed by the words of `query` and by a tag; falls back
  // on the search look-up when the words match no link and no tag is given.
  std::string toolLinks(const std::optional<std::string>& query,
                        const std::optional<std::string>& tag);
  // Saved notes, narrowed by the words of `query`, with the same fallback.
  std::string toolNotes(const std::optional<std::string>& query);
  // One status text over everything kept, then the overdue entries.
  std::string toolOverview();

  // The body's text, or "Error: " and the description of what it threw.
  static std::string lookupText(const std::function<std::string()>& body);
  // "⚠️ " and the access error, as the lists answer it.
  static EngineReply refusalReply(const ItemStoreError& refusal);

 private:
  // Throws the calendars' access error when the reminders (`reminders`) or
  // the events (`events`) a look-up reads cannot be read now, and keeps it
  // in askRefusal_ for the question being answered: the empty reading would
  // pass for nothing saved.
  void requireReadable(bool reminders, bool events);
  // `days` calendar days after `day` in the engine's calendar (a plain
  // 24-hour step where the calendar cannot count them).
  Date daysFrom(Date day, std::int64_t days) const;
  // The search look-up without the guard, of the entries that answer to a
  // when-question's name when one is given: throws what the reads throw.
  std::string searchBody(const std::string& query,
                         const std::optional<std::string>& name = std::nullopt);
  // The catalogue numbers of the entries among `items` whose titles `name`
  // lists, each title once however often it repeats: its occurrence in
  // progress or next to come (of a title with none, its latest), the best
  // titles first and by that day where they answer alike, at most as many
  // titles as a search lists items. Asked in the past tense (`past`), each
  // title's latest occurrence before `now`, then its next from `now` on.
  std::vector<int> namedNumbers(const EntryName& name, const std::vector<const PavItem*>& items,
                                Date now, bool past);
  // A tag as the look-ups compare it: without "#", trimmed of spaces and
  // tabs, lower-cased; empty when no tag is in force.
  static std::string bareTag(const std::optional<std::string>& tag);

  AppStore& store_;
  ItemStore& items_;
  const EngineOptions& options_;
  Clock& clock_;
  const Calendar& calendar_;

  std::vector<Found> askFound_;  // the catalog of the current answer
  // The catalog's entries by reference and day, for catalog(); emptied
  // wherever the catalog is replaced.
  std::unordered_map<std::string, int> askFoundIndex_;
  // Every item's index tags, read at once for a look-up that lists many
  // items; found() takes an item's tags from here while a scope holds them.
  std::optional<std::map<std::string, std::vector<std::string>>> foundTags_;
  class FoundTagsScope {
   public:
    FoundTagsScope(EntryLookups& lookups, std::size_t items);
    ~FoundTagsScope() { lookups_.foundTags_.reset(); }
    FoundTagsScope(const FoundTagsScope&) = delete;
    FoundTagsScope& operator=(const FoundTagsScope&) = delete;

   private:
    EntryLookups& lookups_;
  };
  std::vector<AskLookup> askLookups_;  // the sources of the current answer
  // Why a look-up of the current answer could not read the calendars.
  std::optional<ItemStoreError> askRefusal_;
};

}  // namespace pavisk
