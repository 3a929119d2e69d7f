// Desktop notifications through a private session bus that the test starts,
// with a notification service of the test's own on it.

#include "platform/system/freedesktop_notifications.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>

#include "support/messages_channel.hpp"
#include "support/notification_server.hpp"
#include "support/session_bus.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {
namespace {

using namespace std::chrono_literals;

// What came back of the calls, from the implementation's thread.
struct Answers {
  // Guards the four lists below. The handlers append on another thread while the test polls, so a
  // list is read either through the locking methods or, as the first test does, with this mutex
  // held by hand.
  std::mutex mutex;
  std::vector<NoticeOutcome> outcomes;
  std::vector<bool> probes;
  std::vector<std::pair<std::uint32_t, std::string>> actions;
  std::vector<std::uint32_t> closed;

  // The returned function holds a pointer to this object, so the Answers must still be there when
  // a late answer comes. Answers are appended in the order they arrive and are counted on through
  // a test: its second outcome is outcome(1), even when another notifications object gave it.
  DesktopNotifications::Shown shown() {
    return [this](const NoticeOutcome& outcome) {
      std::lock_guard lock(mutex);
      outcomes.push_back(outcome);
    };
  }
  DesktopNotifications::Answer answer() {
    return [this](bool answered) {
      std::lock_guard lock(mutex);
      probes.push_back(answered);
    };
  }
  void listen(DesktopNotifications& notifications) {
    notifications.setHandlers(
        [this](std::uint32_t id, const std::string& key) {
          std::lock_guard lock(mutex);
          actions.emplace_back(id, key);
        },
        [this](std::uint32_t id) {
          std::lock_guard lock(mutex);
          closed.push_back(id);
        });
  }
  std::size_t outcomeCount() {
    std::lock_guard lock(mutex);
    return outcomes.size();
  }
  // Returns a copy, since a reference could dangle when a later answer makes the vector grow. at()
  // throws past the end, so a test first waits for outcomeCount() to reach i + 1.
  NoticeOutcome outcome(std::size_t i) {
    std::lock_guard lock(mutex);
    return outcomes.at(i);
  }
  std::size_t probeCount() {
    std::lock_guard lock(mutex);
    return probes.size();
  }
  bool probe(std::size_t i) {
    std::lock_guard lock(mutex);
    return probes.at(i);
  }
};

// Two actions, each a key and its label; the key is what comes back through the handler set by
// listen().
DesktopNotice reminderNotice(std::string title = "Call the bank") {
  return DesktopNotice{
      std::move(title), "Due 3:00 PM · Errands", {{"done", "Done"}, {"snooze", "Snooze 1h"}}};
}

class FreedesktopNotificationsTest : public ::testing::Test {
 protected:
  // Calls to a service that answers get a limit no busy machine reaches.
  FreedesktopNotifications::Options options(std::chrono::milliseconds timeout = kPatience) {
    FreedesktopNotifications::Options o;
    o.address = bus.address();
    o.callTimeout = timeout;
    return o;
  }

  // Declared before the bus, which is built from its path: members are built from the top down and
  // destroyed from the bottom up, so the folder is there for as long as the bus is.
  TempFolder temp;
  PrivateSessionBus bus{temp.path()};
  Answers answers;
};

TEST_F(FreedesktopNotificationsTest, ShowsANoticeAndPassesOnTheChosenActionAndTheClosing) {
  ASSERT_TRUE(bus.running());
  NotificationServer server(bus.address());
  ASSERT_TRUE(server.ready());
  FreedesktopNotifications notifications(options());
  // Set before anything is shown, so that no action or closing can come before there is a handler
  // to take it.
  answers.listen(notifications);

  notifications.probe(answers.answer());
  ASSERT_TRUE(eventually([&] { return answers.probeCount() == 1; }));
  EXPECT_TRUE(answers.probe(0));

  notifications.notify(reminderNotice(), answers.shown());
  ASSERT_TRUE(eventually([&] { return answers.outcomeCount() == 1; }));
  const NoticeOutcome outcome = answers.outcome(0);
  ASSERT_TRUE(outcome.shown()) << outcome.error;
  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].id, *outcome.id);
  EXPECT_EQ(received[0].appName, "Quenbo");
  EXPECT_EQ(received[0].title, "Call the bank");
  EXPECT_EQ(received[0].body, "Due 3:00 PM · Errands");
  EXPECT_EQ(received[0].actions, (std::vector<std::string>{"done", "Done", "snooze", "Snooze 1h"}));

  // One invocation is expected to give both an action and a closing. The wait below is for the
  // closing alone and the actions are then compared at once, so the test relies on the action
  // being passed on first.
  server.invoke(*outcome.id, "done");
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(answers.mutex);
    return !answers.closed.empty();
  }));
  // Held to the end of the test, so the lists are read directly from here: outcomeCount() and the
  // other locking methods would block on the same mutex, which is not recursive.
  std::lock_guard lock(answers.mutex);
  EXPECT_EQ(answers.actions,
            (std::vector<std::pair<std::uint32_t, std::string>>{{*outcome.id, "done"}}));
  EXPECT_EQ(answers.closed, std::vector<std::uint32_t>{*outcome.id});
}

// The body is escaped only for a service that reads markup there; the title
// is never markup.
TEST_F(FreedesktopNotificationsTest, TextFromTheItemsIsShownAsTextWhateverTheServiceReads) {
  struct Case {
    std::vector<std::string> capabilities;
    std::string body;
  };
  const std::string title = "Fish & <b>chips</b>";
  const std::vector<Case> cases = {
      {{"actions", "body"}, "Due 3:00 PM · R&D <list>"},
      {{"actions", "body", "body-markup"}, "Due 3:00 PM · R&amp;D &lt;list&gt;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    NotificationServer server(bus.address(), c.capabilities);
    ASSERT_TRUE(server.ready());
    FreedesktopNotifications notifications(options());
    // Fresh for this case, so that its single outcome has index 0; the fixture's answers would go
    // on counting over both cases.
    Answers local;
    notifications.notify(DesktopNotice{title, "Due 3:00 PM · R&D <list>", {}}, local.shown());
    ASSERT_TRUE(eventually([&] { return local.outcomeCount() == 1; }));
    ASSERT_TRUE(local.outcome(0).shown()) << local.outcome(0).error;
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].title, title);
    EXPECT_EQ(server.received()[0].body, c.body);
    EXPECT_TRUE(server.received()[0].actions.empty());
  }
}

TEST_F(FreedesktopNotificationsTest, WithoutABusOrAServiceNothingIsShownAndEveryCallIsAnswered) {
  {
    FreedesktopNotifications::Options o;
    // A path inside the temp folder where nothing listens, so the connection itself fails, unlike
    // the second half, where the bus is reached but has nobody to pass the call to.
    o.address = "unix:path=" + (temp.path() / "no-bus-here").string();
    FreedesktopNotifications notifications(o);
    notifications.probe(answers.answer());
    notifications.notify(reminderNotice(), answers.shown());
    ASSERT_TRUE(
        eventually([&] { return answers.probeCount() == 1 && answers.outcomeCount() == 1; }));
    EXPECT_FALSE(answers.probe(0));
    EXPECT_FALSE(answers.outcome(0).shown());
    EXPECT_NE(answers.outcome(0).error.find("no session bus"), std::string::npos)
        << answers.outcome(0).error;
  }
  // A bus without a notification service on it.
  FreedesktopNotifications notifications(options());
  notifications.probe(answers.answer());
  notifications.notify(reminderNotice(), answers.shown());
  ASSERT_TRUE(eventually([&] { return answers.probeCount() == 2 && answers.outcomeCount() == 2; }));
  EXPECT_FALSE(answers.probe(1));
  EXPECT_FALSE(answers.outcome(1).shown());
  // ServiceUnknown ends the name of the error with which a D-Bus daemon itself replies when no
  // connection owns the name called and none can be started for it.
  EXPECT_NE(answers.outcome(1).error.find("ServiceUnknown"), std::string::npos)
      << answers.outcome(1).error;
}

// A service that does not answer within the limit is given up, and the next
// call goes out again. The limit is short only where the service never
// answers, so it must pass; a refusal is told, and a service that answers is
// used, with calls that have a limit no busy machine reaches.
TEST_F(FreedesktopNotificationsTest, ASlowServiceIsGivenUpAfterTheTimeoutAndARefusalIsReported) {
  NotificationServer server(bus.address());
  ASSERT_TRUE(server.ready());
  server.silence(true);
  {
    FreedesktopNotifications impatient(options(300ms));
    impatient.probe(answers.answer());
    impatient.notify(reminderNotice(), answers.shown());
    ASSERT_TRUE(
        eventually([&] { return answers.probeCount() == 1 && answers.outcomeCount() == 1; }));
    EXPECT_FALSE(answers.probe(0));
    EXPECT_FALSE(answers.outcome(0).shown());
    EXPECT_NE(answers.outcome(0).error.find("timed out"), std::string::npos)
        << answers.outcome(0).error;

    // Both earlier calls must be counted before the baseline is taken; one counted late would
    // otherwise look like the new call going out, and the check below would pass for nothing.
    ASSERT_TRUE(eventually([&] { return server.calls() >= 2; }));
    const int before = server.calls();
    impatient.notify(reminderNotice("Again"), answers.shown());
    ASSERT_TRUE(eventually([&] { return answers.outcomeCount() == 2; }));
    EXPECT_NE(answers.outcome(1).error.find("timed out"), std::string::npos)
        << answers.outcome(1).error;
    EXPECT_TRUE(eventually([&] { return server.calls() > before; })) << "the call went out again";
  }

  server.silence(false);
  server.refuse(true);
  FreedesktopNotifications notifications(options());
  notifications.notify(reminderNotice(), answers.shown());
  ASSERT_TRUE(eventually([&] { return answers.outcomeCount() == 3; }));
  EXPECT_FALSE(answers.outcome(2).shown());
  EXPECT_NE(answers.outcome(2).error.find("Refused"), std::string::npos)
      << answers.outcome(2).error;

  server.refuse(false);
  notifications.notify(reminderNotice(), answers.shown());
  ASSERT_TRUE(eventually([&] { return answers.outcomeCount() == 4; }));
  EXPECT_TRUE(answers.outcome(3).shown()) << answers.outcome(3).error;
  // Four notices were sent in this test, but the silenced and the refused ones are not among those
  // received, so the last stands alone.
  EXPECT_EQ(server.received().size(), 1u);
}

// A service that goes away while a call waits: the call is answered at once
// (not at its timeout), and a service that comes back is used again; so is a
// bus that comes back after its daemon went.
TEST_F(FreedesktopNotificationsTest, AServiceOrABusThatGoesAwayMidRunFailsTheWaitingCallsOnly) {
  // With a limit of ten minutes, the prompt answers waited for below cannot be put down to it.
  FreedesktopNotifications notifications(options(std::chrono::minutes(10)));
  {
    NotificationServer server(bus.address());
    ASSERT_TRUE(server.ready());
    server.silence(true);
    notifications.notify(reminderNotice(), answers.shown());
    // Vanishing before the call has reached the service would test a call without a service, which
    // another test covers, instead of one left waiting.
    ASSERT_TRUE(eventually([&] { return server.calls() >= 1; }));
    server.vanish();
  }
  ASSERT_TRUE(eventually([&] { return answers.outcomeCount() == 1; }));
  EXPECT_FALSE(answers.outcome(0).shown());

  NotificationServer again(bus.address());
  ASSERT_TRUE(again.ready());
  notifications.notify(reminderNotice("Second"), answers.shown());
  ASSERT_TRUE(eventually([&] { return answers.outcomeCount() == 2; }));
  EXPECT_TRUE(answers.outcome(1).shown()) << answers.outcome(1).error;

  again.silence(true);
  notifications.notify(reminderNotice("Third"), answers.shown());
  // Second was the first call to this service, so a count of two means that Third has arrived and
  // is being held.
  ASSERT_TRUE(eventually([&] { return again.calls() >= 2; }));
  again.vanish();
  bus.stop();
  ASSERT_TRUE(eventually([&] { return answers.outcomeCount() == 3; }));
  EXPECT_FALSE(answers.outcome(2).shown());
  notifications.probe(answers.answer());
  ASSERT_TRUE(eventually([&] { return answers.probeCount() == 1; }));
  EXPECT_FALSE(answers.probe(0));

  PrivateSessionBus restarted(temp.path());
  ASSERT_TRUE(restarted.running());
  // The notifications object was given its address at the start, so the new daemon has to listen
  // at the same place to be found; starting it in the same folder brings this about.
  ASSERT_EQ(restarted.address(), bus.address());
  NotificationServer third(restarted.address());
  ASSERT_TRUE(third.ready());
  notifications.notify(reminderNotice("Fourth"), answers.shown());
  ASSERT_TRUE(eventually([&] { return answers.outcomeCount() == 4; }));
  EXPECT_TRUE(answers.outcome(3).shown()) << answers.outcome(3).error;
  // Just Fourth: the call that failed when the bus went is not sent again to the new service.
  ASSERT_EQ(third.received().size(), 1u);
  EXPECT_EQ(third.received()[0].title, "Fourth");
}

// Closing while calls wait answers each of them once.
TEST_F(FreedesktopNotificationsTest, ClosingAnswersTheCallsStillWaiting) {
  NotificationServer server(bus.address());
  ASSERT_TRUE(server.ready());
  server.silence(true);
  {
    FreedesktopNotifications notifications(options(std::chrono::minutes(10)));
    notifications.notify(reminderNotice(), answers.shown());
    notifications.probe(answers.answer());
    ASSERT_TRUE(eventually([&] { return server.calls() >= 2; }));
  }
  // Checked without waiting: the calls have to be answered by the time the destructor returns at
  // the end of the block. The exact count also catches a call answered twice.
  EXPECT_EQ(answers.outcomeCount(), 1u);
  EXPECT_FALSE(answers.outcome(0).shown());
  ASSERT_EQ(answers.probeCount(), 1u);
  EXPECT_FALSE(answers.probe(0));
}

// The ampersands that escaping itself puts in are not escaped a second time, and both kinds of
// quote stay as they are.
TEST(FreedesktopMarkupTest, EscapesOnlyWhatMarkupReads) {
  EXPECT_EQ(FreedesktopNotifications::escapedMarkup("a & b <i>c</i> \"d\" 'e'"),
            "a &amp; b &lt;i&gt;c&lt;/i&gt; \"d\" 'e'");
}

}  // namespace
}  // namespace pavisk::testing
