#include "ui/row_list_model.hpp"

#include <algorithm>

namespace pavisk::ui {

namespace {

QString rowListModelIdOf(const QVariant& row) {
  return row.toMap().value("id").toString();
}

}  // namespace

void RowListModel::setRows(QVariantList rows) {
  const qsizetype before = rows_.size();
  const qsizetype after = rows.size();
  // The unchanged start and end, by identity.
  qsizetype head = 0;
  while (head < before && head < after &&
         rowListModelIdOf(rows_[head]) == rowListModelIdOf(rows[head]))
    ++head;
  qsizetype tail = 0;
  while (tail < before - head && tail < after - head &&
         rowListModelIdOf(rows_[before - 1 - tail]) == rowListModelIdOf(rows[after - 1 - tail]))
    ++tail;
  if (head == 0 && tail == 0 && (before > 0 || after > 0)) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  // The rows kept at the start and the end, in their new form.
  std::vector<qsizetype> changed;
  for (qsizetype i = 0; i < head; ++i) {
    if (rows_[i] != rows[i])
      changed.push_back(i);
  }
  for (qsizetype i = 0; i < tail; ++i) {
    if (rows_[before - 1 - i] != rows[after - 1 - i])
      changed.push_back(after - 1 - i);
  }
  // Between them: the old rows out, the new ones in.
  if (before - head - tail > 0) {
    beginRemoveRows(QModelIndex(), static_cast<int>(head), static_cast<int>(before - tail - 1));
    rows_.erase(rows_.begin() + head, rows_.begin() + (before - tail));
    endRemoveRows();
  }
  if (after - head - tail > 0) {
    beginInsertRows(QModelIndex(), static_cast<int>(head), static_cast<int>(after - tail - 1));
    rows_.insert(head, after - head - tail, QVariant());
    for (qsizetype i = head; i < after - tail; ++i)
      rows_[i] = rows[i];
    endInsertRows();
  }
  for (const qsizetype i : changed) {
    rows_[i] = rows[i];
    const QModelIndex at = index(static_cast<int>(i));
    emit dataChanged(at, at, {kRowRole});
  }
}

int RowListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (role != kRowRole || !index.isValid() || index.row() >= rows_.size())
    return {};
  return rows_[index.row()];
}

QHash<int, QByteArray> RowListModel::roleNames() const {
  return {{kRowRole, "row"}};
}

}  // namespace pavisk::ui
