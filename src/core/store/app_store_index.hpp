#pragma once

// The index of the user's items in the app database: "item_index" (one row
// per item the program has met), "item_tags", and the alert bookkeeping
// ("sent_alerts", "alert_snoozes", "fired_alarms").

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/alarm_path.hpp"
#include "model/index_row.hpp"
#include "model/item_kind.hpp"
#include "model/pav_item.hpp"
#include "core/store/database.hpp"
#include "support/clock.hpp"
#include "support/date.hpp"

namespace pavisk {

class AppStoreIndex {
 public:
  // `db` and `clock` must outlive the tables; `clock` gives the first-seen
  // date of an item the program made.
  AppStoreIndex(Database& db, const Clock& clock) : db_(&db), clock_(&clock) {}

  // MARK: Item index

  // Inserts or updates the item's row with the given state. A row's
  // first-seen date, once set, stays; its origin and source guid stay.
  void upsertIndex(const PavItem& item, IndexRow::State state, Date firstSeen);
  // The same for several items in one transaction; a row that already holds
  // exactly what would be written is left as it is (no write at all when
  // none changed).
  void upsertIndexRows(const std::vector<const PavItem*>& items, IndexRow::State state,
                       Date firstSeen);
  // Whether the row already holds what upsertIndex would write for the item
  // in that state (its first-seen date set), so that writing can be skipped.
  static bool holds(const IndexRow& row, const PavItem& item, IndexRow::State state);
  // Whether two dates are the same as the index stores them: to the
  // millisecond, absent equal only to absent.
  static bool sameStoredDate(const std::optional<Date>& a, const std::optional<Date>& b);
  // Marks a row's state; a missing row is no failure.
  void setIndexState(const std::string& id, IndexRow::State state);
  // The rows in any of the states, in no promised order.
  std::vector<IndexRow> indexRows(const std::vector<IndexRow::State>& states);
  std::optional<IndexRow> indexRow(const std::string& id);
  // The rows of those identifiers that exist, in one reading, in no
  // promised order.
  std::vector<IndexRow> indexRowsWithIDs(const std::vector<std::string>& ids);
  // Of the rows with the external identifier, the one first seen last.
  std::optional<IndexRow> indexRowByExternalID(const std::string& externalID);
  // Moves everything known about an item from `from` to `to`, in one
  // transaction: its index row (replacing a row already under `to` when
  // `from` is indexed), tags, sent messages, sent alerts, snoozes and list
  // numbers.
  void renameItemID(const std::string& from, const std::string& to);
  // Items first met outside the program after `since` that still exist,
  // oldest first.
  std::vector<IndexRow> externalItems(Date since);
  // Marks an item as created by the program from the message `sourceGUID`.
  void recordAppItem(const std::string& id, const std::optional<std::string>& externalID,
                     ItemKind kind, const std::string& title,
                     const std::optional<std::string>& sourceGUID);
  std::optional<std::string> itemIDForSourceGUID(const std::string& sourceGUID);
  std::int64_t indexCount();

  // Every write to the item index, whoever makes it, is counted, and the
  // identifiers of the rows it touched are kept (the latest few thousand),
  // so that a reader keeping the index in memory reads again only the rows
  // that changed. A write is counted inside its transaction, before it
  // commits: rows read after the count is asked for hold every write it
  // counts (a write that then failed merely has its rows read again).
  struct IndexWrites {
    std::uint64_t revision = 0;  // the count of writes up to now
    // The rows written since the revision asked about, possibly repeated;
    // absent when more were written than are kept (read the whole index).
    std::optional<std::vector<std::string>> itemIDs;
  };
  IndexWrites indexWritesSince(std::uint64_t revision) const;
  // The count of writes up to now.
  std::uint64_t indexRevision() const;

  // MARK: Item tags

  // Replaces the item's tags (exact duplicates dropped).
  void setTags(const std::vector<std::string>& tags, const std::string& itemID);
  // In byte order of the texts.
  std::vector<std::string> tags(const std::string& itemID);
  // Every tagged item with its tags in byte order.
  std::map<std::string, std::vector<std::string>> allItemTags();
  // The items holding the lower-cased tag (compared exactly).
  std::set<std::string> itemIDsWithTag(const std::string& tag);

  // MARK: Alert bookkeeping

  bool alertSent(const std::string& itemID, Date fireAt);
  // Records a sent alert (the first record of a fire time stays) and forgets
  // records sent more than 30 days before `sentAt`.
  void recordAlert(const std::string& itemID, Date fireAt, Date sentAt, bool late);
  void addAlertSnooze(const std::string& itemID, Date at);
  // Forgets snoozes more than 48 hours before `after` and returns those
  // strictly later than it, in no promised order.
  std::vector<std::pair<std::string, Date>> alertSnoozes(Date after);

  // MARK: Alarms of the items
  //
  // An alarm (an item and an instant) goes out once, by one way: the first
  // claim takes it, and a later claim of either way finds it taken.

  // Which way took the alarm; absent when none has.
  std::optional<AlarmPath> alarmPath(const std::string& itemID, Date fireAt);
  // Takes the alarm for `path` unless it is taken; true when this call took
  // it. Forgets claims made more than 30 days before `at`.
  bool claimAlarm(const std::string& itemID, Date fireAt, AlarmPath path, Date at, bool late);
  // Gives a taken alarm to another way (the desktop could not show it).
  void setAlarmPath(const std::string& itemID, Date fireAt, AlarmPath path);
  // The alarms handed to the chat after `after` and not yet recorded as
  // sent alerts, by instant.
  std::vector<std::pair<std::string, Date>> chatAlarms(Date after);

 private:
  // The journal of index writes (see indexWritesSince).
  struct WriteJournal {
    static constexpr std::size_t kept = 4096;
    mutable std::mutex mutex;
    std::uint64_t revision = 0;
    std::deque<std::string> itemIDs;  // the last `kept` writes' rows
  };
  void noteIndexWrite(const std::string& itemID);

  Database* db_;
  const Clock* clock_;
  std::unique_ptr<WriteJournal> journal_ = std::make_unique<WriteJournal>();
};

}  // namespace pavisk
