/*
 * Checks that the row list model reports an update to its views with few, precise signals, and
 * that it builds a row's data only on demand. Signal spies attached between two calls of setRows
 * record what a view would hear, and the model is then read back to prove that the contents match
 * the new list. The model is filled either with finished rows or with ids and a function that
 * makes the row at a position.
 */
#include "ui/row_list_model.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "qt_test_app.hpp"

namespace pavisk::ui {
namespace {

// The id tells which row it is. Two maps with one id and different titles are therefore the same
// row with changed data.
QVariantMap modelRow(const char* id, const char* title = "") {
  return QVariantMap{{"id", id}, {"title", title}};
}

QVariantList modelRows(std::initializer_list<QVariantMap> maps) {
  QVariantList list;
  for (const QVariantMap& map : maps)
    list.append(map);
  return list;
}

// What a list view hears of one update.
struct RowListModelHeard {
  explicit RowListModelHeard(RowListModel& model)
      : reset(&model, &QAbstractItemModel::modelReset),
        removed(&model, &QAbstractItemModel::rowsRemoved),
        inserted(&model, &QAbstractItemModel::rowsInserted),
        changed(&model, &QAbstractItemModel::dataChanged) {}
  // "removed 1-2", "inserted 1-1", "changed 3"; "reset".
  std::vector<std::string> said() const {
    // The texts are grouped by kind, not by time: resets, removals, insertions, then changes. An
    // expectation says nothing about the order in which different kinds were emitted.
    std::vector<std::string> out;
    for (int i = 0; i < reset.count(); ++i)
      out.push_back("reset");
    // Argument 0 is the parent index, 1 and 2 are the first and last row, both included: two rows
    // added after row 0 read "inserted 1-2".
    const auto range = [](const char* what, const QList<QVariant>& args) {
      return std::string(what) + " " + std::to_string(args[1].toInt()) + "-" +
             std::to_string(args[2].toInt());
    };
    for (const auto& args : removed)
      out.push_back(range("removed", args));
    for (const auto& args : inserted)
      out.push_back(range("inserted", args));
    // Takes the top-left index alone, so a change spanning several rows would show as its first
    // row.
    for (const auto& args : changed)
      out.push_back("changed " + std::to_string(args[0].toModelIndex().row()));
    return out;
  }
  QSignalSpy reset, removed, inserted, changed;
};

// Reads through index and data, the way a view does, rather than through rows().
std::vector<std::string> modelIds(const RowListModel& model) {
  std::vector<std::string> out;
  for (int i = 0; i < model.rowCount(); ++i)
    out.push_back(
        model.data(model.index(i), RowListModel::kRowRole).toMap()["id"].toString().toStdString());
  return out;
}

TEST(RowListModel, ChangesTheListAsLittleAsItCan) {
  qt_test::testApplication();
  struct Case {
    const char* name;
    QVariantList before, after;
    std::vector<std::string> said;
  };
  // In the case of the replaced row, b leaves position 1, x enters there, and a, which kept its
  // id, is reported as changed at 0. Where the two lists share no id, or the new one is empty, a
  // single reset is expected.
  const Case cases[] = {
      {"the same rows",
       modelRows({modelRow("a"), modelRow("b")}),
       modelRows({modelRow("a"), modelRow("b")}),
       {}},
      {"a row's data",
       modelRows({modelRow("a"), modelRow("b"), modelRow("c")}),
       modelRows({modelRow("a"), modelRow("b", "ticked"), modelRow("c")}),
       {"changed 1"}},
      {"a row taken out",
       modelRows({modelRow("a"), modelRow("b"), modelRow("c")}),
       modelRows({modelRow("a"), modelRow("c")}),
       {"removed 1-1"}},
      {"rows added at the end",
       modelRows({modelRow("a")}),
       modelRows({modelRow("a"), modelRow("b"), modelRow("c")}),
       {"inserted 1-2"}},
      {"one replaced, its neighbour changed",
       modelRows({modelRow("a"), modelRow("b"), modelRow("c")}),
       modelRows({modelRow("a", "new"), modelRow("x"), modelRow("c")}),
       {"removed 1-1", "inserted 1-1", "changed 0"}},
      {"another tab",
       modelRows({modelRow("a"), modelRow("b")}),
       modelRows({modelRow("x"), modelRow("y"), modelRow("z")}),
       {"reset"}},
      {"emptied", modelRows({modelRow("a"), modelRow("b")}), QVariantList(), {"reset"}},
  };
  for (const Case& c : cases) {
    RowListModel model;
    model.setRows(c.before);
    // Attached after the first filling, so that its signals are not counted.
    RowListModelHeard heard(model);
    model.setRows(c.after);
    EXPECT_EQ(heard.said(), c.said) << c.name;
    EXPECT_EQ(model.rows(), c.after) << c.name;
    std::vector<std::string> expected;
    for (const QVariant& r : c.after)
      expected.push_back(r.toMap()["id"].toString().toStdString());
    EXPECT_EQ(modelIds(model), expected) << c.name;
  }
}

TEST(RowListModel, OffersEachRowUnderTheRoleRow) {
  qt_test::testApplication();
  RowListModel model;
  model.setRows(modelRows({modelRow("a", "first")}));
  EXPECT_EQ(model.roleNames().value(RowListModel::kRowRole), "row");
  EXPECT_EQ(model.data(model.index(0), RowListModel::kRowRole).toMap()["title"], "first");
  EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
  // Position 1 lies past the single row and gives an invalid value.
  EXPECT_FALSE(model.data(model.index(1), RowListModel::kRowRole).isValid());
}

// A row is made when it is first asked for, once; a later list compares
// only the rows made, since no view can have shown the others.
TEST(RowListModel, MakesARowOnlyWhenItIsAskedFor) {
  qt_test::testApplication();
  QStringList ids;
  for (int i = 0; i < 1000; ++i)
    ids.append(QString("r%1").arg(i));
  // Holds the positions in the order they were made, so it shows repeats as well as order.
  std::vector<int> made;
  QStringList ticked;  // the ids whose rows show a tick
  const auto maker = [&](const QStringList& list) {
    // The list is copied into the function, while the record and the ticks are shared by
    // reference. Both are declared before the model and so outlive it.
    return [&made, &ticked, list](qsizetype at) {
      made.push_back(static_cast<int>(at));
      return QVariant(QVariantMap{{"id", list[at]}, {"done", ticked.contains(list[at])}});
    };
  };
  const auto done = [](const RowListModel& model, int row) {
    return model.data(model.index(row), RowListModel::kRowRole).toMap()["done"].toBool();
  };
  RowListModel model;
  model.setRows(ids, maker(ids));
  EXPECT_EQ(model.rowCount(), 1000);
  EXPECT_TRUE(made.empty());

  EXPECT_EQ(model.data(model.index(3), RowListModel::kRowRole).toMap()["id"], "r3");
  EXPECT_EQ(model.data(model.index(3), RowListModel::kRowRole).toMap()["id"], "r3");
  EXPECT_EQ(made, std::vector<int>{3});

  // Rows r3 (made) and r5 (never asked for) are ticked; the first row goes.
  made.clear();
  ticked = {"r3", "r5"};
  // Dropping r0 moves the others up by one: r3 is now at 2 and r5 at 4.
  const QStringList after = ids.mid(1);
  RowListModelHeard heard(model);
  model.setRows(after, maker(after));
  // r5 changed too, but it was never made, so no signal is sent for it.
  EXPECT_EQ(heard.said(), (std::vector<std::string>{"removed 0-0", "changed 2"}));
  EXPECT_EQ(made, std::vector<int>{2});
  EXPECT_TRUE(done(model, 2));
  EXPECT_TRUE(done(model, 4));
  EXPECT_FALSE(done(model, 3));
  // Row 2 was already made for the comparison and is not made again. Rows 4 and 3 follow in the
  // order they were asked for.
  EXPECT_EQ(made, (std::vector<int>{2, 4, 3}));
  EXPECT_EQ(model.rows().size(), 999);
  // Asking for the whole list makes the rest, and the last position, 998, holds r999.
  EXPECT_EQ(model.rows()[998].toMap()["id"], "r999");
}

}  // namespace
}  // namespace pavisk::ui
