// The store over calendar folders other programs laid out: a folder of
// collections (one account, the folder itself) or the store's own folder of
// accounts, told apart by what the folder holds; new collections made in the
// layout the folder has; the default calendar and list that the calendar and
// todo programs' configurations name; items removed whole put back as they
// were; and the files real-world exports write that the store once left out.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/calendar/client_configs.hpp"
#include "platform/calendar/vdir_calendar_store.hpp"
#include "support/calendar_backends.hpp"
#include "support/core_log.hpp"
#include "support/dates.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

namespace fs = std::filesystem;
using testing::calendarWith;
using testing::readText;
using testing::TempFolder;
using testing::unixTime;
using testing::writeText;

// An event and a todo as other programs write them.
std::string treeEvent(const std::string& uid, const std::string& title) {
  return calendarWith("BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:" +
                      title +
                      "\r\nDTSTART:20250310T140000Z\r\nDTEND:20250310T150000Z\r\nEND:VEVENT\r\n");
}
std::string treeTodo(const std::string& uid, const std::string& title) {
  return calendarWith("BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:" +
                      title + "\r\nEND:VTODO\r\n");
}

// The names in a folder and below it, relative and sorted.
std::vector<std::string> treeListing(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> identifiersOf(const std::vector<CalendarInfo>& calendars) {
  std::vector<std::string> ids;
  for (const CalendarInfo& c : calendars) {
    ids.push_back(c.identifier);
  }
  return ids;
}

class VdirTreeLayoutTest : public ::testing::Test {
 protected:
  // A folder of collections as khal, todoman and vdirsyncer make one: two
  // calendars, two lists, and an empty collection.
  void makeOneLevelTree() {
    for (const char* col : {"home", "work", "chores", "errands", "spare"}) {
      fs::create_directories(root / col);
    }
    writeText(root / "home" / "a.ics", treeEvent("a", "Dentist"));
    writeText(root / "work" / "b.ics", treeEvent("b", "Standup"));
    writeText(root / "work" / "displayname", "Work stuff\n");
    writeText(root / "chores" / "c.ics", treeTodo("c", "Sweep"));
    writeText(root / "errands" / "d.ics", treeTodo("d", "Post office"));
    writeText(root / "errands" / "displayname", "Errands\n");
  }

  VdirCalendarStoreOptions options() {
    VdirCalendarStoreOptions o = testing::folderStoreOptions(root, [] {
      return unixTime(1741608000);
    });
    o.createRoot = false;
    o.emptyRootHoldsCollections = true;
    o.khalConfig = configs.path() / "khal" / "config";
    o.todomanConfig = configs.path() / "todoman" / "config.py";
    o.removedItemsFolder = data.path() / "removed";
    return o;
  }
  std::unique_ptr<VdirCalendarStore> open() { return std::make_unique<VdirCalendarStore>(options()); }

  void khalConfig(const std::string& text) {
    fs::create_directories(configs.path() / "khal");
    writeText(configs.path() / "khal" / "config", text);
  }
  void todomanConfig(const std::string& text) {
    fs::create_directories(configs.path() / "todoman");
    writeText(configs.path() / "todoman" / "config.py", text);
  }

  TempFolder home;
  TempFolder configs;
  TempFolder data;
  fs::path root = home.path() / "calendars";
};

TEST_F(VdirTreeLayoutTest, AFolderOfCollectionsIsOneAccountAndIsLeftAsItIs) {
  fs::create_directories(root);
  makeOneLevelTree();
  const std::vector<std::string> before = treeListing(root);
  auto store = open();

  EXPECT_EQ(store->sources(), (std::vector<CalendarSource>{{".", SourceType::local, "calendars"}}));
  EXPECT_EQ(identifiersOf(store->calendars(EntityType::event)),
            (std::vector<std::string>{"home", "spare", "work"}));
  EXPECT_EQ(identifiersOf(store->calendars(EntityType::reminder)),
            (std::vector<std::string>{"chores", "errands"}));
  EXPECT_EQ(store->calendar("work")->title, "Work stuff");
  const auto events = store->events(unixTime(1741564800), unixTime(1741651200), std::nullopt);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].calendarIdentifier, "home");
  EXPECT_EQ(store->incompleteReminders(std::nullopt, std::nullopt).size(), 2u);
  // Reading made nothing: no account, no default calendar, no settings.
  EXPECT_EQ(treeListing(root), before);
  EXPECT_EQ(store->location(), root.string());

  // Another program's new collection and item are seen at the next reading.
  fs::create_directories(root / "garden");
  writeText(root / "garden" / "e.ics", treeTodo("e", "Water the roses"));
  writeText(root / "home" / "f.ics", treeEvent("f", "Haircut"));
  EXPECT_EQ(identifiersOf(store->calendars(EntityType::reminder)),
            (std::vector<std::string>{"chores", "errands", "garden"}));
  EXPECT_EQ(store->events(unixTime(1741564800), unixTime(1741651200), std::nullopt).size(), 3u);
}

// A new list goes where the folder's others are: a collection folder of its
// own beside them, or one in the account, with the settings file a dot-file
// in a folder of collections.
TEST_F(VdirTreeLayoutTest, NewListsAreMadeInTheLayoutTheFolderHas) {
  struct LayoutCase {
    const char* name;
    std::string source;
    std::string folder;
    std::string settings;
    std::string noSettings;
  };
  const LayoutCase cases[] = {
      {"folder of collections", ".", "groceries", ".quenbo-calendars.json",
       "quenbo-calendars.json"},
      {"folder of accounts", "acct", "acct/groceries", "quenbo-calendars.json",
       ".quenbo-calendars.json"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    const fs::path collections = c.source == "." ? root : root / c.source;
    fs::create_directories(collections / "home");
    writeText(collections / "home" / "a.ics", treeEvent("a", "Dentist"));
    {
      auto store = open();
      ASSERT_EQ(store->sources().size(), 1u);
      EXPECT_EQ(store->sources()[0].identifier, c.source);
      CalendarInfo list;
      list.title = "Groceries";
      list.entityType = EntityType::reminder;
      list.sourceIdentifier = c.source;
      EXPECT_EQ(store->saveCalendar(list).identifier, c.folder);
      EXPECT_EQ(readText(root / c.folder / "displayname"), "Groceries\n");
      EXPECT_TRUE(fs::exists(root / c.settings));
      EXPECT_FALSE(fs::exists(root / c.noSettings));
      // The same title again gets a folder of its own.
      EXPECT_NE(store->saveCalendar(list).identifier, c.folder);
    }
    // Read again, the empty list is a list still.
    auto again = open();
    EXPECT_EQ(again->calendar(c.folder)->entityType, EntityType::reminder);
  }
}

TEST_F(VdirTreeLayoutTest, AnEmptyNamedFolderGetsACalendarOfItsOwnInAFolderOfCollections) {
  fs::create_directories(root);
  auto store = open();
  ASSERT_TRUE(store->defaultCalendarForNewEvents());
  EXPECT_EQ(store->defaultCalendarForNewEvents()->identifier, "calendar");
  EXPECT_EQ(treeListing(root),
            (std::vector<std::string>{".quenbo-calendars.json", "calendar", "calendar/displayname"}));
}

TEST_F(VdirTreeLayoutTest, AMissingNamedFolderIsRefusedAndNothingIsMade) {
  try {
    open();
    ADD_FAILURE() << "opened";
  } catch (const CalendarStoreError& error) {
    EXPECT_EQ(error.code(), CalendarStoreErrorCode::io);
    EXPECT_EQ(std::string(error.what()), "The calendar folder " + root.string() + " does not exist.");
  }
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::is_empty(data.path()));
}

// Where new events and reminders go: the settings' default, else the one
// the calendar or todo program's configuration names when it takes them,
// else the first that does in the folder's order.
TEST_F(VdirTreeLayoutTest, DefaultsComeFromTheSettingsThenTheProgramsThenTheFolder) {
  fs::create_directories(root);
  makeOneLevelTree();
  const std::string khalSections =
      "[calendars]\n[[home]]\npath = " + (root / "home").string() +
      "\ntype = calendar\n[[office]]\npath = " + (root / "work").string() +
      "\n[[found]]\npath = " + root.string() + "/*\ntype = discover\n";
  struct DefaultCase {
    const char* name;
    std::string khal;     // empty: no configuration file
    std::string todoman;  // empty: none
    std::string event;
    std::string reminder;
  };
  const DefaultCase cases[] = {
      {"no configuration: the first of each", "", "", "home", "chores"},
      {"a section's path", khalSections + "[default]\ndefault_calendar = office\n",
       "default_list = 'ERRANDS'  # any case\n", "work", "errands"},
      {"a discovered calendar's displayname",
       khalSections + "[default]\ndefault_calendar = \"Work stuff\"\n", "", "work", "chores"},
      {"an empty collection for the todo list", khalSections,
       "path = \"~/x/*\"\ndefault_list = \"spare\"\n", "home", "spare"},
      {"a list as the calendar, a calendar as the list",
       khalSections + "[default]\ndefault_calendar = chores\n", "default_list = \"home\"\n", "home",
       "chores"},
      {"names of nothing here", khalSections + "[default]\ndefault_calendar = elsewhere\n",
       "default_list = None\n", "home", "chores"},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(configs.path() / "khal");
    fs::remove_all(configs.path() / "todoman");
    if (!c.khal.empty()) {
      khalConfig(c.khal);
    }
    if (!c.todoman.empty()) {
      todomanConfig(c.todoman);
    }
    auto store = open();
    EXPECT_EQ(store->defaultCalendarForNewEvents()->identifier, c.event);
    EXPECT_EQ(store->defaultCalendarForNewReminders()->identifier, c.reminder);
    EXPECT_EQ(store->defaultCalendarForNewReminders()->entityType, EntityType::reminder);
  }

  // A configuration changed while the store runs is read again; a read-only
  // calendar is passed over; the settings' own default comes first.
  fs::remove_all(configs.path() / "khal");
  auto store = open();
  EXPECT_EQ(store->defaultCalendarForNewEvents()->identifier, "home");
  khalConfig(khalSections + "[default]\ndefault_calendar = office\n");
  EXPECT_EQ(store->defaultCalendarForNewEvents()->identifier, "work");
  store->setCalendarReadOnly("work", true);
  EXPECT_EQ(store->defaultCalendarForNewEvents()->identifier, "home");
  store->setCalendarReadOnly("work", false);
  store->setDefaultCalendar(EntityType::event, "spare");
  EXPECT_EQ(store->defaultCalendarForNewEvents()->identifier, "spare");
  EventRecord e;
  e.title = "Lunch";
  e.startDate = unixTime(1741780800);
  e.endDate = unixTime(1741784400);
  EXPECT_EQ(store->saveEvent(e, EventSpan::thisEvent).calendarIdentifier, "spare");
}

TEST_F(VdirTreeLayoutTest, AConfigurationThatCannotBeReadIsIgnoredWithOneLogLine) {
  fs::create_directories(root);
  makeOneLevelTree();
  khalConfig("[calendars]\n[[office]]\npath = " + (root / "work").string() +
             "\n[default]\ndefault_calendar = office\nthis line is no setting\n");
  todomanConfig("default_list = lists()[0]\n");
  ScopedLogCapture logs;
  auto store = open();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(store->defaultCalendarForNewEvents()->identifier, "home");
    EXPECT_EQ(store->defaultCalendarForNewReminders()->identifier, "chores");
  }
  int khalLines = 0;
  int todomanLines = 0;
  for (const std::string& line : logs.lines()) {
    khalLines += line.find("khal/config") != std::string::npos ? 1 : 0;
    todomanLines += line.find("todoman/config.py") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(khalLines, 1);
  EXPECT_EQ(todomanLines, 1);
  // Each line says why, without private logging: the reason is a line
  // number, and the file is the user's own configuration.
  for (const LogEntry& entry : logs.entries()) {
    if (entry.message.find("config") == std::string::npos) {
      continue;
    }
    EXPECT_EQ(entry.level, LogLevel::warning) << entry.text(true);
    EXPECT_FALSE(entry.hasPrivate) << entry.text(true);
    EXPECT_EQ(entry.text(false), entry.text(true));
  }
  const std::vector<std::string> lines = logs.lines();
  const auto said = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  };
  EXPECT_TRUE(said("khal/config failed: line 6 is not a setting it can read")) << lines.size();
  EXPECT_TRUE(said("todoman/config.py failed: default_list on line 1 is not a plain text"));
}

// Sets a folder's mode for the scope of a test and gives it back, so that
// the temporary folder can be removed.
class FolderModeForTest {
 public:
  FolderModeForTest(fs::path folder, fs::perms mode) : folder_(std::move(folder)) {
    fs::permissions(folder_, mode);
  }
  ~FolderModeForTest() {
    std::error_code ignored;
    fs::permissions(folder_, fs::perms(0755), ignored);
  }
  FolderModeForTest(const FolderModeForTest&) = delete;
  FolderModeForTest& operator=(const FolderModeForTest&) = delete;

 private:
  fs::path folder_;
};

// A calendar is writable only when its folder can be written now (0555 is
// read-only, also when the tests run as root, who could write it) and
// neither the settings nor khal's configuration ("readonly = True") mark it
// read-only. The defaults pass over the others: the settings' default,
// khal's default_calendar, todoman's default_list, the first in the folder.
TEST_F(VdirTreeLayoutTest, ReadOnlyCalendarsAreNeverChosenForNewItems) {
  fs::create_directories(root);
  makeOneLevelTree();
  const std::string sections =
      "[calendars]\n[[home]]\npath = " + (root / "home").string() + "\ntype = calendar\n";
  struct ReadOnlyCase {
    const char* name;
    std::string khal;     // empty: none
    std::string todoman;  // empty: none
    std::vector<std::string> unwritableFolders;
    std::string settingsEvent;  // the settings' default event calendar; empty: none
    std::string event;
    std::string reminder;
    std::vector<std::string> readOnly;  // the calendars that allow no changes
  };
  const ReadOnlyCase cases[] = {
      {"nothing read-only", "", "", {}, "", "home", "chores", {}},
      {"khal marks the first calendar read-only",
       sections + "readonly = True\n[[office]]\npath = " + (root / "work").string() + "\n",
       "",
       {},
       "",
       "spare",
       "chores",
       {"home"}},
      {"khal marks a list read-only through a discover path",
       "[calendars]\n[[found]]\npath = " + (root / "ch*").string() +
           "\ntype = discover\nreadonly = yes\n",
       "",
       {},
       "",
       "home",
       "errands",
       {"chores"}},
      {"khal's default calendar is read-only",
       sections + "readonly = True\n[default]\ndefault_calendar = home\n",
       "",
       {},
       "",
       "spare",
       "chores",
       {"home"}},
      {"khal's default calendar's folder is 0555",
       sections + "[default]\ndefault_calendar = home\n",
       "",
       {"home"},
       "",
       "spare",
       "chores",
       {"home"}},
      {"the settings' default's folder is 0555",
       "",
       "",
       {"work"},
       "work",
       "home",
       "chores",
       {"work"}},
      {"todoman's default list's folder is 0555",
       "",
       "default_list = \"errands\"\n",
       {"errands"},
       "",
       "home",
       "chores",
       {"errands"}},
      {"the first list's folder is 0555", "", "", {"chores"}, "", "home", "errands", {"chores"}},
      {"readonly = False is writable",
       sections + "readonly = False\n",
       "",
       {},
       "",
       "home",
       "chores",
       {}},
  };
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(configs.path() / "khal");
    fs::remove_all(configs.path() / "todoman");
    fs::remove(root / ".quenbo-calendars.json");
    if (!c.khal.empty()) {
      khalConfig(c.khal);
    }
    if (!c.todoman.empty()) {
      todomanConfig(c.todoman);
    }
    auto store = open();
    if (!c.settingsEvent.empty()) {
      store->setDefaultCalendar(EntityType::event, c.settingsEvent);
    }
    std::vector<std::unique_ptr<FolderModeForTest>> modes;
    for (const std::string& folder : c.unwritableFolders) {
      modes.push_back(std::make_unique<FolderModeForTest>(root / folder, fs::perms(0555)));
    }
    EXPECT_EQ(store->defaultCalendarForNewEvents()->identifier, c.event);
    EXPECT_EQ(store->defaultCalendarForNewReminders()->identifier, c.reminder);
    std::vector<std::string> readOnly;
    for (const EntityType type : {EntityType::event, EntityType::reminder}) {
      for (const CalendarInfo& calendar : store->calendars(type)) {
        if (!calendar.allowsContentModifications) {
          readOnly.push_back(calendar.identifier);
        }
      }
    }
    std::sort(readOnly.begin(), readOnly.end());
    EXPECT_EQ(readOnly, c.readOnly);
    // A new event and reminder with no calendar of their own go to the
    // defaults, and nothing is written into the read-only ones.
    std::vector<std::vector<std::string>> before;
    for (const std::string& id : c.readOnly) {
      before.push_back(treeListing(root / id));
    }
    EventRecord e;
    e.title = "Meeting";
    e.startDate = unixTime(1741780800);
    e.endDate = unixTime(1741784400);
    EXPECT_EQ(store->saveEvent(e, EventSpan::thisEvent).calendarIdentifier, c.event);
    ReminderRecord r;
    r.title = "Call mum";
    EXPECT_EQ(store->saveReminder(r).calendarIdentifier, c.reminder);
    for (std::size_t i = 0; i < c.readOnly.size(); ++i) {
      EXPECT_EQ(treeListing(root / c.readOnly[i]), before[i]) << c.readOnly[i];
    }
  }
}

// What a read-only calendar refuses, each refusal saying what could not be
// done: `where` is the folder and cause of a folder that cannot be written
// (" in /…/chores: Permission denied."), or the calendar a configuration
// marks read-only (": the calendar \"chores\" is read-only.").
void expectWritesRefused(VdirCalendarStore& store, const ReminderRecord& chore,
                         const ReminderRecord& errand,
                         const std::function<std::string(const std::string&)>& where) {
  struct RefusedCase {
    const char* name;
    std::function<void()> write;
    std::string said;
  };
  ReminderRecord renamed = chore;
  renamed.title = "Sweep the stairs";
  ReminderRecord moved = errand;
  moved.calendarIdentifier = "chores";
  ReminderRecord added;
  added.title = "Mop";
  added.calendarIdentifier = "chores";
  const RefusedCase cases[] = {
      {"a change", [&] { store.saveReminder(renamed); },
       "Could not change the item" + where("in")},
      {"a deletion", [&] { store.removeReminder(chore.identifier); },
       "Could not delete the item" + where("from")},
      {"a move into it", [&] { store.saveReminder(moved); },
       "Could not move the item" + where("to")},
      {"a new item", [&] { store.saveReminder(added); }, "Could not save the item" + where("in")},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.write();
      ADD_FAILURE() << "wrote into a read-only list";
    } catch (const CalendarStoreError& error) {
      EXPECT_EQ(error.code(), CalendarStoreErrorCode::readOnly);
      EXPECT_EQ(std::string(error.what()), c.said);
    }
  }
}

// The folder's mode is looked at each time: a calendar made read-only
// while the store runs is passed over at once, and taken again once it can
// be written; an item in it is not changed, removed or joined by another
// meanwhile, and each refusal says what could not be done.
TEST_F(VdirTreeLayoutTest, AFolderMadeReadOnlyWhileTheStoreRunsIsPassedOverAtOnce) {
  fs::create_directories(root);
  makeOneLevelTree();
  auto store = open();
  EXPECT_EQ(store->defaultCalendarForNewEvents()->identifier, "home");
  const ReminderRecord chore =
      store->incompleteReminders(std::nullopt, std::vector<std::string>{"chores"}).at(0);
  const ReminderRecord errand =
      store->incompleteReminders(std::nullopt, std::vector<std::string>{"errands"}).at(0);
  {
    FolderModeForTest readOnlyHome(root / "home", fs::perms(0555));
    FolderModeForTest readOnlyChores(root / "chores", fs::perms(0555));
    // The next event calendar in the folder's order: the empty one.
    EXPECT_EQ(store->defaultCalendarForNewEvents()->identifier, "spare");
    EXPECT_FALSE(store->calendar("home")->allowsContentModifications);
    // Its folder named, with what stands in the way, as a write there
    // would have failed (and does, for a user other than root).
    expectWritesRefused(*store, chore, errand, [&](const std::string& preposition) {
      return " " + preposition + " " + (root / "chores").string() + ": " +
             std::generic_category().message(EACCES) + ".";
    });
    EXPECT_EQ(treeListing(root / "chores"), std::vector<std::string>{"c.ics"});
    EXPECT_EQ(readText(root / "chores" / "c.ics"), treeTodo("c", "Sweep"));
    EXPECT_EQ(readText(root / "errands" / "d.ics"), treeTodo("d", "Post office"));
  }
  EXPECT_EQ(store->defaultCalendarForNewEvents()->identifier, "home");
  EXPECT_TRUE(store->calendar("home")->allowsContentModifications);
  // One khal's configuration marks read-only is named as such.
  khalConfig("[calendars]\n[[chores]]\npath = " + (root / "chores").string() +
             "\nreadonly = True\n");
  expectWritesRefused(*store, chore, errand, [](const std::string&) {
    return std::string(": the calendar \"chores\" is read-only.");
  });
  EXPECT_EQ(treeListing(root / "chores"), std::vector<std::string>{"c.ics"});
}

// A folder of collections with an item file beside them (an export left at
// its top) is a folder of collections all the same: the file is passed
// over, with one notice naming it however often the folder is read again
// or opened anew in the run,
// and left as it is; so too when its folders hold nothing yet. A folder
// whose only folder is hidden is one calendar.
TEST_F(VdirTreeLayoutTest, AnItemFileBesideTheCollectionsIsPassedOver) {
  fs::create_directories(root);
  makeOneLevelTree();
  const std::string exported = treeTodo("old", "Old errand");
  writeText(root / "old-export.ics", exported);
  ScopedLogCapture logs;
  {
    auto store = open();
    EXPECT_EQ(store->sources(),
              (std::vector<CalendarSource>{{".", SourceType::local, "calendars"}}));
    EXPECT_EQ(identifiersOf(store->calendars(EntityType::reminder)),
              (std::vector<std::string>{"chores", "errands"}));
    EXPECT_EQ(store->incompleteReminders(std::nullopt, std::nullopt).size(), 2u);
    // A new list, and the folder read again.
    CalendarInfo list;
    list.title = "Todos";
    list.sourceIdentifier = ".";
    list.entityType = EntityType::reminder;
    store->saveCalendar(list);
    EXPECT_EQ(store->incompleteReminders(std::nullopt, std::nullopt).size(), 2u);
  }
  // Opened anew in the same run (the folder went and came back): no second
  // notice.
  open();
  int notices = 0;
  for (const LogEntry& entry : logs.entries()) {
    if (entry.message.find("old-export.ics") != std::string::npos) {
      ++notices;
      EXPECT_EQ(entry.level, LogLevel::notice);
      EXPECT_EQ(entry.message, "The calendar file " + (root / "old-export.ics").string() +
                                   " is passed over: it lies beside the calendars, not in one");
    }
  }
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(readText(root / "old-export.ics"), exported);

  const fs::path empties = home.path() / "empties";
  fs::create_directories(empties / "home");
  fs::create_directories(empties / "work");
  writeText(empties / "old-export.ics", exported);
  VdirCalendarStoreOptions o = options();
  o.root = empties;
  {
    VdirCalendarStore store(o);
    EXPECT_EQ(identifiersOf(store.calendars(EntityType::reminder)).size() +
                  identifiersOf(store.calendars(EntityType::event)).size(),
              2u);
    EXPECT_TRUE(store.incompleteReminders(std::nullopt, std::nullopt).empty());
  }
  EXPECT_EQ(readText(empties / "old-export.ics"), exported);

  const fs::path lone = home.path() / "lone";
  fs::create_directories(lone / ".hidden");
  writeText(lone / "a.ics", treeEvent("a", "Dentist"));
  o.root = lone;
  EXPECT_THROW(VdirCalendarStore{o}, CalendarStoreError);
}

// One file or folder of a tree another program left: a folder when `path`
// ends in "/"; an item file holding one event (a todo in a folder named
// chores) whose UID is `uid`, or the file's stem when none is given; any
// other file a line of text (a displayname, notes).
struct TreeEntry {
  TreeEntry(std::string p, std::string u = {}) : path(std::move(p)), uid(std::move(u)) {}
  std::string path;
  std::string uid;
};

void layOut(const fs::path& base, const std::vector<TreeEntry>& entries) {
  for (const TreeEntry& entry : entries) {
    const fs::path path = base / entry.path;
    if (entry.path.ends_with('/')) {
      fs::create_directories(path);
      continue;
    }
    fs::create_directories(path.parent_path());
    if (path.extension() != ".ics") {
      writeText(path, "Work\n");
      continue;
    }
    const std::string uid = entry.uid.empty() ? path.stem().string() : entry.uid;
    writeText(path, path.parent_path().filename() == "chores" ? treeTodo(uid, "Sweep")
                                                              : treeEvent(uid, "Dentist"));
  }
}

// What a named folder is, by what it and its folders hold: one calendar
// (refused, naming the folder that holds it), a folder of calendars, or a
// folder of accounts of calendars. A folder whose folders hold calendars
// (or accounts) is a tree whatever lies beside them, also an item file;
// one whose folders hold nothing of a calendar is a folder of calendars
// that are all empty yet, unless its own item files show it is one
// calendar with a plain folder in it: several of them, or one named after
// the item it holds, as calendar programs name an item's file (a lone
// export is named by whoever made it). Each tree read opens with the
// calendars it holds, tells of each item file it passes over, and gets a
// new list, and the settings, where its layout puts them.
TEST_F(VdirTreeLayoutTest, AFolderIsReadAsWhatItAndItsFoldersHold) {
  struct LayoutCase {
    const char* name;
    std::vector<TreeEntry> entries;
    std::string named;  // the folder named, below the test's own
    bool refused = false;
    std::vector<std::string> calendars;   // events' and lists' identifiers, sorted
    std::vector<std::string> passedOver;  // relative to the folder named
    std::string newList;                  // where a new list "Todos" is made
    std::string settings;                 // the settings file made then
  };
  const LayoutCase cases[] = {
      {"one calendar",
       {{"cals/work/a.ics"}, {"cals/work/b.ics"}},
       "cals/work",
       true,
       {},
       {},
       "",
       ""},
      {"one calendar with a hidden folder",
       {{"cals/work/a.ics"}, {"cals/work/.git/"}},
       "cals/work",
       true,
       {},
       {},
       "",
       ""},
      {"one calendar with its items and an empty plain folder",
       {{"cals/work/a.ics"}, {"cals/work/b.ics"}, {"cals/work/archive/"}},
       "cals/work",
       true,
       {},
       {},
       "",
       ""},
      {"one calendar of one item named after it, with a folder of notes",
       {{"cals/work/a.ics"}, {"cals/work/archive/notes.txt"}},
       "cals/work",
       true,
       {},
       {},
       "",
       ""},
      {"one calendar with a displayname and a folder of old items",
       {{"cals/work/displayname"}, {"cals/work/a.ics"}, {"cals/work/archive/old.ics"}},
       "cals/work",
       true,
       {},
       {},
       "",
       ""},
      {"a folder of calendars",
       {{"cals/home/a.ics"}, {"cals/chores/c.ics"}},
       "cals",
       false,
       {"chores", "home"},
       {},
       "todos",
       ".quenbo-calendars.json"},
      {"a folder of empty calendars",
       {{"cals/home/"}, {"cals/work/"}},
       "cals",
       false,
       {"home", "work"},
       {},
       "todos",
       ".quenbo-calendars.json"},
      {"an export beside the calendars",
       {{"cals/home/a.ics"}, {"cals/chores/c.ics"}, {"cals/old-export.ics", "old"}},
       "cals",
       false,
       {"chores", "home"},
       {"old-export.ics"},
       "todos",
       ".quenbo-calendars.json"},
      {"an export beside empty calendars",
       {{"cals/home/"}, {"cals/work/"}, {"cals/old-export.ics", "old"}},
       "cals",
       false,
       {"home", "work"},
       {"old-export.ics"},
       "todos",
       ".quenbo-calendars.json"},
      {"a folder of accounts with an item file beside the calendars of one",
       {{"acc/acct1/home/a.ics"}, {"acc/acct1/chores/c.ics"}, {"acc/acct1/mid.ics", "mid-1"}},
       "acc",
       false,
       {"acct1/chores", "acct1/home"},
       {"acct1/mid.ics"},
       "acct1/todos",
       "quenbo-calendars.json"},
      {"a folder of accounts of empty calendars with an item file beside them",
       {{"acc/acct1/home/"}, {"acc/acct1/chores/"}, {"acc/acct1/mid.ics", "mid-1"}},
       "acc",
       false,
       {"acct1/chores", "acct1/home"},
       {"acct1/mid.ics"},
       "acct1/todos",
       "quenbo-calendars.json"},
  };
  int count = 0;
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder of its own: a file passed over is told of once a run.
    const fs::path base = home.path() / ("tree-" + std::to_string(++count));
    layOut(base, c.entries);
    const fs::path named = base / c.named;
    VdirCalendarStoreOptions o = options();
    o.root = named;
    ScopedLogCapture logs;
    if (c.refused) {
      const std::vector<std::string> before = treeListing(base);
      try {
        VdirCalendarStore store(o);
        ADD_FAILURE() << "opened one calendar as a folder of calendars";
      } catch (const CalendarStoreError& error) {
        EXPECT_EQ(error.code(), CalendarStoreErrorCode::invalidArgument);
        EXPECT_NE(std::string(error.what()).find("one calendar"), std::string::npos);
        EXPECT_NE(std::string(error.what())
                      .find("the folder that holds it is " + named.parent_path().string() + "."),
                  std::string::npos)
            << error.what();
      }
      EXPECT_EQ(treeListing(base), before);
      continue;
    }
    VdirCalendarStore store(o);
    std::vector<std::string> calendars = identifiersOf(store.calendars(EntityType::event));
    for (const std::string& id : identifiersOf(store.calendars(EntityType::reminder))) {
      calendars.push_back(id);
    }
    std::sort(calendars.begin(), calendars.end());
    EXPECT_EQ(calendars, c.calendars);
    std::vector<std::string> passedOver;
    for (const LogEntry& entry : logs.entries()) {
      const std::string prefix = "The calendar file " + named.string() + "/";
      if (entry.message.starts_with(prefix)) {
        passedOver.push_back(entry.message.substr(
            prefix.size(), entry.message.find(' ', prefix.size()) - prefix.size()));
      }
    }
    EXPECT_EQ(passedOver, c.passedOver);
    ASSERT_EQ(store.sources().size(), 1u);
    CalendarInfo list;
    list.title = "Todos";
    list.entityType = EntityType::reminder;
    list.sourceIdentifier = store.sources()[0].identifier;
    EXPECT_EQ(store.saveCalendar(list).identifier, c.newList);
    EXPECT_TRUE(fs::is_directory(named / c.newList));
    EXPECT_TRUE(fs::is_regular_file(named / c.settings));
    // The item files passed over are left as they were.
    for (const std::string& rel : c.passedOver) {
      EXPECT_NE(readText(named / rel).find("BEGIN:VEVENT"), std::string::npos);
    }
  }
}

// A collection that holds nothing and has no type of its own (a sync of an
// empty list leaves one) is listed with the calendars of events, and among
// the empty ones; saved as a list it becomes one, in the store's settings
// alone: its folder stays as the sync made it. One that holds items keeps
// its type.
TEST_F(VdirTreeLayoutTest, AnEmptyCollectionTakesTheTypeItIsSavedWith) {
  fs::create_directories(root);
  layOut(root, {{"home/a.ics"}, {"spare/"}, {"tasks/"}, {"todos/"}});
  writeText(root / "tasks" / "displayname", "Tasks\n");
  writeText(root / "todos" / "displayname", "Todos\n");
  auto store = open();
  EXPECT_EQ(identifiersOf(store->emptyCalendars()),
            (std::vector<std::string>{"spare", "tasks", "todos"}));
  EXPECT_EQ(identifiersOf(store->calendars(EntityType::event)),
            (std::vector<std::string>{"home", "spare", "tasks", "todos"}));
  const std::vector<std::string> tasksBefore = treeListing(root / "tasks");

  CalendarInfo tasks = *store->calendar("tasks");
  EXPECT_EQ(tasks.title, "Tasks");
  tasks.entityType = EntityType::reminder;
  EXPECT_EQ(store->saveCalendar(tasks).entityType, EntityType::reminder);
  EXPECT_EQ(identifiersOf(store->calendars(EntityType::reminder)),
            std::vector<std::string>{"tasks"});
  EXPECT_EQ(identifiersOf(store->emptyCalendars()), (std::vector<std::string>{"spare", "todos"}));
  EXPECT_EQ(treeListing(root / "tasks"), tasksBefore);
  EXPECT_EQ(readText(root / "tasks" / "displayname"), "Tasks\n");

  CalendarInfo events = *store->calendar("home");
  events.entityType = EntityType::reminder;
  EXPECT_EQ(store->saveCalendar(events).entityType, EntityType::event);

  // Read again, the list is a list still.
  store.reset();
  auto again = open();
  EXPECT_EQ(again->calendar("tasks")->entityType, EntityType::reminder);
  EXPECT_EQ(again->calendar("home")->entityType, EntityType::event);
}

// A collection the store makes in a folder of collections takes the mode of
// those beside it (the first that can be written), as the user's calendar
// program made them, whatever the program's own file mode; its owner may
// always use it.
TEST_F(VdirTreeLayoutTest, ANewCollectionTakesTheModeOfThoseBesideIt) {
  struct PrivateUmask {
    mode_t before = ::umask(077);
    ~PrivateUmask() { ::umask(before); }
  } privateUmask;
  struct ModeCase {
    const char* name;
    fs::perms chores;
    fs::perms errands;
    fs::perms made;
  };
  const ModeCase cases[] = {
      {"open to others", fs::perms(0755), fs::perms(0755), fs::perms(0755)},
      {"the first read-only", fs::perms(0555), fs::perms(0750), fs::perms(0750)},
      {"every one read-only", fs::perms(0555), fs::perms(0555), fs::perms(0755)},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::create_directories(root);
    for (const char* col : {"chores", "errands"}) {
      fs::create_directories(root / col);
      writeText(root / col / "t.ics", treeTodo(col, "Sweep"));
    }
    FolderModeForTest chores(root / "chores", c.chores);
    FolderModeForTest errands(root / "errands", c.errands);
    auto store = open();
    CalendarInfo list;
    list.title = "Tasks";
    list.sourceIdentifier = ".";
    list.entityType = EntityType::reminder;
    EXPECT_EQ(store->saveCalendar(list).identifier, "tasks");
    EXPECT_EQ(fs::status(root / "tasks").permissions(), c.made);
  }
}

// A root that is one collection (it holds items, a displayname or a color
// itself) is refused: the store would make its collections inside the
// user's calendar.
TEST_F(VdirTreeLayoutTest, ARootThatIsOneCollectionIsRefusedAndNothingIsMadeInIt) {
  const fs::path collection = root / "home";
  struct CollectionCase {
    const char* name;
    std::string file;
  };
  const CollectionCase cases[] = {
      {"items", "a.ics"}, {"a displayname", "displayname"}, {"a color", "color"}};
  for (const CollectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::create_directories(collection);
    writeText(collection / c.file, c.file == "a.ics" ? treeEvent("a", "Dentist") : "Home\n");
    const std::vector<std::string> before = treeListing(root);
    for (const bool collections : {true, false}) {
      VdirCalendarStoreOptions o = options();
      o.root = collection;
      o.emptyRootHoldsCollections = collections;
      try {
        VdirCalendarStore store(o);
        ADD_FAILURE() << "opened one collection as the folder of calendars";
      } catch (const CalendarStoreError& error) {
        EXPECT_EQ(error.code(), CalendarStoreErrorCode::invalidArgument);
        EXPECT_NE(std::string(error.what()).find("one calendar"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("the folder that holds it is " + root.string()),
                  std::string::npos)
            << error.what();
      }
      EXPECT_EQ(treeListing(root), before);
    }
  }
}

// A store that reads only (the status report's) makes, changes and removes
// nothing, in the folder or beside it, and refuses every write; it reads
// what is there as any store does.
TEST_F(VdirTreeLayoutTest, AStoreThatReadsOnlyMakesAndChangesNothing) {
  VdirCalendarStoreOptions o = options();
  o.readsOnly = true;
  o.createRoot = true;
  o.indexFile = data.path() / "calendars.index";
  // Missing: not made.
  EXPECT_THROW(VdirCalendarStore{o}, CalendarStoreError);
  EXPECT_FALSE(fs::exists(root));
  // Empty: nothing made in it.
  fs::create_directories(root);
  {
    VdirCalendarStore store(o);
    EXPECT_TRUE(store.calendars(EntityType::event).empty());
  }
  EXPECT_TRUE(fs::is_empty(root));
  // A tree with what a writer that died left: left as it is.
  makeOneLevelTree();
  writeText(root / "home" / ".a.ics.tmp-999999999-0123456789ab", "partial");
  const std::vector<std::string> before = treeListing(root);
  {
    VdirCalendarStore store(o);
    EXPECT_EQ(store.defaultCalendarForNewEvents()->identifier, "home");
    EXPECT_TRUE(store.calendar("home")->allowsContentModifications);
    EXPECT_EQ(store.incompleteReminders(std::nullopt, std::nullopt).size(), 2u);
    EventRecord e;
    e.title = "Lunch";
    e.startDate = unixTime(1741780800);
    e.endDate = unixTime(1741784400);
    try {
      store.saveEvent(e, EventSpan::thisEvent);
      ADD_FAILURE() << "saved through a store that reads only";
    } catch (const CalendarStoreError& error) {
      EXPECT_EQ(error.code(), CalendarStoreErrorCode::accessDenied);
    }
    EXPECT_THROW(store.setDefaultCalendar(EntityType::event, "work"), CalendarStoreError);
    const ReminderRecord chore =
        store.incompleteReminders(std::nullopt, std::vector<std::string>{"chores"}).at(0);
    EXPECT_THROW(store.removeReminder(chore.identifier), CalendarStoreError);
  }
  EXPECT_EQ(treeListing(root), before);
  EXPECT_TRUE(fs::is_empty(data.path()));
}

// A file put back by undo has the permissions it had, not the private
// copy's (the program makes its own files 0600).
TEST_F(VdirTreeLayoutTest, AnItemPutBackKeepsItsFilesPermissions) {
  fs::create_directories(root);
  makeOneLevelTree();
  struct PrivateUmask {
    mode_t before = ::umask(077);
    ~PrivateUmask() { ::umask(before); }
  } privateUmask;
  fs::permissions(root / "home" / "a.ics", fs::perms(0644));
  fs::permissions(root / "chores" / "c.ics", fs::perms(0640));
  auto store = open();
  const std::string eventId =
      store->events(unixTime(1741564800), unixTime(1741651200), std::vector<std::string>{"home"})
          .at(0)
          .identifier;
  const ReminderRecord chore =
      store->incompleteReminders(std::nullopt, std::vector<std::string>{"chores"}).at(0);
  store->removeEvent(std::get<EventRecord>(*store->calendarItem(eventId)), EventSpan::thisEvent);
  store->removeReminder(chore.identifier);
  // The kept copy is private.
  EXPECT_EQ(fs::status(data.path() / "removed" / (eventId + ".ics")).permissions(),
            fs::perms(0600));
  ASSERT_TRUE(store->restoreRemovedItem(eventId));
  ASSERT_TRUE(store->restoreRemovedItem(chore.identifier));
  EXPECT_EQ(fs::status(root / "home" / "a.ics").permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(root / "chores" / "c.ics").permissions(), fs::perms(0640));
}

TEST(ClientConfigsTest, KhalAndTodomanDefaultsAreReadAsTheProgramsReadThem) {
  std::string problem;
  auto khal = calendar_detail::khalDefaultCalendar(
      "# comment\n[calendars]\n  [[ home ]]\n  path = ~/cal/home  # mine\n  type = calendar\n"
      "[[all]]\npath = ~/cal/*\ntype = discover\n[default]\ndefault_calendar = home\n",
      problem);
  ASSERT_TRUE(khal) << problem;
  EXPECT_EQ(khal->name, "home");
  EXPECT_EQ(khal->folder, calendar_detail::expandedConfigPath("~/cal/home"));
  EXPECT_NE(khal->folder->string().front(), '~');
  khal = calendar_detail::khalDefaultCalendar("[default]\ndefault_calendar = all\n", problem);
  ASSERT_TRUE(khal);
  EXPECT_EQ(khal->folder, std::nullopt);
  EXPECT_FALSE(calendar_detail::khalDefaultCalendar("[calendars]\n[[home]]\npath = x\n", problem));
  EXPECT_EQ(problem, "");
  EXPECT_FALSE(calendar_detail::khalDefaultCalendar("[[[deep]]]\n", problem));
  EXPECT_EQ(problem, "line 1 is not a section heading it can read");

  auto todo = calendar_detail::todomanDefaultList(
      "path = \"~/.local/share/calendars/*\"\ndefault_list_extra = 1\ndefault_list = \"Personal\"\n",
      problem);
  ASSERT_TRUE(todo);
  EXPECT_EQ(todo->name, "Personal");
  EXPECT_FALSE(calendar_detail::todomanDefaultList("date_format = \"%Y\"\n", problem));
  EXPECT_EQ(problem, "");
  EXPECT_FALSE(calendar_detail::todomanDefaultList("default_list = \"open\n", problem));
  EXPECT_EQ(problem, "default_list on line 1 is not a plain text");

  // The calendars khal marks read-only: by their folder, or by the pattern
  // of a discover path, with the booleans khal's configuration takes.
  const auto settings = calendar_detail::khalSettings(
      "[calendars]\n[[holidays]]\npath = ~/cal/holidays\nreadonly = True\n[[mine]]\npath = "
      "~/cal/mine\nreadonly = False\n[[subscribed]]\npath = /srv/cal/*\ntype = discover\n"
      "readonly = on\n",
      problem);
  ASSERT_TRUE(settings) << problem;
  EXPECT_EQ(settings->defaultCollection, std::nullopt);
  ASSERT_EQ(settings->readOnly.size(), 2u);
  EXPECT_EQ(settings->readOnly[0],
            (calendar_detail::ClientFolder{calendar_detail::expandedConfigPath("~/cal/holidays"),
                                           false}));
  EXPECT_EQ(settings->readOnly[1], (calendar_detail::ClientFolder{"/srv/cal/*", true}));
  EXPECT_TRUE(settings->readOnly[1].names("/srv/cal/feed"));
  EXPECT_TRUE(settings->readOnly[1].names("/srv/cal/feed/"));
  EXPECT_FALSE(settings->readOnly[1].names("/srv/cal/feed/inner"));
  EXPECT_FALSE(settings->readOnly[1].names("/srv/other/feed"));
}

// An item removed whole comes back as it was: the same file, in the same
// place, under the same identifier; from a file it shared, in a file of its
// own; never into a calendar that is gone or read-only, nor twice.
TEST_F(VdirTreeLayoutTest, ItemsRemovedWholeArePutBackAsTheyWere) {
  fs::create_directories(root);
  makeOneLevelTree();
  auto store = open();
  const fs::path eventFile = root / "home" / "a.ics";
  const std::string eventText = readText(eventFile);
  const std::string eventId = store
                                  ->events(unixTime(1741564800), unixTime(1741651200),
                                           std::vector<std::string>{"home"})
                                  .at(0)
                                  .identifier;
  const ReminderRecord chore =
      store->incompleteReminders(std::nullopt, std::vector<std::string>{"chores"}).at(0);
  const std::string choreText = readText(root / "chores" / "c.ics");

  store->removeEvent(std::get<EventRecord>(*store->calendarItem(eventId)), EventSpan::thisEvent);
  store->removeReminder(chore.identifier);
  EXPECT_FALSE(fs::exists(eventFile));
  auto back = store->restoreRemovedItem(eventId);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::get<EventRecord>(*back).identifier, eventId);
  EXPECT_EQ(readText(eventFile), eventText);
  // Once back, there is nothing more to put back.
  EXPECT_EQ(store->restoreRemovedItem(eventId), std::nullopt);

  // Its list read-only, then gone: refused, and still kept for later.
  store->setCalendarReadOnly("chores", true);
  try {
    store->restoreRemovedItem(chore.identifier);
    ADD_FAILURE() << "put back into a read-only list";
  } catch (const CalendarStoreError& error) {
    EXPECT_EQ(error.code(), CalendarStoreErrorCode::readOnly);
  }
  store->setCalendarReadOnly("chores", false);
  fs::rename(root / "chores", home.path() / "chores-away");
  try {
    store->restoreRemovedItem(chore.identifier);
    ADD_FAILURE() << "put back into a list that is gone";
  } catch (const CalendarStoreError& error) {
    EXPECT_EQ(error.code(), CalendarStoreErrorCode::notFound);
  }
  fs::rename(home.path() / "chores-away", root / "chores");
  ASSERT_TRUE(store->restoreRemovedItem(chore.identifier));
  EXPECT_EQ(readText(root / "chores" / "c.ics"), choreText);
  EXPECT_EQ(store->calendarItem(chore.identifier),
            std::optional<CalendarItem>(CalendarItem{chore}));

  // From a file two items shared: the other stays, the removed one comes
  // back in a file of its own.
  writeText(root / "home" / "two.ics",
            calendarWith("BEGIN:VEVENT\r\nUID:x1\r\nSUMMARY:One\r\nDTSTART:20250311T140000Z\r\n"
                         "DTEND:20250311T150000Z\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:x2\r\n"
                         "SUMMARY:Two\r\nDTSTART:20250311T160000Z\r\nDTEND:20250311T170000Z\r\n"
                         "END:VEVENT\r\n"));
  std::string twoId;
  for (const EventRecord& e :
       store->events(unixTime(1741651200), unixTime(1741737600), std::nullopt)) {
    if (e.title == "Two") {
      twoId = e.identifier;
      store->removeEvent(e, EventSpan::thisEvent);
    }
  }
  ASSERT_FALSE(twoId.empty());
  EXPECT_EQ(readText(root / "home" / "two.ics").find("Two"), std::string::npos);
  back = store->restoreRemovedItem(twoId);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::get<EventRecord>(*back).title, "Two");
  EXPECT_NE(readText(root / "home" / "x2.ics").find("SUMMARY:Two"), std::string::npos);
  EXPECT_EQ(store->events(unixTime(1741651200), unixTime(1741737600), std::nullopt).size(), 2u);

  // Another folder's store never takes this folder's copies.
  TempFolder otherHome;
  fs::create_directories(otherHome.path() / "home");
  store->removeReminder(chore.identifier);
  VdirCalendarStoreOptions other = options();
  other.root = otherHome.path();
  VdirCalendarStore elsewhere(other);
  EXPECT_EQ(elsewhere.restoreRemovedItem(chore.identifier), std::nullopt);
  EXPECT_TRUE(store->restoreRemovedItem(chore.identifier));
}

// Holiday exports write "RRULE:" with no rule: the event happens once, and
// an edit leaves the empty property as it was.
TEST_F(VdirTreeLayoutTest, AnEmptyRuleIsASingleEventAndIsKeptWhenTheEventIsEdited) {
  fs::create_directories(root / "holidays");
  writeText(root / "holidays" / "h.ics",
            calendarWith("BEGIN:VEVENT\r\nSUMMARY:New Year's Day\r\nDTSTART;VALUE=DATE:20250101\r\n"
                         "DTEND;VALUE=DATE:20250102\r\nRRULE:\r\nUID:h@example.com\r\n"
                         "END:VEVENT\r\n"));
  ScopedLogCapture logs;
  auto store = open();
  const auto events = store->events(unixTime(1704067200), unixTime(1830297600), std::nullopt);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].hasRecurrenceRules);
  EXPECT_TRUE(events[0].recurrenceRules.empty());
  for (const std::string& line : logs.lines()) {
    EXPECT_EQ(line.find("RRULE"), std::string::npos) << line;
  }
  EventRecord edited = std::get<EventRecord>(*store->calendarItem(events[0].identifier));
  edited.title = "Neujahr";
  store->saveEvent(edited, EventSpan::thisEvent);
  const std::string text = readText(root / "holidays" / "h.ics");
  EXPECT_NE(text.find("SUMMARY:Neujahr\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nRRULE:\r\n"), std::string::npos) << text;
}

// Earlier versions kept a reopened todo's completion date in a property of
// their own; it is not read, and the next edit removes it.
TEST_F(VdirTreeLayoutTest, AnOpenTodoKeepsNoCompletionDate) {
  fs::create_directories(root / "chores");
  writeText(root / "chores" / "k.ics",
            calendarWith("BEGIN:VTODO\r\nUID:k\r\nSUMMARY:Sweep\r\nSTATUS:NEEDS-ACTION\r\n"
                         "X-QUENBO-COMPLETED:20250301T100000Z\r\nEND:VTODO\r\n"));
  auto store = open();
  ReminderRecord r = store->incompleteReminders(std::nullopt, std::nullopt).at(0);
  EXPECT_EQ(r.completionDate, std::nullopt);
  r.title = "Sweep the hall";
  store->saveReminder(r);
  EXPECT_EQ(readText(root / "chores" / "k.ics").find("COMPLETED"), std::string::npos);
}

}  // namespace
}  // namespace pavisk
