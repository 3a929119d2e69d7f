/*
 * Keeps one slot per row with its id, its position for the maker and its map once made. A new list
 * is matched against the slots from both ends; the kept slots are pointed at their new positions,
 * then rows are removed, inserted and reported as changed, in that order. Reading a row goes
 * through one function that fills the slot on first use, and a filled slot is what marks a row for
 * comparison at the next update.
 */
#include "ui/row_list_model.hpp"

#include <utility>

namespace pavisk::ui {

void RowListModel::setRows(QVariantList rows) {
  QStringList ids;
  ids.reserve(rows.size());
  for (const QVariant& row : rows)
    ids.append(row.toMap().value("id").toString());
  // The maker holds its own copy of the list, so it stays usable after this call returns.
  setRows(ids, [rows](qsizetype at) { return rows[at]; });
  // Given whole, they count as made.
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].made.isValid())
      slots_[i].made = rows[static_cast<qsizetype>(i)];
  }
}

void RowListModel::setRows(const QStringList& ids, RowMaker make) {
  const auto before = static_cast<qsizetype>(slots_.size());
  const qsizetype after = ids.size();
  // The unchanged start and end, by identity.
  qsizetype head = 0;
  while (head < before && head < after && slots_[head].id == ids[head])
    ++head;
  qsizetype tail = 0;
  // Stops short of the rows the head took, so none is counted twice: from [a] to [a, a] the head
  // is 1 and the tail 0.
  while (tail < before - head && tail < after - head &&
         slots_[before - 1 - tail].id == ids[after - 1 - tail])
    ++tail;
  // Replaced before any signal goes out, since a view may ask for rows while handling one.
  make_ = std::move(make);
  if (head == 0 && tail == 0 && (before > 0 || after > 0)) {
    beginResetModel();
    slots_.assign(static_cast<size_t>(after), Slot{});
    for (qsizetype i = 0; i < after; ++i)
      slots_[i] = Slot{ids[i], i, {}};
    endResetModel();
    return;
  }
  // The rows kept at the start and the end now point into the new list; those
  // already made are made again and, where they differ, told as changed.
  std::vector<std::pair<qsizetype, QVariant>> changed;  // new position, new map
  const auto keep = [&](qsizetype oldAt, qsizetype newAt) {
    Slot& slot = slots_[oldAt];
    // Set for unmade rows too, as their map will later be made from this position.
    slot.from = newAt;
    if (!slot.made.isValid())
      return;
    QVariant now = make_(newAt);
    if (now != slot.made)
      changed.emplace_back(newAt, std::move(now));
  };
  for (qsizetype i = 0; i < head; ++i)
    keep(i, i);
  for (qsizetype i = 0; i < tail; ++i)
    keep(before - 1 - i, after - 1 - i);
  // Between them: the old rows out, the new ones in.
  if (before - head - tail > 0) {
    // Both bounds are inclusive. From [a, b, c, d] to [a, x, d], head and tail are 1, so rows 1 to
    // 2 go and then row 1 comes in.
    beginRemoveRows(QModelIndex(), static_cast<int>(head), static_cast<int>(before - tail - 1));
    slots_.erase(slots_.begin() + head, slots_.begin() + (before - tail));
    endRemoveRows();
  }
  if (after - head - tail > 0) {
    beginInsertRows(QModelIndex(), static_cast<int>(head), static_cast<int>(after - tail - 1));
    std::vector<Slot> added;
    added.reserve(static_cast<size_t>(after - head - tail));
    for (qsizetype i = head; i < after - tail; ++i)
      added.push_back(Slot{ids[i], i, {}});
    slots_.insert(slots_.begin() + head, std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
    endInsertRows();
  }
  // Waits until the slots stand at their new positions, which the collected ones refer to.
  for (auto& [at, now] : changed) {
    slots_[at].made = std::move(now);
    const QModelIndex index = this->index(static_cast<int>(at));
    emit dataChanged(index, index, {kRowRole});
  }
}

const QVariant& RowListModel::made(qsizetype row) const {
  Slot& slot = slots_[row];
  // An invalid result from the maker is not remembered, so the row is made again when next asked
  // for.
  if (!slot.made.isValid())
    slot.made = make_(slot.from);
  return slot.made;
}

QVariantList RowListModel::rows() const {
  QVariantList out;
  out.reserve(static_cast<qsizetype>(slots_.size()));
  for (qsizetype i = 0; i < static_cast<qsizetype>(slots_.size()); ++i)
    out.append(made(i));
  return out;
}

int RowListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(slots_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (role != kRowRole || !index.isValid() || index.row() >= static_cast<int>(slots_.size()))
    return {};
  return made(index.row());
}

QHash<int, QByteArray> RowListModel::roleNames() const {
  return {{kRowRole, "row"}};
}

}  // namespace pavisk::ui
