#pragma once

// The rows of the popover's entry list as a list model, so that the list
// makes delegates only for the rows in view and keeps them while the rows
// stay the same. Each row is the map the controller makes (role "row"); rows
// are told apart by their "id". A new list changes the model as little as it
// can: rows that kept their place and their data are not touched, a row whose
// data changed is updated in place, rows added or taken away between an
// unchanged start and an unchanged end are inserted or removed there, and a
// list with nothing in common with the last resets the model.

#include <QAbstractListModel>
#include <QVariantList>

namespace pavisk::ui {

class RowListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kRowRole = Qt::UserRole + 1;

  explicit RowListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  void setRows(QVariantList rows);
  const QVariantList& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  QVariantList rows_;
};

}  // namespace pavisk::ui
