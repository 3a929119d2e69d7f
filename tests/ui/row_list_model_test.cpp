#include "ui/row_list_model.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <string>
#include <vector>

#include "qt_test_app.hpp"

namespace pavisk::ui {
namespace {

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
    std::vector<std::string> out;
    for (int i = 0; i < reset.count(); ++i)
      out.push_back("reset");
    const auto range = [](const char* what, const QList<QVariant>& args) {
      return std::string(what) + " " + std::to_string(args[1].toInt()) + "-" +
             std::to_string(args[2].toInt());
    };
    for (const auto& args : removed)
      out.push_back(range("removed", args));
    for (const auto& args : inserted)
      out.push_back(range("inserted", args));
    for (const auto& args : changed)
      out.push_back("changed " + std::to_string(args[0].toModelIndex().row()));
    return out;
  }
  QSignalSpy reset, removed, inserted, changed;
};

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
  EXPECT_FALSE(model.data(model.index(1), RowListModel::kRowRole).isValid());
}

}  // namespace
}  // namespace pavisk::ui
