#pragma once

// The application model over a temporary data folder, as the program builds
// it, with the desktop services, the dashboard server and the clock replaced
// by fakes that record into one journal. The calendar folder, the app
// database and (when a test makes one) chat.db are real; replies are sent
// through the Messages stand-in.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_model.hpp"
#include "core/messages/chat_db.hpp"
#include "core/store/app_store.hpp"
#include "fakes/fake_desktop.hpp"
#include "fakes/fake_page_fetcher.hpp"
#include "fakes/manual_clock.hpp"
#include "fakes/recording_calendar_store.hpp"
#include "platform/messages/message_sender.hpp"
#include "platform/model/unavailable_language_model.hpp"
#include "support/messages_channel.hpp"
#include "support/temp_folder.hpp"

namespace pavisk::testing {

class AppFixture : public ::testing::Test {
 protected:
  AppFixture() : folder{temp.path()} {}

  // 2026-03-10 15:00 in New York.
  static Date start() { return newYork().date(2026, 3, 10, 15, 0).value(); }
  static Calendar newYork() { return *Calendar::inZone("America/New_York"); }

  AppEnvironment environment() {
    AppEnvironment env(newYork());
    env.dataFolder = folder.root;
    env.appDatabase = folder.appDatabase();
    env.chatDB = folder.chatDB();
    env.clock = &clock;
    env.locale = "en_US";
    std::optional<std::string> problem;
    calendarStore = std::make_shared<RecordingCalendarStore>(
        openCalendarFolder(folder.calendars(), env.calendar, problem), journal);
    env.calendars = calendarStore;
    env.model = std::make_shared<UnavailableLanguageModel>();
    env.pages = pages;
    env.makeSender = [this](const std::string& guid) -> std::unique_ptr<MessageSending> {
      journal.add("sender " + guid);
      MessageSender::Options options;
      options.program = QUENBO_MESSAGES_PROGRAM;
      options.database = folder.chatDB();
      options.timeoutSeconds = kPatienceSeconds;
      return std::make_unique<MessageSender>(MessageSender::Target::chat(guid), options);
    };
    env.automationStatus = [this] {
      journal.add("automation");
      return automation;
    };
    env.power = power;
    env.inhibitor = inhibitor;
    env.session = session;
    env.loginItem = loginItem;
    env.opener = opener;
    env.makeDashboard = [this](DashboardParts parts) -> std::unique_ptr<DashboardServer> {
      journal.add("server.make");
      token = parts.token;
      return std::make_unique<FakeDashboardServer>(journal, parts.token, serverPort);
    };
    return env;
  }

  AppModel& make() {
    model = AppModel::make(environment(), loop);
    return *model;
  }
  // The model over the environment as `adjust` leaves it (another language
  // model, page fetcher or calendar store).
  AppModel& make(const std::function<void(AppEnvironment&)>& adjust) {
    AppEnvironment env = environment();
    adjust(env);
    model = AppModel::make(std::move(env), loop);
    return *model;
  }

  // Makes chat.db with a self-chat for the handle.
  void initChat(const std::string& handle = "me@example.com") {
    Phone(QUENBO_MESSAGES_PROGRAM, folder).init(handle);
  }

  // Makes chat.db with the self-chat of me@example.com and a message from
  // the phone, and the app database with that handle, capture replies on,
  // the `settings` and that message handled before: the listener reads what
  // comes after it.
  void initChatAfterAHandledMessage(
      const std::vector<std::pair<std::string, std::string>>& settings = {}) {
    initChat("me@example.com");
    const std::string hello = Phone(QUENBO_MESSAGES_PROGRAM, folder).send("hello");
    auto store = AppStore::init(folder.appDatabase(), clock);
    store->setSetting("allowlist_handle", "me@example.com");
    store->setSetting("capture_replies", "on");
    for (const auto& [key, value] : settings)
      store->setSetting(key, value);
    store->recordProcessed(*ChatDB(folder.chatDB()).message(hello), "hello", "", std::nullopt,
                           false);
  }

  ~AppFixture() override {
    if (model)
      model->shutdown();
    model.reset();
  }

  TempFolder temp;
  DataFolder folder;
  ManualClock clock{start()};
  MainLoop loop;
  Journal journal;
  int automation = 0;
  std::optional<int> serverPort = 47821;
  std::string token;
  std::shared_ptr<RecordingCalendarStore> calendarStore;
  std::shared_ptr<FakePowerSource> power = std::make_shared<FakePowerSource>();
  std::shared_ptr<FakeIdleInhibitor> inhibitor = std::make_shared<FakeIdleInhibitor>(journal);
  std::shared_ptr<FakeSessionState> session = std::make_shared<FakeSessionState>();
  std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
  std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
  std::shared_ptr<FakePageFetcher> pages = std::make_shared<FakePageFetcher>();
  std::shared_ptr<AppModel> model;
};

}  // namespace pavisk::testing
