// A voice note made at test time that says its time in words goes through
// the real transcriber, the Messages pipeline and the engine: the time
// reaches the capture, as a typed "10 am" does.

#include <gtest/gtest.h>

#include <memory>

#include "core/messages/chat_db.hpp"
#include "core/store/app_store.hpp"
#include "platform/speech/speech_audio_transcriber.hpp"
#include "support/app_fixture.hpp"
#include "support/eventually.hpp"
#include "support/files.hpp"
#include "support/tools.hpp"

namespace pavisk::testing {
namespace {

// The calendar file of the one saved item whose title holds `title`.
std::string savedCalendarFile(const std::filesystem::path& calendars, const std::string& title) {
  std::string found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(calendars)) {
    if (entry.path().extension() != ".ics")
      continue;
    const std::string file = readText(entry.path());
    if (file.find(title) != std::string::npos)
      found = file;
  }
  return found;
}

TEST_F(AppFixture, AVoiceNoteThatSaysItsTimeInWordsIsSavedAtThatTime) {
  initChat("me@example.com");
  const Phone phone(QUENBO_MESSAGES_PROGRAM, folder);
  const std::string hello = phone.sendAt(start(), "hello");
  {
    auto store = AppStore::init(folder.appDatabase(), clock);
    store->setSetting("allowlist_handle", "me@example.com");
    store->setSetting("capture_replies", "on");
    // Handled before: the listener reads what came after it.
    store->recordProcessed(*ChatDB(folder.chatDB()).message(hello), "hello", "", std::nullopt,
                           false);
  }
  const auto recording = temp.path() / "note.wav";
  runTool("flite", {"-voice", "kal", "-t", "remind me to call the bank tomorrow at ten A M", "-o",
                    recording.string()});
  // Said on Tuesday 10 March 2026 at 15:00 in New York.
  phone.sendAttachmentAt(start(), recording, true);

  make([](AppEnvironment& env) {
    env.makeTranscriber = [](std::stop_token stop) -> std::unique_ptr<AudioTranscribing> {
      return std::make_unique<SpeechAudioTranscriber>("en_US", 30, SystemClock::shared(),
                                                      std::move(stop));
    };
  });
  model->start();

  ASSERT_TRUE(eventually([&] { return phone.show().find("Call the bank") != std::string::npos; }))
      << phone.show();
  const std::string chat = phone.show();
  EXPECT_NE(chat.find("⏰ Reminder: Call the bank, Tomorrow 10:00 AM"), std::string::npos) << chat;
  const std::string saved = savedCalendarFile(folder.calendars(), "Call the bank");
  EXPECT_NE(saved.find("DUE;TZID=America/New_York:20260311T100000"), std::string::npos) << saved;
}

}  // namespace
}  // namespace pavisk::testing
