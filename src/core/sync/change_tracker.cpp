#include "core/sync/change_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "support/name_table.hpp"

namespace pavisk {

namespace {

constexpr const char* kBaselineKey = "index_baseline";

// Equal to the millisecond, absent equal only to absent.
bool sameInstant(const std::optional<Date>& a, const std::optional<Date>& b) {
  if (!a || !b)
    return a.has_value() == b.has_value();
  return std::llround(a->secondsSince1970() * 1000.0) ==
         std::llround(b->secondsSince1970() * 1000.0);
}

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
  if (row.lastModified && item.lastModified && !sameInstant(row.lastModified, item.lastModified)) {
    return true;
  }
  if (!sameInstant(row.due, item.due))
    return true;
  if (!sameInstant(row.start, item.start))
    return true;
  return false;
}

std::vector<ItemChange> ChangeTracker::sync() {
  // Without access the store answers with nothing, which would read as every
  // item deleted (and, once access is back, every item changed).
  if (!hasFullAccess_ || !hasFullAccess_())
    return {};

  const Date now = clock_.now();
  const Date today = calendar_.startOfDay(now);

  auto reminders = items_.incompleteReminders(std::nullopt);
  const Date end =
      calendar_.addingDays(today, eventDays_).value_or(today.adding(eventDays_ * 86400.0));
  auto events = items_.events(today, end);
  // Access lost while reading gives the same empty answers: ignore this run.
  if (!hasFullAccess_())
    return {};

  // Current items by identifier; the first of two with one identifier stays.
  std::map<std::string, PavItem> current;
  for (auto& item : reminders)
    current.emplace(item.id, std::move(item));
  for (auto& item : events)
    current.emplace(item.id, std::move(item));

  const bool firstRun = !store_.setting(kBaselineKey).has_value();

  // Earliest date first, undated last; equal dates in identifier order.
  std::vector<const PavItem*> ordered;
  ordered.reserve(current.size());
  for (const auto& [id, item] : current)
    ordered.push_back(&item);
  std::stable_sort(ordered.begin(), ordered.end(), [](const PavItem* a, const PavItem* b) {
    const auto wa = a->when();
    const auto wb = b->when();
    if (!wa || !wb)
      return wa.has_value() && !wb.has_value();
    return *wa < *wb;
  });

  std::vector<ItemChange> changes;

  // The index as it stands, read at once: one look-up per item would be a
  // read of the database each, thousands on a full calendar.
  // The rows keep the order the database gave them in; `indexed` finds them
  // by identifier, and a row whose item was renamed leaves it.
  std::vector<IndexRow> indexRows =
      store_.indexRows({IndexRow::State::open, IndexRow::State::completed,
                        IndexRow::State::deleted, IndexRow::State::outside});
  std::unordered_map<std::string, std::size_t> indexed;
  indexed.reserve(indexRows.size());
  for (std::size_t i = 0; i < indexRows.size(); ++i)
    indexed.emplace(indexRows[i].itemID, i);
  // Every current item's row is brought up to date in one transaction, after
  // the comparison; rows that hold what the item says already are left alone.
  std::vector<const PavItem*> rowsToWrite;
  rowsToWrite.reserve(ordered.size());

  // Phase one: every current item.
  for (const PavItem* itemPointer : ordered) {
    const PavItem& item = *itemPointer;
    std::optional<IndexRow> row;
    if (const auto found = indexed.find(item.id); found != indexed.end())
      row = indexRows[found->second];
    if (!row && item.externalID) {
      const auto byExternal = store_.indexRowByExternalID(*item.externalID);
      if (byExternal && byExternal->itemID != item.id && !current.contains(byExternal->itemID)) {
        // The store gave the item a new identifier: carry its history over.
        store_.renameItemID(byExternal->itemID, item.id);
        row = store_.indexRow(item.id);
        indexed.erase(byExternal->itemID);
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

  // Phase two: open rows whose item is no longer among the current ones,
  // taken from the index as read above: phase one wrote only rows of current
  // items, so a second reading of the whole index would find the same rows.
  for (const IndexRow& row : indexRows) {
    if (row.state != IndexRow::State::open || current.contains(row.itemID) ||
        !indexed.contains(row.itemID))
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
