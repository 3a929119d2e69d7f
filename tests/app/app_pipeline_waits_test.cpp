// The application goes on while the Messages pipeline waits for a voice
// note's transcription: start-up writes server.json, the dashboard answers
// and an alert goes out; the replies come once the transcription is done, in
// message order. Real chat.db (written by quenbo-messages), real sender, real
// dashboard server; only the transcriber is a fake that holds its call.

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "core/messages/chat_db.hpp"
#include "core/store/app_store.hpp"
#include "fakes/fake_attachment_readers.hpp"
#include "support/app_fixture.hpp"
#include "support/files.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"

namespace pavisk::testing {
namespace {

// The model owns its transcriber; this one hands every call to the test's.
class SharedTranscriber final : public AudioTranscribing {
 public:
  explicit SharedTranscriber(FakeAudioTranscribing& fake) : fake_(fake) {}
  std::string transcribe(const std::filesystem::path& audioFile, std::stop_token stop) override {
    return fake_.transcribe(audioFile, std::move(stop));
  }

 private:
  FakeAudioTranscribing& fake_;
};

class AppWhileTranscribingTest : public AppFixture {
 protected:
  ~AppWhileTranscribingTest() override {
    // Whatever happened, the held call ends before the model goes.
    transcriber.release(audioPath);
    stopWatchdog();
  }

  // Releases the held transcription after `patience`, so that a model that
  // waits for it fails the test instead of hanging it.
  void startWatchdog(std::chrono::seconds patience) {
    watchdog = std::thread([this, patience] {
      std::unique_lock lock(mutex);
      if (!stopped.wait_for(lock, patience, [&] { return stopping; })) {
        watchdogFired = true;
        transcriber.release(audioPath);
      }
    });
  }
  void stopWatchdog() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    stopped.notify_all();
    if (watchdog.joinable())
      watchdog.join();
  }

  FakeAudioTranscribing transcriber;
  std::string audioPath;
  std::thread watchdog;
  std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;
  std::atomic<bool> watchdogFired = false;
};

TEST_F(AppWhileTranscribingTest, StartUpTheDashboardAndAlertsGoOnAndRepliesKeepTheirOrder) {
  initChatAfterAHandledMessage({{"alert_mode", "all"}});
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  // The backlog: a voice note, then a text.
  const auto recording = temp.path() / "note.caf";
  std::ofstream(recording) << "audio";
  const std::string voice = phone.run({"send", "--voice", recording.string()});
  phone.send("call mum");
  audioPath = *ChatDB(folder.chatDB()).message(voice)->audioPath;
  transcriber.answer(audioPath, "buy milk");
  transcriber.hold(audioPath);

  AppEnvironment env = environment();
  env.makeTranscriber = [this](std::stop_token) -> std::unique_ptr<AudioTranscribing> {
    return std::make_unique<SharedTranscriber>(transcriber);
  };
  // The real dashboard, started once the transcription is under way.
  env.makeDashboard = [this](DashboardParts parts) {
    EXPECT_TRUE(transcriber.waitUntilHeld(audioPath));
    return makeLocalDashboard(std::move(parts));
  };
  model = AppModel::make(std::move(env), loop);
  startWatchdog(kPatience);

  model->start();
  EXPECT_FALSE(watchdogFired) << "start-up waited for the transcription";
  EXPECT_TRUE(model->serverRunning);
  const Json server = Json::parse(readText(folder.root / "server.json"));
  const auto port = server.at("port").get<std::uint16_t>();
  const std::string token = server.at("token").get<std::string>();

  // The dashboard answers, also where it asks the main loop.
  HttpCall sources;
  sources.target = "/api/settings";
  sources.headers = {"Authorization: Bearer " + token};
  const HttpResult answer =
      loop.await(std::async(std::launch::async, [&] { return httpRequest(port, sources); }));
  EXPECT_EQ(answer.status, 200) << answer.body << answer.error;
  EXPECT_FALSE(watchdogFired) << "the dashboard waited for the transcription";

  // An alert goes out.
  model->quickAdd("remind me to water the plants at 3:02pm");
  model->syncAndPlan();
  clock.set(newYork().date(2026, 3, 10, 15, 2, 30).value());
  model->alertPass();
  EXPECT_FALSE(watchdogFired) << "the alert waited for the transcription";
  EXPECT_NE(phone.show().find("Water the plants"), std::string::npos) << phone.show();

  // Once the voice note is transcribed, both messages are answered in order.
  transcriber.release(audioPath);
  ASSERT_TRUE(eventually([&] {
    const std::string chat = phone.show();
    return chat.find("Buy milk") != std::string::npos && chat.find("Call mum") != std::string::npos;
  })) << phone.show();
  const std::string chat = phone.show();
  EXPECT_LT(chat.find("Buy milk"), chat.find("Call mum")) << chat;
  EXPECT_LT(chat.find("Water the plants"), chat.find("Buy milk")) << chat;
}

}  // namespace
}  // namespace pavisk::testing
