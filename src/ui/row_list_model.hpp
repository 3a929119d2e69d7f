#pragma once

// The rows of the popover's entry list as a list model, so that the list
// makes delegates only for the rows in view and keeps them while the rows
// stay the same. Each row is a map (role "row"); rows are told apart by their
// id. The model is given the ids of the rows and a way to make the map of a
// row, which it makes only when the row is first asked for: a list of a
// thousand rows costs the maps of the rows in view, not of all of them.
//
// A new list changes the model as little as it can: rows that kept their
// place and their data are not touched, a row whose data changed is updated
// in place (only rows already made can have been shown, so only those are
// compared), rows added or taken away between an unchanged start and an
// unchanged end are inserted or removed there, and a list with nothing in
// common with the last resets the model.

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

namespace pavisk::ui {

class RowListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kRowRole = Qt::UserRole + 1;
  // Makes the map of the row at this position of the list last given.
  using RowMaker = std::function<QVariant(qsizetype)>;

  explicit RowListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  // The rows by their ids; `make` is kept and called as rows are asked for.
  void setRows(const QStringList& ids, RowMaker make);
  // The rows as ready maps, each with its "id" (all of them count as made).
  void setRows(QVariantList rows);
  // Every row, made where it was not yet.
  QVariantList rows() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  struct Slot {
    QString id;
    qsizetype from = 0;  // the row's position in the list `make_` makes from
    QVariant made;       // invalid until asked for
  };
  const QVariant& made(qsizetype row) const;

  mutable std::vector<Slot> slots_;
  RowMaker make_;
};

}  // namespace pavisk::ui
