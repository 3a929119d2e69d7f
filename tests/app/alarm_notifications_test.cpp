// The items' own alarms as the application fires them: desktop notices on a
// private session bus with a notification service of the test's own, or,
// without a bus, the chat's alert through the Messages stand-in.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/system/freedesktop_notifications.hpp"
#include "support/app_fixture.hpp"
#include "support/notification_server.hpp"
#include "support/session_bus.hpp"

namespace pavisk::testing {
namespace {

using namespace std::chrono_literals;

// Each test picks the bus address the model gets, which decides whether its alarms go to the
// desktop or to the chat.
class AlarmNotificationsTest : public AppFixture {
 protected:
  // Makes the model without starting it, so that a test can set the handle first.
  AppModel& makeOn(const std::string& address) {
    AppEnvironment env = environment();
    FreedesktopNotifications::Options options;
    options.address = address;
    options.callTimeout = kPatience;
    env.notifications = std::make_shared<FreedesktopNotifications>(options);
    model = AppModel::make(std::move(env), loop);
    return *model;
  }

  // Stands for quitting and opening the program again on the same folder. References to the old
  // model dangle afterwards, so the tests go on through `model`.
  void restart(const std::string& address) {
    model->shutdown();
    model.reset();
    makeOn(address).start();
  }

  // A timed reminder saved as the chat saves one: with its alarm at its due
  // time, to the minute (a due date keeps no seconds).
  PavItem saveReminder(const std::string& title, Date due) {
    ResolvedCapture capture;
    capture.guess.kind = ItemKind::reminder;
    capture.guess.title = title;
    // The phrase is fixed text that fits the callers: they pass a due time 60 s ahead, and the
    // first test's notice reads 3:01 PM for it.
    capture.date = ResolvedDate{due, std::nullopt, true, "at 3:01 pm"};
    return model->items().create(capture);
  }

  // The calendar file that holds `title`.
  std::string calendarFile(const std::string& title) {
    // Gives the whole text of the first .ics file that contains the title, at any depth, or an
    // empty string when none does.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.calendars())) {
      if (entry.path().extension() != ".ics")
        continue;
      std::ifstream in(entry.path());
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find(title) != std::string::npos)
        return text;
    }
    return {};
  }

  TempFolder busFolder;
};

TEST_F(AlarmNotificationsTest, AnAlarmShowsOneNoticeWhoseDoneCompletesTheItemAndNoRestartRepeats) {
  // The bus and its notification server come before the model, which finds the service when it
  // starts. Both outlive the restart, so the server's count covers both runs.
  PrivateSessionBus bus(busFolder.path());
  ASSERT_TRUE(bus.running());
  NotificationServer server(bus.address());
  ASSERT_TRUE(server.ready());
  initChat();
  AppModel& m = makeOn(bus.address());
  m.handle = "me@example.com";
  m.start();
  EXPECT_EQ(m.alarmPath.get(), AlarmPath::desktop);
  EXPECT_NE(m.statusText().find("\nAlarms: desktop notifications"), std::string::npos)
      << m.statusText();

  const PavItem item = saveReminder("Call the bank", clock.now().adding(60));
  EXPECT_TRUE(item.hasAlarms);
  // Planning ahead of the due time must not show anything; the notice belongs to the pass made
  // once 60 s have gone by.
  m.syncAndPlan();
  EXPECT_TRUE(server.received().empty());
  clock.advance(60);
  m.alertPass();
  ASSERT_EQ(server.received().size(), 1u);
  const auto notice = server.received()[0];
  EXPECT_EQ(notice.title, "Call the bank");
  EXPECT_EQ(notice.body, "Due 3:01 PM · Reminders");
  EXPECT_EQ(notice.actions, (std::vector<std::string>{"done", "Done", "snooze", "Snooze 1h"}));
  // A later pass finds the alarm already fired and leaves the count at one.
  clock.advance(20);
  m.alertPass();
  EXPECT_EQ(server.received().size(), 1u);

  // The item is still open here, so the completion seen below comes from the Done button.
  EXPECT_EQ(calendarFile("Call the bank").find("STATUS:COMPLETED"), std::string::npos);
  // The action travels over the bus and is handled in its own time, hence the polling of the
  // calendar file.
  server.invoke(notice.id, "done");
  ASSERT_TRUE(eventually([&] {
    return calendarFile("Call the bank").find("STATUS:COMPLETED") != std::string::npos;
  })) << calendarFile("Call the bank");

  // The chat heard nothing of it: the desktop had it.
  EXPECT_EQ(Phone(QUENBO_MESSAGES_PROGRAM, folder).show().find("Call the bank"), std::string::npos);

  restart(bus.address());
  clock.advance(20);
  model->alertPass();
  EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(AlarmNotificationsTest, WithoutABusAlertsOnSendsTheChatAlertForTheReminderOnce) {
  initChat();
  // Nothing creates a socket at this path, so connecting to the bus fails and the alarm path falls
  // back to the chat.
  const std::string nowhere = "unix:path=" + (busFolder.path() / "no-bus").string();
  AppModel& m = makeOn(nowhere);
  m.handle = "me@example.com";
  m.start();
  ASSERT_TRUE(m.listenerRunning.get());
  // Turns alerts on with the command's own text, run on the engine's queue as the engine's work
  // is.
  m.engine().queue().call(
      [&] { return m.engine().handle("alerts on", std::nullopt, std::nullopt, true); });
  EXPECT_EQ(m.alarmPath.get(), AlarmPath::chat);
  EXPECT_NE(m.statusText().find("\nAlarms: chat alerts (no notification service)"),
            std::string::npos)
      << m.statusText();

  saveReminder("Call the bank", clock.now().adding(60));
  m.syncAndPlan();
  clock.advance(60);
  m.alertPass();
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  ASSERT_TRUE(eventually([&] {
    return phone.show().find("\u23F0 Call the bank \u00B7 due now") != std::string::npos;
  })) << phone.show();

  clock.advance(20);
  m.alertPass();
  restart(nowhere);
  clock.advance(20);
  model->alertPass();
  // Sends whatever is still queued before the chat is read, so that a repeated alert would show up
  // in it.
  model->drainOutbox();
  const std::string chat = phone.show();
  // The first and last places of the title are the same when it occurs once. The wait above
  // already proved that it occurs.
  EXPECT_EQ(chat.find("Call the bank"), chat.rfind("Call the bank")) << chat;
}

}  // namespace
}  // namespace pavisk::testing
