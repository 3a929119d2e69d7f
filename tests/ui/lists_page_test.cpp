#include "ui/presenters/lists_page.hpp"

#include <gtest/gtest.h>

namespace pavisk::ui {
namespace {

Source list(std::string id, std::string title, bool byDefault = true) {
  // The first flag marks a reminder list; calendar below passes false, and splitSources sorts by
  // it.
  return Source{std::move(id), std::move(title), true, byDefault, std::nullopt};
}
Source calendar(std::string id, std::string title) {
  return Source{std::move(id), std::move(title), false, true, std::nullopt};
}

TEST(ListsPage, GroupsKeepTheModelOrderAndCountWatched) {
  SourceConfig config;
  // Two of the five reminder lists are hidden, hence "3 of 5" below.
  config.hiddenIDs = std::set<std::string>{"r4", "r5"};
  std::vector<Source> sources = {list("r1", "Errands"), list("r2", "Home"), calendar("c1", "Work"),
                                 list("r3", "Garden"),  list("r4", "Old"),  list("r5", "Older")};
  auto groups = splitSources(sources);
  ASSERT_EQ(groups.reminderLists.size(), 5u);
  // The calendar stands between r2 and r3 in the input. Taking it out must not disturb the order,
  // so index 2 is r3.
  EXPECT_EQ(groups.reminderLists[2].id, "r3");
  ASSERT_EQ(groups.calendars.size(), 1u);
  EXPECT_EQ(sourceGroupTitle("Reminder lists", groups.reminderLists, config),
            "Reminder lists \u00B7 3 of 5");
  EXPECT_EQ(sourceGroupTitle("Calendars", groups.calendars, config), "Calendars \u00B7 1 of 1");
  EXPECT_TRUE(splitSources({list("r1", "Errands")}).calendars.empty());
}

TEST(ListsPage, TheTodoListCountsAsWatchedEvenWhenSwitchedOff) {
  SourceConfig config;
  config.hiddenIDs = std::set<std::string>{"r1"};
  EXPECT_TRUE(isWatched(config, list("r1", "TODOS")));
  EXPECT_FALSE(isWatched(config, list("r1", "Errands")));
}

TEST(ListsPage, ColourDots) {
  EXPECT_EQ(colorFromHex("#ff8800"), 0xff8800u);
  EXPECT_EQ(colorFromHex("#FF8800"), 0xff8800u);
  // Accepted are "#" and exactly six hex digits, in either case. "#+f8800" has the right length,
  // but a sign is no digit, even though many number parsers would take it.
  for (std::optional<std::string> bad :
       {std::optional<std::string>{}, std::optional<std::string>{"#fff"},
        std::optional<std::string>{"#ff88zz"}, std::optional<std::string>{"ff8800"},
        std::optional<std::string>{"#ff88001"}, std::optional<std::string>{"#+f8800"}})
    EXPECT_EQ(colorFromHex(bad), std::nullopt) << bad.value_or("(none)");
}

TEST(ListsPage, ListNamesAreTrimmedCheckedAndAppliedOnCommit) {
  SourceConfig config;  // "Todos" and "Tasks"
  struct Row {
    ListField field;
    std::string typed;
    std::optional<std::string> saved;  // the stored name after the commit
    bool refused;
  };
  const Row rows[] = {
      {ListField::todo, "  Shopping \t", "Shopping", false},
      {ListField::task, "Projects", "Projects", false},
      {ListField::todo, "", std::nullopt, true},
      {ListField::todo, " \t \n", std::nullopt, true},
      {ListField::todo, "Tasks", std::nullopt, true},
      {ListField::task, " todos ", std::nullopt, true},
      {ListField::todo, " Todos ", std::nullopt, false},  // unchanged: nothing to save
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("'" + row.typed + "'");
    ListNameCommit commit = commitListName(config, row.field, row.typed);
    EXPECT_EQ(commit.refusal.has_value(), row.refused);
    if (!row.saved) {
      EXPECT_EQ(commit.config, std::nullopt);
      // The checks below read the new config, which these rows don't have.
      continue;
    }
    ASSERT_TRUE(commit.config);
    const std::string& name =
        row.field == ListField::todo ? commit.config->todoList : commit.config->taskList;
    EXPECT_EQ(name, *row.saved);
    // Saving one name must leave the other as it was.
    const std::string& other =
        row.field == ListField::todo ? commit.config->taskList : commit.config->todoList;
    EXPECT_EQ(other, row.field == ListField::todo ? "Tasks" : "Todos");
  }
}

TEST(ListsPage, TypedNamesWaitForACommitAndGoWithTheSwitch) {
  SourceConfig config;  // "Todos" and "Tasks"
  ListNameDrafts drafts;
  EXPECT_EQ(drafts.shown(config, ListField::todo), "Todos");
  EXPECT_FALSE(drafts.commitAll(config).config);

  // Typing shows at once and saves nothing.
  drafts.edit(ListField::todo, "Err");
  // Replaces the earlier draft. The trailing space is shown as typed, because trimming waits for
  // the commit.
  drafts.edit(ListField::todo, "Errands ");
  EXPECT_TRUE(drafts.pending(ListField::todo));
  EXPECT_FALSE(drafts.pending(ListField::task));
  EXPECT_EQ(drafts.shown(config, ListField::todo), "Errands ");
  EXPECT_EQ(drafts.shown(config, ListField::task), "Tasks");

  // Return commits what the field holds (the same rules as before).
  ListNameCommit commit = drafts.commit(config, ListField::todo, "Errands ");
  ASSERT_TRUE(commit.config);
  EXPECT_EQ(commit.config->todoList, "Errands");
  EXPECT_FALSE(drafts.pending(ListField::todo));

  struct Row {
    const char* name;
    std::optional<std::string> todo, task;  // typed, not committed
    std::string savedTodo, savedTask;       // absent config: ""
    bool refused;
  };
  const Row rows[] = {
      {"one name", "Errands", std::nullopt, "Errands", "Tasks", false},
      {"both names", " Errands", "Projects ", "Errands", "Projects", false},
      {"swapped names", "Tasks", "Todos", "", "", true},
      {"a name the other list still has", "Tasks", "Projects", "Todos", "Projects", true},
      {"an empty name keeps the stored one", "", "Projects", "Todos", "Projects", true},
      {"nothing changed", "Todos", std::nullopt, "", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ListNameDrafts typed;
    if (row.todo)
      typed.edit(ListField::todo, *row.todo);
    if (row.task)
      typed.edit(ListField::task, *row.task);
    const ListNameCommit all = typed.commitAll(config);
    EXPECT_EQ(all.refusal.has_value(), row.refused);
    // An empty savedTodo stands for no config at all, so there are no names to compare.
    if (row.savedTodo.empty()) {
      EXPECT_FALSE(all.config);
    } else {
      ASSERT_TRUE(all.config);
      EXPECT_EQ(all.config->todoList, row.savedTodo);
      EXPECT_EQ(all.config->taskList, row.savedTask);
    }
    // Both drafts are gone after commitAll, also the refused ones, so the fields show the stored
    // names again.
    EXPECT_FALSE(typed.pending(ListField::todo));
    EXPECT_FALSE(typed.pending(ListField::task));
  }
}

}  // namespace
}  // namespace pavisk::ui
