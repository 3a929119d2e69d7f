/*
 * Checks the application model by building it over a temporary folder with fake services and
 * reading what it then shows. Files, database rows and fake answers go in place before the model
 * is built or started, because construction reads the stored preferences. A test then calls an
 * entry point such as startListener, startServer or openDashboard and looks at the model's
 * observable members, its health and note maps, and the rows in its store. Order and repetition of
 * calls to the fakes are read from the fixture's shared journal. Value-parameterised suites run
 * one test body over a table of inputs and expected texts.
 */
#include <sys/stat.h>

#include <fstream>

#include "core/store/app_store.hpp"
#include "support/core_log.hpp"
#include "support/json.hpp"
#include "support/app_fixture.hpp"

namespace pavisk::testing {
namespace {

// ---- Construction and the stored preferences ----

struct PreferenceCase {
  // Becomes the suffix of the test's name through the lambda that closes the suite, so it has to
  // be unique and made of letters, digits or underscores, as GoogleTest demands.
  std::string name;
  // Settings put into the database before the model opens it. An empty list stands for a first
  // start without stored choices.
  std::vector<std::pair<std::string, std::string>> rows;
  double threshold;
  MenuBarCount count;
  bool preventSleep;
  // The rows of the three self-saving preferences afterwards (absent: no row).
  std::optional<std::string> thresholdRow, countRow, sleepRow;
};

class PreferencesTest : public AppFixture, public ::testing::WithParamInterface<PreferenceCase> {};

// Each case runs the whole round trip: rows are stored, the constructor parses them, and the row
// left behind is compared as well as the value in memory. "0.90000" is read as 0.9 and its row
// becomes "0.9", while " 0.9" is refused as a whole, giving 0.8 and no row.
TEST_P(PreferencesTest, AreReadAndWrittenBackInTheirShortestForm) {
  const PreferenceCase& c = GetParam();
  {
    // The inner block ends the test's own hold on the store before make() opens the same file, so
    // the model finds the rows as an earlier run would have left them.
    auto store = AppStore::init(folder.appDatabase(), clock);
    for (const auto& [key, value] : c.rows)
      store->setSetting(key, value);
  }
  AppModel& model = make();
  EXPECT_EQ(model.askThreshold.get(), c.threshold);
  EXPECT_EQ(model.menuBarCount.get(), c.count);
  EXPECT_EQ(model.preventSleep.get(), c.preventSleep);
  // The comparison is between optionals: an expected value of {} demands that the row is absent,
  // which an empty string would not satisfy.
  EXPECT_EQ(model.store().setting("confidence_threshold"), c.thresholdRow);
  EXPECT_EQ(model.store().setting("menubar_count"), c.countRow);
  EXPECT_EQ(model.store().setting("prevent_sleep"), c.sleepRow);
  EXPECT_EQ(inhibitor->refuse, false);
  // The guard has to follow the stored preference from construction on, without a later assignment
  // to set it off.
  EXPECT_EQ(model.sleepGuard().active(), c.preventSleep);
}

// Values that equal the default leave no row, and a whole number keeps one decimal, so "1" comes
// back as "1.0". Keywords match exactly: "All" and "yes" count as unknown and fall back to the
// default, which also clears their rows.
INSTANTIATE_TEST_SUITE_P(
    Rows, PreferencesTest,
    ::testing::Values(
        PreferenceCase{"empty", {}, 0.8, MenuBarCount::dueAndOverdue, false, {}, {}, {}},
        PreferenceCase{
            "stored",
            {{"confidence_threshold", "0.9"}, {"menubar_count", "all"}, {"prevent_sleep", "on"}},
            0.9,
            MenuBarCount::all,
            true,
            "0.9",
            "all",
            "on"},
        PreferenceCase{"longForm",
                       {{"confidence_threshold", "0.90000"}},
                       0.9,
                       MenuBarCount::dueAndOverdue,
                       false,
                       "0.9",
                       {},
                       {}},
        PreferenceCase{"wholeNumber",
                       {{"confidence_threshold", "1"}},
                       1.0,
                       MenuBarCount::dueAndOverdue,
                       false,
                       "1.0",
                       {},
                       {}},
        PreferenceCase{
            "notNumbers",
            {{"confidence_threshold", " 0.9"}, {"menubar_count", "All"}, {"prevent_sleep", "yes"}},
            0.8,
            MenuBarCount::dueAndOverdue,
            false,
            {},
            {},
            {}},
        PreferenceCase{
            "none", {{"menubar_count", "none"}}, 0.8, MenuBarCount::none, false, {}, "none", {}}),
    [](const auto& info) { return info.param.name; });

TEST(PreferencesReadTest, AFailedReadGivesTheDefaultAndIsNotWrittenBack) {
  // readPreferences takes the lookup as a function, so a failing database can be played here
  // without a file or a model.
  const auto stored =
      AppModel::readPreferences([](const std::string& key) -> std::optional<std::string> {
        // One key answers while the others throw. The handle must still arrive, which shows that a
        // failed read is caught for its own key and does not end the whole reading.
        if (key == "allowlist_handle")
          return "me@example.com";
        throw std::runtime_error("database is locked");
      });
  EXPECT_EQ(stored.askThreshold, 0.8);
  // The flag separates a failed read from an absent row, though both give 0.8. Saving the default
  // removes the row, so treating a locked database as "nothing stored" would erase the user's
  // threshold.
  EXPECT_FALSE(stored.thresholdRead);
  EXPECT_EQ(stored.menuBarCount, MenuBarCount::dueAndOverdue);
  EXPECT_FALSE(stored.menuBarCountRead);
  EXPECT_FALSE(stored.preventSleep);
  EXPECT_FALSE(stored.preventSleepRead);
  EXPECT_EQ(stored.handle, "me@example.com");

  // An absent row is a successful read: the lookup returned without throwing, so all three flags
  // are true and the defaults may be written back.
  const auto read = AppModel::readPreferences([](const std::string&) { return std::nullopt; });
  EXPECT_TRUE(read.thresholdRead && read.menuBarCountRead && read.preventSleepRead);
}

TEST_F(AppFixture, APreferenceChangedLaterIsSavedAndDrivesTheSleepGuard) {
  AppModel& model = make();
  // Assigning to the observable is enough. The row and the sleep guard have changed by the time
  // the assignment returns, with no separate save call.
  model.preventSleep = true;
  EXPECT_EQ(model.store().setting("prevent_sleep"), "on");
  EXPECT_TRUE(model.sleepGuard().active());
  model.askThreshold = 0.65;
  EXPECT_EQ(model.store().setting("confidence_threshold"), "0.65");
  // Going back to the default 0.8 deletes the row instead of storing "0.8", the same rule
  // construction follows.
  model.askThreshold = 0.8;
  EXPECT_EQ(model.store().setting("confidence_threshold"), std::nullopt);
  model.preventSleep = false;
  EXPECT_FALSE(model.sleepGuard().active());
  // One switch on and one switch off make exactly one release. A higher count would mean the
  // inhibitor was also let go at some other moment, such as during construction.
  EXPECT_EQ(journal.count("release"), 1);
}

TEST_F(AppFixture, AMalformedSourceConfigurationGivesTheDefaultAndIsLeftAsItIs) {
  {
    auto store = AppStore::init(folder.appDatabase(), clock);
    store->setSetting("source_config", "{not json");
    store->setSetting("allowlist_handle", "me@example.com");
  }
  // The capture has to exist before make(), because the configuration is decoded, and the failure
  // logged, during construction.
  ScopedLogCapture log;
  AppModel& model = make();
  EXPECT_EQ(model.sourceConfig.get(), SourceConfig{});
  // The default lives in memory only. Writing it back would destroy the text the user might still
  // repair, unlike the simple preferences, whose unreadable rows are cleared.
  EXPECT_EQ(model.store().setting("source_config"), "{not json");
  EXPECT_EQ(model.handle.get(), "me@example.com");
  bool logged = false;
  for (const auto& line : log.lines())
    logged = logged || line.find("decode source configuration failed") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(AppFixture, AnAppDatabaseThatCannotBeOpenedEndsConstructionWithItsText) {
  std::filesystem::create_directories(folder.appDatabase());  // a folder where the file should be
  // A try block is used instead of EXPECT_THROW because the message is checked too. FAIL() is
  // reached only if construction returns, and rfind with position 0 tests for a prefix, leaving
  // the rest of the error text free.
  try {
    make();
    FAIL() << "construction went on";
  } catch (const AppModel::OpenFailure& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind("Can't open the app database: ", 0), 0u);
  }
}

TEST_F(AppFixture, ACorruptAppDatabaseIsNotOverwritten) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the model tries to open it.
  std::ofstream(folder.appDatabase()) << "this is not a database, and it stays as it is";
  EXPECT_THROW(make(), AppModel::OpenFailure);
  std::ifstream in(folder.appDatabase());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "this is not a database, and it stays as it is");
}

// ---- Handles ----

struct HandlesCase {
  std::string text;
  std::vector<std::string> handles;
};

class HandlesTest : public AppFixture, public ::testing::WithParamInterface<HandlesCase> {};

// handles() derives the list from the handle text, so assigning the text is all the setup needed;
// no listener has to run.
TEST_P(HandlesTest, SplitAtCommasAndTrimSpacesAndTabs) {
  AppModel& model = make();
  model.handle = GetParam().text;
  EXPECT_EQ(model.handles(), GetParam().handles);
}

// The first text splits into four pieces; the last two are empty once trimmed and drop out, while
// spaces inside a handle stay. Duplicates are kept, and a newline is not trimmed, so "x\n" comes
// through unchanged.
INSTANTIATE_TEST_SUITE_P(Texts, HandlesTest,
                         ::testing::Values(HandlesCase{"+1 555 0100, +1 555 0199,, \t",
                                                       {"+1 555 0100", "+1 555 0199"}},
                                           HandlesCase{"", {}}, HandlesCase{" , ,  ", {}},
                                           HandlesCase{"a@b.c,a@b.c", {"a@b.c", "a@b.c"}},
                                           HandlesCase{"x\n,y", {"x\n", "y"}}));

// ---- The listener ----

TEST_F(AppFixture, WithoutChatDBTheCheckFailsWithTheAccessNoteAndTheOtherChecksStillRun) {
  AppModel& model = make();
  model.handle = "me@example.com";
  // A missing database does not make this throw. The outcome is reported through the health and
  // healthNote maps, which callers have to read afterwards.
  model.startListener();
  EXPECT_EQ(model.health->at(Check::chatDB), false);
  EXPECT_EQ(model.healthNote->at(Check::chatDB),
            "There's no Messages database at " + folder.chatDB().string() +
                " yet. Run quenbo-messages init me@example.com; Quenbo starts listening once it is "
                "there.");
  EXPECT_FALSE(model.listenerRunning);
  EXPECT_TRUE(model.health->count(Check::reminders));  // checkPermissions ran
  // With no database there is nowhere to look for the self-chat, so that check has no entry at
  // all. An absent key means "no result", which differs from false.
  EXPECT_EQ(model.health->count(Check::selfChat), 0u);

  // The command in the note makes the database the listener then reads.
  const std::string handle = "+1 555 0100";
  model.handle = handle;
  model.startListener();
  const std::string note = model.healthNote->at(Check::chatDB);
  // A handle with spaces is put in single quotes, so that a shell passes it to the command as one
  // argument when the user pastes it. The plain handle above needs no quotes.
  EXPECT_NE(note.find("quenbo-messages init '+1 555 0100'"), std::string::npos) << note;
  initChat(handle);
  // The same model may start its listener again after a failure; nothing from the two failed
  // attempts stands in the way.
  model.startListener();
  EXPECT_TRUE(model.health->at(Check::chatDB));
  EXPECT_TRUE(model.listenerRunning);
}

TEST_F(AppFixture, AChatDBThatCannotBeReadGetsTheCommandThatLetsTheUserReadIt) {
  std::filesystem::create_directories(folder.chatDB().parent_path());
  // The file exists and can be opened but holds no SQLite header, so the failure comes from
  // reading it. That must give a different note from the one for a missing file.
  std::ofstream(folder.chatDB()) << std::string(4096, 'x');
  AppModel& model = make();
  model.handle = "me@example.com";
  model.startListener();
  EXPECT_FALSE(model.health->at(Check::chatDB));
  EXPECT_EQ(model.healthNote->at(Check::chatDB),
            "Quenbo can't read " + folder.chatDB().string() +
                ". Check that it is a Messages database you may read (chmod u+r " +
                folder.chatDB().string() + "); Quenbo tries again when it changes.");
}

// Without a handle and without a Messages database, the note says both
// things to do: where the popover runs, its Settings take the handle;
// headless, the next start's --handle does.
struct NoHandleCase {
  bool settingsWindow = false;
  std::string ending;
};

class NoHandleTest : public AppFixture, public ::testing::WithParamInterface<NoHandleCase> {};

TEST_P(NoHandleTest, TheChatDBNoteSaysHowToGiveTheHandle) {
  // The front end is chosen in the environment before the model is built. No handle is set, so the
  // command in the note carries the placeholder YOUR-HANDLE.
  AppModel& model =
      make([](AppEnvironment& env) { env.settingsWindow = GetParam().settingsWindow; });
  model.startListener();
  EXPECT_EQ(model.healthNote->at(Check::chatDB),
            "There's no Messages database at " + folder.chatDB().string() +
                " yet. Run quenbo-messages init YOUR-HANDLE" + GetParam().ending);
}

// With a settings window the user can enter the handle while Quenbo runs, so waiting for the
// database is enough. Headless, the handle arrives on the command line, so the note has to ask for
// a restart.
INSTANTIATE_TEST_SUITE_P(
    FrontEnds, NoHandleTest,
    ::testing::Values(NoHandleCase{true, "; Quenbo starts listening once it is there."},
                      NoHandleCase{false,
                                   ", then stop Quenbo and start it again with --handle "
                                   "YOUR-HANDLE (your phone number or e-mail address)."}));

struct SelfChatCase {
  std::string handle;
  std::string note;
  // The popover's Settings are there.
  bool settingsWindow = false;
};

class SelfChatTest : public AppFixture, public ::testing::WithParamInterface<SelfChatCase> {};

TEST_P(SelfChatTest, NoMatchingChatIsExplained) {
  // The database holds a chat for a handle that no case uses, so the chatDB check passes and the
  // self-chat is the only thing left to fail.
  initChat("me@example.com");
  AppModel& model =
      make([](AppEnvironment& env) { env.settingsWindow = GetParam().settingsWindow; });
  model.handle = GetParam().handle;
  model.startListener();
  EXPECT_TRUE(model.health->at(Check::chatDB));
  EXPECT_FALSE(model.health->at(Check::selfChat));
  EXPECT_EQ(model.healthNote->at(Check::selfChat), GetParam().note);
  EXPECT_FALSE(model.listenerRunning);
}

// When two handles are given, the note names both, joined with "or", but the suggested command
// uses just the first.
INSTANTIATE_TEST_SUITE_P(
    Handles, SelfChatTest,
    ::testing::Values(
        SelfChatCase{"", "Enter your phone number or e-mail address in Settings.", true},
        SelfChatCase{"",
                     "Stop Quenbo, then start it again with --handle YOUR-HANDLE (your phone "
                     "number or e-mail address)."},
        SelfChatCase{" , ",
                     "No chat with  yet. Text yourself once from your phone, or run "
                     "quenbo-messages init YOUR-HANDLE; Quenbo starts listening once it is there."},
        SelfChatCase{"you@example.com, +15550100",
                     "No chat with you@example.com or +15550100 yet. Text yourself once from your "
                     "phone, or run quenbo-messages init you@example.com; Quenbo starts listening "
                     "once it is there."}));

TEST_F(AppFixture, TheListenerStartsOnTheSelfChatAndAFailedRestartForgetsIt) {
  initChat("me@example.com");
  // The handle is saved in the popover's Settings.
  AppModel& model = make([](AppEnvironment& env) { env.settingsWindow = true; });
  // saveHandle trims the text, stores it and restarts the listener by itself, which is why no
  // startListener call follows. The row holds the trimmed form.
  model.saveHandle("  me@example.com\t");
  EXPECT_EQ(model.store().setting("allowlist_handle"), "me@example.com");
  // These are assertions that end the test, because the lines below take the front of the list and
  // dereference the GUID, which is undefined when either is empty.
  ASSERT_TRUE(model.listenerRunning);
  ASSERT_EQ(model.watchedChats->size(), 1u);
  ASSERT_TRUE(model.selfChatGUID.get());
  EXPECT_EQ(*model.selfChatGUID.get(), model.watchedChats->front().guid);
  EXPECT_TRUE(model.health->at(Check::selfChat));
  EXPECT_EQ(model.healthNote->count(Check::chatDB), 0u);
  ASSERT_NE(model.pipeline(), nullptr);

  // A handle without a chat: the old chat is neither watched nor named.
  MessagePipeline* old = model.pipeline();
  model.saveHandle("someone@example.com");
  EXPECT_FALSE(model.listenerRunning);
  EXPECT_TRUE(model.watchedChats->empty());
  EXPECT_FALSE(model.selfChatGUID.get());
  EXPECT_EQ(model.pipeline(), old);  // still drains what it queued

  // Text that is blank after trimming removes the row instead of storing an empty string, and the
  // note returns to asking for a handle.
  model.saveHandle("   ");
  EXPECT_EQ(model.store().setting("allowlist_handle"), std::nullopt);
  EXPECT_EQ(model.healthNote->at(Check::selfChat),
            "Enter your phone number or e-mail address in Settings.");
}

TEST_F(AppFixture, APipelineThatCannotBeBuiltFailsTheChatDatabaseCheck) {
  initChat("me@example.com");
  AppModel& model = make();
  model.handle = "me@example.com";
  // The pipeline reads the replies sent lately; without that table it cannot start.
  model.store().database().write(
      [](Connection& db) { db.execute("ALTER TABLE sent_messages RENAME TO sent_elsewhere", {}); });
  // The chat matches the handle, so the search succeeds and the failure comes later, while the
  // pipeline is being built. It must end as a failed check and not as an exception out of this
  // call.
  model.startListener();
  EXPECT_FALSE(model.listenerRunning);
  EXPECT_FALSE(model.health->at(Check::chatDB));
  // The note passes on the database's own error, recognisable by the table it names.
  EXPECT_NE(model.healthNote->at(Check::chatDB).find("sent_messages"), std::string::npos);
  // Finding the chat is not enough to report it: without a pipeline nothing is listening, so the
  // watched chats and the GUID have to be empty again.
  EXPECT_TRUE(model.watchedChats->empty());
  EXPECT_FALSE(model.selfChatGUID.get());
}

// ---- Permissions ----

struct AutomationCase {
  int status;
  std::optional<std::string> note;
};

class AutomationTest : public AppFixture, public ::testing::WithParamInterface<AutomationCase> {};

TEST_P(AutomationTest, TheStatusGivesTheCheckAndItsNote) {
  automation = GetParam().status;
  AppModel& model = make();
  model.checkPermissions();
  EXPECT_EQ(model.health->at(Check::messages), GetParam().status == 0);
  const auto note = model.healthNote->find(Check::messages);
  // A missing entry is turned into nullopt, so a single comparison covers both the wording of a
  // note and the demand that there is none.
  EXPECT_EQ(note == model.healthNote->end() ? std::nullopt : std::optional(note->second),
            GetParam().note);
  // The remaining checks must come out the same whatever the automation status is, so one failing
  // permission does not colour the others.
  EXPECT_TRUE(model.health->at(Check::reminders));
  EXPECT_TRUE(model.health->at(Check::calendars));
  EXPECT_FALSE(model.health->at(Check::intelligence));
  EXPECT_EQ(model.healthNote->at(Check::intelligence),
            "Off: using rules and prefixes instead (unavailable (no on-device model on this "
            "system)).");
}

// Status 0 passes and leaves no note. Each of the other values fails the check with its own
// advice, so a new status needs its own row here.
INSTANTIATE_TEST_SUITE_P(
    Statuses, AutomationTest,
    ::testing::Values(
        AutomationCase{0, std::nullopt},
        AutomationCase{-1744, "Click Allow to let Quenbo check that quenbo-messages runs."},
        AutomationCase{-600,
                       "Quenbo can't run quenbo-messages. Put it beside quenbo or on your PATH; "
                       "Quenbo checks again every 5 minutes."},
        AutomationCase{-1743,
                       "Quenbo may not run quenbo-messages. Make it executable (chmod +x); Quenbo "
                       "checks again every 5 minutes."}));

// ---- Start-up ----

TEST_F(AppFixture, TheDashboardServerTriesThePortTheEnvironmentNamesFirst) {
  initChat("me@example.com");
  // The environment is changed by hand and handed to AppModel::make, with the result kept in the
  // fixture's model member so that it lives until the fixture is torn down.
  AppEnvironment env = environment();
  env.dashboardPort = 50123;
  model = AppModel::make(std::move(env), loop);
  model->start();
  // journal.first gives the position of an entry, or a negative number if there is none. The named
  // port succeeds, so the usual one must not be tried at all.
  EXPECT_GE(journal.first("server.start 50123"), 0);
  EXPECT_LT(journal.first("server.start 47821"), 0);
}

TEST_F(AppFixture, StartUpReachesAccessTheListenerTheServerAndTheDataInOrder) {
  initChat("me@example.com");
  {
    auto store = AppStore::init(folder.appDatabase(), clock);
    store->setSetting("allowlist_handle", "me@example.com");
  }
  AppModel& model = make();
  model.start();
  const int access = journal.first("calendar.requestAccess");
  const int sender = journal.first("sender " + *model.selfChatGUID.get());
  const int server = journal.first("server.start 47821");
  // Together with the two strict comparisons below, this also proves that the later entries exist:
  // a missing one would be negative and could not be greater than access.
  ASSERT_GE(access, 0);
  EXPECT_LT(access, sender);
  EXPECT_LT(sender, server);
  // The refresh reads after the server started.
  const auto events = journal.events();
  // The calendar may be read earlier as well, so the scan begins at the server's entry and counts
  // only a read that follows it.
  bool readAfterServer = false;
  for (std::size_t i = static_cast<std::size_t>(server); i < events.size(); ++i)
    readAfterServer = readAfterServer || events[i] == "calendar.read";
  EXPECT_TRUE(readAfterServer);
  EXPECT_TRUE(model.listenerRunning);
  EXPECT_TRUE(model.serverRunning);
  EXPECT_TRUE(model.lastRefresh.get());
  EXPECT_TRUE(model.previewsFilled);
}

// ---- Dashboard ----

TEST_F(AppFixture, ServerJsonIsWrittenOwnerOnlyWithThePortAndToken) {
  // The fake server reports this port as bound. The file has to carry the port really in use, not
  // the one first asked for.
  serverPort = 51234;
  std::ofstream(folder.root / "server.json") << R"({"port":1,"token":"old"})";
  AppModel& model = make();
  model.startServer();
  std::ifstream in(folder.root / "server.json");
  const Json info = Json::parse(std::string((std::istreambuf_iterator<char>(in)), {}));
  // Both sides are parsed, so spacing and the order of the keys do not matter, and nothing of the
  // old file may remain.
  EXPECT_EQ(info, Json::parse(R"({"port":51234,"token":")" + token + "\"}"));
  // The token is put into the dashboard's address as it stands, so it keeps to characters that
  // need no escaping in a URL.
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(
      token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  // The word struct is required here, because the function stat has the same name and hides the
  // type.
  struct stat st {};
  ASSERT_EQ(::stat((folder.root / "server.json").c_str(), &st), 0);
  // The mask drops the file type bits. Owner-only access is demanded even though the file being
  // replaced was created with ordinary permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  int files = 0;
  // Names are matched by containing "server.json", so a leftover with an added prefix or suffix
  // raises the count above one.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.root))
    files += entry.path().filename().string().find("server.json") != std::string::npos;
  EXPECT_EQ(files, 1);
}

TEST_F(AppFixture, AServerJsonThatCannotBeWrittenIsLoggedAndTheServerStillRuns) {
  // A folder with something in it stands at the file's path, so it can neither be opened for
  // writing nor be replaced by renaming a file onto it.
  std::filesystem::create_directories(folder.root / "server.json" / "in the way");
  ScopedLogCapture log;
  AppModel& model = make();
  model.startServer();
  EXPECT_TRUE(model.serverRunning);
  bool logged = false;
  for (const auto& line : log.lines())
    logged = logged || line.find("write dashboard server metadata failed") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(AppFixture, AServerThatCannotStartLeavesTheOldFileAndSaysSo) {
  // Without a port the fake server fails to bind. The failure then shows in lastReply, and
  // server.json must keep its old contents because there is no new port to announce.
  serverPort = std::nullopt;
  std::ofstream(folder.root / "server.json") << R"({"port":1,"token":"old"})";
  AppModel& model = make();
  model.startServer();
  EXPECT_FALSE(model.serverRunning);
  EXPECT_EQ(model.lastReply.get(), "Couldn't start the dashboard server: no port could be bound");
  std::ifstream in(folder.root / "server.json");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), R"({"port":1,"token":"old"})");
  EXPECT_EQ(model.openDashboard("today", std::nullopt),
            "⚠️ The dashboard server isn't running. Check status.");
  // The reply alone is not proof: openDashboard must give up before it hands any address to the
  // opener.
  EXPECT_TRUE(opener->opened().empty());
}

TEST_F(AppFixture, OpeningTheDashboardOpensTheWholePathAndTellsWhetherTheScreenIsLocked) {
  AppModel& model = make();
  model.startServer();
  EXPECT_EQ(model.openDashboard("notes/42", std::nullopt), "💻 Dashboard opened on this computer.");
  // The lock changes only the wording. The page is opened all the same, as the two recorded
  // addresses below show.
  session->locked = true;
  EXPECT_EQ(model.openDashboard("links", "work"),
            "💻 The dashboard will be waiting when you unlock this computer.");
  // The key and the tag come after the #, in the fragment, which a browser keeps to itself and
  // does not send in its request.
  EXPECT_EQ(opener->opened(),
            (std::vector<std::string>{"http://127.0.0.1:47821/#/notes/42?t=" + token,
                                      "http://127.0.0.1:47821/#/links?t=" + token + "&tag=work"}));
}

// Where nothing could show the page (no display, no opener, or it failed),
// the reply gives the address with its key instead of claiming success.
TEST_F(AppFixture, ADashboardNothingCouldOpenIsAnsweredWithItsAddress) {
  AppModel& model = make();
  model.startServer();
  opener->shows = false;
  // Both conditions hold at once to fix their order: a failed opener outranks the locked screen,
  // since no page will be waiting after the unlock.
  session->locked = true;
  EXPECT_EQ(model.openDashboard("today", std::nullopt),
            "💻 Nothing on this computer could open the dashboard. Open "
            "http://127.0.0.1:47821/#/today?t=" +
                token + " in a browser here.");
}

// ---- Status and label ----

// A file the dashboard would send into the self-chat before there is one:
// headless, the answer says what is missing, as "status" does; with the
// popover, it points there.
TEST_P(NoHandleTest, TheDashboardSaysWhyThereIsNoSelfChatWhereTheUserSeesIt) {
  AppModel& model =
      make([](AppEnvironment& env) { env.settingsWindow = GetParam().settingsWindow; });
  model.startListener();
  const std::string expected =
      GetParam().settingsWindow
          ? "Quenbo hasn't found your self-chat yet. Check its status in the tray icon's popover."
          : "Quenbo hasn't found your self-chat yet. " + model.healthNote->at(Check::chatDB);
  EXPECT_EQ(model.noSelfChatText(), expected);
  // The status report carries the full note with either front end, even where the shorter answer
  // merely points to the popover.
  EXPECT_NE(model.statusText().find(model.healthNote->at(Check::chatDB)), std::string::npos);

  // The database made, still no handle: the self-chat's note.
  initChat("me@example.com");
  // The database check passes now, so the reason moves on to the next obstacle, the self-chat.
  model.startListener();
  if (!GetParam().settingsWindow) {
    EXPECT_EQ(model.noSelfChatText(),
              "Quenbo hasn't found your self-chat yet. Stop Quenbo, then start it again with "
              "--handle YOUR-HANDLE (your phone number or e-mail address).");
  }
}

// What stands in the way goes to the log as a notice that says what is
// missing; the same line is not written twice, and a check that passes
// again is written anew when it fails later.
TEST_F(AppFixture, TheLogSaysWhatIsMissingOnceForEachReason) {
  ScopedLogCapture capture(LogLevel::info);
  AppModel& model = make();
  model.startListener();
  model.logWhatIsMissing(allChecks());
  model.logWhatIsMissing(allChecks());
  // Reads the whole capture anew at each call, so the sizes expected below are running totals: 2,
  // 3, 4 and then 5 lines.
  const auto notReady = [&] {
    std::vector<std::string> lines;
    for (const LogEntry& entry : capture.entries()) {
      if (entry.message.starts_with("not ready: ")) {
        EXPECT_EQ(entry.level, LogLevel::notice) << entry.message;
        lines.push_back(entry.message);
      }
    }
    return lines;
  };
  // Two calls gave two lines, one for each reason. The self-chat check has no note yet, so the
  // missing handle is stated without advice.
  EXPECT_EQ(notReady(),
            (std::vector<std::string>{
                "not ready: can't read messages (chat.db): " +
                    model.healthNote->at(Check::chatDB),
                "not ready: no handle given"}));
  for (const LogEntry& entry : capture.entries())
    EXPECT_LT(entry.level, LogLevel::error) << entry.text(true);

  initChat("me@example.com");
  model.startListener();
  model.logWhatIsMissing({Check::chatDB, Check::selfChat});
  model.logWhatIsMissing({Check::chatDB, Check::selfChat});
  // The handle is still missing, but its line now includes a note, so the text is new and is
  // written once more. The second of the two calls adds nothing.
  ASSERT_EQ(notReady().size(), 3u);
  EXPECT_EQ(notReady().back(),
            "not ready: no handle given: Stop Quenbo, then start it again with --handle "
            "YOUR-HANDLE (your phone number or e-mail address).");

  // With a handle, the self-chat of that handle is what is missing.
  model.handle = "other@example.com";
  model.startListener();
  model.logWhatIsMissing({Check::chatDB, Check::selfChat});
  ASSERT_EQ(notReady().size(), 4u);
  EXPECT_EQ(notReady().back().rfind("not ready: no self-chat yet: No chat with other@example.com yet.",
                                    0),
            0u)
      << notReady().back();

  std::filesystem::remove(folder.chatDB());
  model.startListener();
  model.logWhatIsMissing({Check::chatDB, Check::selfChat});
  // Removing the database adds a single line, for the database itself; the self-chat gets none of
  // its own while there is nothing to search.
  ASSERT_EQ(notReady().size(), 5u);
  EXPECT_EQ(notReady().back().rfind("not ready: can't read messages (chat.db): There's no", 0), 0u)
      << notReady().back();
}

TEST_F(AppFixture, TheStatusReportListsChecksListenerHandlesAndAlerts) {
  AppModel& model = make();
  model.store().setSetting("quiet_hours", "22-7");
  model.store().setSetting("digest_time", "8:05");
  model.store().setSetting("alert_mode", "off");
  model.handle = " a@b.c ,  +15550100 ";
  // The results are set directly, without running the checks. Reminders is left out on purpose of
  // the comparison: a check without a result is shown with ❌, while a failed intelligence check
  // gets ➖ and its note.
  model.health = {{Check::chatDB, true},
                  {Check::selfChat, true},
                  {Check::messages, true},
                  {Check::calendars, true},
                  {Check::intelligence, false}};
  model.healthNote = {{Check::intelligence, "Off"}};
  model.watchedChats = {ChatInfo{7, "iMessage;-;a@b.c", "a@b.c", 45, "iMessage", 12}};
  EXPECT_EQ(model.statusText(),
            "Status\n"
            "✅ Read messages (chat.db)\n"
            "✅ Self-chat found\n"
            "✅ Send through Messages (quenbo-messages)\n"
            "❌ Reminders access\n"
            "✅ Calendar access\n"
            "➖ Quenbo AI: Off\n"
            "Listener: stopped\n"
            "Handles: a@b.c, +15550100\n"
            "Watching chat 7: iMessage;-;a@b.c (12 messages)\n"
            "Alerts: off\n"
            "Alarms: chat alerts (no notification service)\n"
            "Quiet hours: 22-7 · Digest: 8:05");
  // Setting nullopt removes the row, so the report has to name what applies when nothing is
  // stored.
  model.store().setSetting("quiet_hours", std::nullopt);
  model.store().setSetting("digest_time", std::nullopt);
  model.store().setSetting("alert_mode", std::nullopt);
  // The text is not empty but holds no handle once it is split and trimmed, so the report says
  // "none".
  model.handle = ", ,";
  const std::string text = model.statusText();
  EXPECT_NE(text.find("Handles: none\n"), std::string::npos);
  EXPECT_NE(text.find("Alerts: without calendar alarms\n"), std::string::npos);
  EXPECT_NE(text.find("Quiet hours: off · Digest: off"), std::string::npos);
}

TEST_F(AppFixture, TheLabelCountsAndColoursByTheListenerAndOverdueItems) {
  AppModel& model = make();
  PavItem item;
  model.dueToday = {item, item};
  model.overdue = {item};
  model.openItems = {item, item, item, item};
  model.listenerRunning = true;
  // The default count adds the lists: two due today and one overdue make 3. The four open items do
  // not enter until the preference is switched to all, which gives 4.
  EXPECT_EQ(model.label(), "3");
  EXPECT_EQ(model.labelSymbol(), "exclamationmark.circle");
  EXPECT_EQ(model.labelColor(), LabelColor::red);
  model.menuBarCount = MenuBarCount::all;
  EXPECT_EQ(model.label(), "4");
  model.menuBarCount = MenuBarCount::none;
  EXPECT_EQ(model.label(), "");
  model.listenerRunning = false;
  // The overdue item is still there, so this shows that a stopped listener outranks it in both
  // symbol and colour.
  EXPECT_EQ(model.labelSymbol(), "pause.circle");
  EXPECT_EQ(model.labelColor(), LabelColor::orange);
  model.listenerRunning = true;
  model.overdue = {};
  model.dueToday = {};
  model.menuBarCount = MenuBarCount::dueAndOverdue;
  // A count of zero gives an empty label instead of "0", even though four items are still open.
  EXPECT_EQ(model.label(), "");
  EXPECT_EQ(model.labelSymbol(), "checklist");
  EXPECT_EQ(model.labelColor(), std::nullopt);
}

// ---- Outbox ----

TEST_F(AppFixture, WithoutAPipelineDrainingZeroesTheQueueAndKeepsTheError) {
  AppModel& model = make();
  model.outboxQueued = 3;
  model.sendError = "Messages is offline";
  // The listener was not started, so no pipeline exists to hold messages and the queue count drops
  // from 3 to 0. The error stays, because no send has succeeded to replace it.
  model.drainOutbox();
  EXPECT_EQ(model.outboxQueued.get(), 0);
  EXPECT_EQ(model.sendError.get(), "Messages is offline");
}

}  // namespace
}  // namespace pavisk::testing
