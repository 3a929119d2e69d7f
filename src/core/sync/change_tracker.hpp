#pragma once

// Finds out what happened to the user's reminders and events since the last
// look, wherever the change was made, by comparing the item store with the
// item index of the app database; brings the index up to date and reports
// each item that was added, changed, completed or deleted.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/index_row.hpp"
#include "model/pav_item.hpp"
#include "core/store/app_store.hpp"
#include "support/calendar.hpp"
#include "support/clock.hpp"
#include "core/sync/item_store.hpp"

namespace pavisk {

struct ItemChange {
  enum class Kind { added, changed, completed, deleted };

  Kind kind = Kind::changed;
  std::string itemID;
  // The current title, or for a deleted item the last one the index saw.
  std::string title;
  // The item as the store holds it now; absent for a deleted item.
  std::optional<PavItem> item;
  // The program itself made the item's index row; never for an added item.
  bool fromApp = false;

  // An item added outside the program: what the alert service announces.
  bool isExternalAdd() const { return kind == Kind::added && !fromApp; }

  bool operator==(const ItemChange&) const = default;
};

// "added", "changed", "completed", "deleted".
std::string_view rawValue(ItemChange::Kind kind);

class ChangeTracker {
 public:
  // Whether the program has full access to both reminders and calendars.
  // Without it the store reads as empty, which must not be taken for every
  // item having been deleted.
  using AccessCheck = std::function<bool()>;

  // `calendar` is the user's calendar (the day boundary of the event window);
  // `eventDays` the number of days of events compared, from the start of
  // today. The store, item store and clock must outlive the tracker.
  ChangeTracker(AppStore& store, ItemStore& items, const Clock& clock, AccessCheck hasFullAccess,
                Calendar calendar = Calendar::current(), int eventDays = 30);

  // Compares, updates the index and returns the changes: those of the current
  // items in order of their date, then those of items that left. The first
  // run only seeds the index (with the most distant past as first-seen date)
  // and reports nothing. Without full access it changes and reports nothing.
  // Failures of the item store or the database end the run and are thrown;
  // index writes made before stay.
  //
  // The index is read once and kept in memory between runs; each run reads
  // again only the rows written since (by the tracker or anyone else, as the
  // app database counts its index writes), so the database stays the record
  // and a write that failed leaves nothing behind in memory. A run that
  // finds the item store, the day and the index as the last successful run
  // left them reports nothing and reads nothing more.
  //
  // When the item store can tell which items changed since the last
  // successful run (on the same day, with access all along), only those
  // items and the ones whose index rows others wrote since are compared: the
  // changes and the writes are those a comparison of every item would give,
  // in the same order. Anything else compares every item.
  std::vector<ItemChange> sync();

  // How many runs compared every current item.
  std::uint64_t fullComparisons() const { return fullComparisons_; }

  // Whether the item differs from its last-seen copy in what the tracker
  // reports as a change: title, completion, and unless it repeats, its
  // last-modified date (when both have one), due date and start. Dates are
  // compared to the millisecond, the precision the index keeps.
  static bool differs(const IndexRow& row, const PavItem& item);

  int eventDays() const { return eventDays_; }

 private:
  // The item index as last read: the rows in the order the database first
  // gave them (rows new since then after them), by identifier.
  struct KeptIndex {
    bool loaded = false;
    std::uint64_t revision = 0;       // the app database's index writes, as read
    std::int64_t dataVersion = 0;     // other connections' commits, as read
    std::vector<std::optional<IndexRow>> rows;  // absent: a row that went away
    std::unordered_map<std::string, std::size_t> byID;
  };
  // What the last successful run saw, to tell a run that has nothing to do.
  struct LastRun {
    std::uint64_t changeCount = 0;
    Date today;
    std::uint64_t revision = 0;
    // Where the item store's changes are to be asked from next.
    std::optional<ItemStore::ChangeMark> mark;
  };
  using CurrentItems = std::unordered_map<std::string_view, const PavItem*>;

  // Compares every current item; the run's changes.
  std::vector<ItemChange> syncAll(Date now, Date today, Date end, std::uint64_t changeCount);
  // Compares only the items changed since the last run; absent (having
  // written nothing) when that cannot give what syncAll would.
  std::optional<std::vector<ItemChange>> syncChanged(const LastRun& last, Date now, Date today,
                                                     Date end, std::uint64_t changeCount);
  // The comparison and the index writes, over the current items in report
  // order; phase two looks at the kept rows of `onlyIDs` (sorted) when
  // given, else at every kept row.
  std::vector<ItemChange> compare(const std::vector<const PavItem*>& ordered,
                                  const CurrentItems& current,
                                  const std::vector<std::string>* onlyIDs, bool firstRun, Date now);
  // Orders the current items as the changes are reported.
  static void sortForReport(std::vector<const PavItem*>& ordered);
  // Remembers the run as the last successful one.
  void finishRun(std::uint64_t changeCount, Date today, std::optional<ItemStore::ChangeMark> mark);

  // Brings the kept index up to date with the database; the identifiers of
  // the rows read again (sorted), absent when the whole index was.
  std::optional<std::vector<std::string>> refreshIndex();
  void loadIndex();
  void keepRow(IndexRow row);
  void forgetRow(const std::string& id);
  const IndexRow* keptRow(const std::string& id) const;

  AppStore& store_;
  ItemStore& items_;
  const Clock& clock_;
  AccessCheck hasFullAccess_;
  Calendar calendar_;
  int eventDays_;
  KeptIndex kept_;
  std::optional<LastRun> lastRun_;
  std::uint64_t fullComparisons_ = 0;
};

}  // namespace pavisk
