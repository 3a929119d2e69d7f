#include "core/sync/change_tracker.hpp"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "support/name_table.hpp"

namespace pavisk {

namespace {

constexpr const char* kBaselineKey = "index_baseline";

}  // namespace

std::string_view rawValue(ItemChange::Kind kind) {
  static constexpr auto kKinds =
      nameTable<ItemChange::Kind>({{ItemChange::Kind::added, "added"},
                                   {ItemChange::Kind::changed, "changed"},
                                   {ItemChange::Kind::completed, "completed"},
                                   {ItemChange::Kind::deleted, "deleted"}});
  return kKinds.name(kind);
}

ChangeTracker::ChangeTracker(AppStore& store, ItemStore& items, const Clock& clock,
                             AccessCheck hasFullAccess, Calendar calendar, int eventDays)
    : store_(store),
      items_(items),
      clock_(clock),
      hasFullAccess_(std::move(hasFullAccess)),
      calendar_(std::move(calendar)),
      eventDays_(eventDays) {}

bool ChangeTracker::differs(const IndexRow& row, const PavItem& item) {
  if (row.title != item.title)
    return true;
  if (row.completed != item.completed)
    return true;
  if (item.recurring == true)
    return false;
  if (row.lastModified && item.lastModified &&
      !AppStoreIndex::sameStoredDate(row.lastModified, item.lastModified)) {
    return true;
  }
  if (!AppStoreIndex::sameStoredDate(row.due, item.due))
    return true;
  if (!AppStoreIndex::sameStoredDate(row.start, item.start))
    return true;
  return false;
}

// MARK: The kept index

void ChangeTracker::loadIndex() {
  kept_ = KeptIndex{};
  // Counted before the reading: a write after it is read again next time.
  const std::uint64_t revision = store_.indexRevision();
  const std::int64_t dataVersion = store_.database().changeStamp().dataVersion;
  std::vector<IndexRow> rows = store_.indexRows(std::vector<IndexRow::State>(
      kAllIndexRowStates.begin(), kAllIndexRowStates.end()));
  kept_.rows.reserve(rows.size());
  kept_.byID.reserve(rows.size());
  for (IndexRow& row : rows)
    keepRow(std::move(row));
  kept_.revision = revision;
  kept_.dataVersion = dataVersion;
  kept_.loaded = true;
}

std::optional<std::vector<std::string>> ChangeTracker::refreshIndex() {
  if (!kept_.loaded || store_.database().changeStamp().dataVersion != kept_.dataVersion) {
    // The first run, or another connection wrote to the database.
    loadIndex();
    return std::nullopt;
  }
  AppStoreIndex::IndexWrites writes = store_.indexWritesSince(kept_.revision);
  if (!writes.itemIDs) {
    loadIndex();
    return std::nullopt;
  }
  std::vector<std::string>& ids = *writes.itemIDs;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<IndexRow> rows = store_.indexRowsWithIDs(ids);
  std::unordered_map<std::string, IndexRow*> found;
  found.reserve(rows.size());
  for (IndexRow& row : rows)
    found.emplace(row.itemID, &row);
  for (const std::string& id : ids) {
    if (const auto row = found.find(id); row != found.end())
      keepRow(std::move(*row->second));
    else
      forgetRow(id);
  }
  kept_.revision = writes.revision;
  return std::move(ids);
}

void ChangeTracker::keepRow(IndexRow row) {
  if (const auto found = kept_.byID.find(row.itemID); found != kept_.byID.end()) {
    kept_.rows[found->second] = std::move(row);
    return;
  }
  kept_.byID.emplace(row.itemID, kept_.rows.size());
  kept_.rows.emplace_back(std::move(row));
}

void ChangeTracker::forgetRow(const std::string& id) {
  if (const auto found = kept_.byID.find(id); found != kept_.byID.end()) {
    kept_.rows[found->second].reset();
    kept_.byID.erase(found);
  }
}

const IndexRow* ChangeTracker::keptRow(const std::string& id) const {
  const auto found = kept_.byID.find(id);
  return found == kept_.byID.end() ? nullptr : &*kept_.rows[found->second];
}

// MARK: Sync

std::vector<ItemChange> ChangeTracker::sync() {
  // Without access the store answers with nothing, which would read as every
  // item deleted (and, once access is back, every item changed).
  if (!hasFullAccess_ || !hasFullAccess_()) {
    lastRun_.reset();  // what changed meanwhile is not told: compare all
    return {};
  }

  const Date now = clock_.now();
  const Date today = calendar_.startOfDay(now);
  // Read before the items: equal counts mean equal readings.
  const std::uint64_t changeCount = items_.changeCount();
  if (lastRun_ && lastRun_->changeCount == changeCount && lastRun_->today == today &&
      kept_.loaded && store_.database().changeStamp().dataVersion == kept_.dataVersion) {
    const auto writes = store_.indexWritesSince(lastRun_->revision);
    // The same items against the index the last run left: nothing to report
    // and nothing to write.
    if (writes.itemIDs && writes.itemIDs->empty())
      return {};
  }
  const std::optional<LastRun> last = std::move(lastRun_);
  lastRun_.reset();

  const Date end =
      calendar_.addingDays(today, eventDays_).value_or(today.adding(eventDays_ * 86400.0));
  if (last && last->mark && last->today == today) {
    if (auto changes = syncChanged(*last, now, today, end, changeCount))
      return std::move(*changes);
  }
  return syncAll(now, today, end, changeCount);
}

void ChangeTracker::sortForReport(std::vector<const PavItem*>& ordered) {
  // Earliest date first, undated last; equal dates in identifier order.
  std::sort(ordered.begin(), ordered.end(), [](const PavItem* a, const PavItem* b) {
    const auto wa = a->when();
    const auto wb = b->when();
    if (wa.has_value() != wb.has_value())
      return wa.has_value();
    if (wa && *wa != *wb)
      return *wa < *wb;
    return a->id < b->id;
  });
}

void ChangeTracker::finishRun(std::uint64_t changeCount, Date today,
                              std::optional<ItemStore::ChangeMark> mark) {
  // The rows this run wrote, read back now, so that the next run can tell
  // whether anything happened since.
  try {
    refreshIndex();
    lastRun_ = LastRun{changeCount, today, kept_.revision, mark};
  } catch (const std::exception&) {
    // Read again at the next run.
  }
}

std::vector<ItemChange> ChangeTracker::syncAll(Date now, Date today, Date end,
                                               std::uint64_t changeCount) {
  ++fullComparisons_;
  // Read before the items, like the count: changes after it are told next time.
  const std::optional<ItemStore::ChangeMark> mark = items_.changeMark();
  // Shared with the store's other readers; held until the run is over.
  const ItemStore::SharedItems reminders = items_.sharedOpenReminders();
  const ItemStore::SharedItems events = items_.sharedEvents(today, end);
  // Access lost while reading gives the same empty answers: ignore this run.
  if (!hasFullAccess_())
    return {};

  // Current items by identifier, pointing into the readings; the first of
  // two with one identifier stays.
  CurrentItems current;
  current.reserve(reminders->size() + events->size());
  std::vector<const PavItem*> ordered;
  ordered.reserve(reminders->size() + events->size());
  const auto add = [&](const PavItem& item) {
    if (current.emplace(item.id, &item).second)
      ordered.push_back(&item);
  };
  for (const PavItem& item : *reminders)
    add(item);
  for (const PavItem* item : ItemStore::eventsInRange(*events, today, end))
    add(*item);
  sortForReport(ordered);

  const bool firstRun = !store_.setting(kBaselineKey).has_value();
  refreshIndex();
  std::vector<ItemChange> changes = compare(ordered, current, nullptr, firstRun, now);
  finishRun(changeCount, today, mark);
  return changes;
}

std::optional<std::vector<ItemChange>> ChangeTracker::syncChanged(const LastRun& last, Date now,
                                                                  Date today, Date end,
                                                                  std::uint64_t changeCount) {
  if (!store_.setting(kBaselineKey).has_value())
    return std::nullopt;
  auto changed = items_.changesSince(*last.mark, today, end);
  if (!changed || !hasFullAccess_())
    return std::nullopt;
  // Rows others wrote since: their items are compared too.
  const auto written = refreshIndex();
  if (!written)
    return std::nullopt;
  std::vector<std::string> ids = std::move(changed->ids);
  for (const std::string& id : *written) {
    if (std::binary_search(ids.begin(), ids.end(), id))
      continue;
    // An item the store did not change may be among the current ones, which
    // only a full reading tells; one the store does not hold is not.
    if (items_.item(id))
      return std::nullopt;
    ids.insert(std::lower_bound(ids.begin(), ids.end(), id), id);
  }

  CurrentItems current;
  std::vector<const PavItem*> ordered;
  for (const auto* reading : {&changed->openReminders, &changed->events}) {
    for (const PavItem& item : *reading) {
      if (!std::binary_search(ids.begin(), ids.end(), item.id))
        return std::nullopt;  // not what the store promised
      if (current.emplace(item.id, &item).second)
        ordered.push_back(&item);
    }
  }
  sortForReport(ordered);
  // An item new to the index that carries the history of another identifier
  // is matched against every current item: compare them all.
  for (const PavItem* item : ordered) {
    if (keptRow(item->id) || !item->externalID)
      continue;
    const auto byExternal = store_.indexRowByExternalID(*item->externalID);
    if (byExternal && byExternal->itemID != item->id)
      return std::nullopt;
  }

  std::vector<ItemChange> changes = compare(ordered, current, &ids, false, now);
  finishRun(changeCount, today, changed->reached);
  return changes;
}

std::vector<ItemChange> ChangeTracker::compare(const std::vector<const PavItem*>& ordered,
                                               const CurrentItems& current,
                                               const std::vector<std::string>* onlyIDs,
                                               bool firstRun, Date now) {
  std::vector<ItemChange> changes;
  // Every current item's row is brought up to date in one transaction, after
  // the comparison; rows that hold what the item says already are left alone.
  std::vector<const PavItem*> rowsToWrite;

  // Phase one: every current item.
  for (const PavItem* itemPointer : ordered) {
    const PavItem& item = *itemPointer;
    const IndexRow* row = keptRow(item.id);
    if (!row && item.externalID) {
      const auto byExternal = store_.indexRowByExternalID(*item.externalID);
      if (byExternal && byExternal->itemID != item.id && !current.contains(byExternal->itemID)) {
        // The store gave the item a new identifier: carry its history over.
        store_.renameItemID(byExternal->itemID, item.id);
        forgetRow(byExternal->itemID);
        if (auto moved = store_.indexRow(item.id)) {
          keepRow(std::move(*moved));
          row = keptRow(item.id);
        }
      }
    }
    if (!row || !AppStore::holds(*row, item, IndexRow::State::open))
      rowsToWrite.push_back(&item);
    if (firstRun)
      continue;
    if (!row) {
      changes.push_back({ItemChange::Kind::added, item.id, item.title, item, false});
      continue;
    }
    if (row->isFromApp() && !row->lastModified && row->state == IndexRow::State::open) {
      continue;  // the row the engine wrote when it created the item
    }
    if (differs(*row, item) || row->state != IndexRow::State::open) {
      changes.push_back({ItemChange::Kind::changed, item.id, item.title, item, row->isFromApp()});
    }
  }

  store_.upsertIndexRows(rowsToWrite, IndexRow::State::open,
                         firstRun ? Date::distantPast() : now);

  // Phase two: open rows whose item is no longer among the current ones, as
  // the index stood before phase one (which wrote only rows of current
  // items). The kept rows change only when the index is read again below.
  // Given identifiers, only their rows, still in the kept order: every other
  // open row's item was current at the last run and has not changed since.
  std::vector<std::size_t> positions;
  if (onlyIDs) {
    for (const std::string& id : *onlyIDs) {
      if (const auto found = kept_.byID.find(id); found != kept_.byID.end())
        positions.push_back(found->second);
    }
    std::sort(positions.begin(), positions.end());
  }
  const std::size_t count = onlyIDs ? positions.size() : kept_.rows.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<IndexRow>& kept = kept_.rows[onlyIDs ? positions[i] : i];
    if (!kept)
      continue;
    const IndexRow& row = *kept;
    if (row.state != IndexRow::State::open || current.contains(row.itemID))
      continue;
    const auto found = items_.item(row.itemID);
    if (!found) {
      const bool appEntry = row.isFromApp() && !row.lastModified &&
                            (row.kind == ItemKind::bookmark || row.kind == ItemKind::note);
      if (appEntry)
        continue;
      store_.setIndexState(row.itemID, IndexRow::State::deleted);
      if (!firstRun) {
        changes.push_back(
            {ItemChange::Kind::deleted, row.itemID, row.title, std::nullopt, row.isFromApp()});
      }
    } else if (found->isEvent() || !found->completed) {
      store_.setIndexState(row.itemID, IndexRow::State::outside);
    } else {
      store_.upsertIndex(*found, IndexRow::State::completed, now);
      if (!firstRun) {
        changes.push_back(
            {ItemChange::Kind::completed, found->id, found->title, *found, row.isFromApp()});
      }
    }
  }

  if (firstRun)
    store_.setDateSetting(kBaselineKey, now);
  return changes;
}

}  // namespace pavisk
