#include "platform/speech/speech_audio_transcriber.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/text.hpp"
#include "fakes/stepping_clock.hpp"
#include "platform/speech/audio_decoder.hpp"
#include "platform/speech/speech_recognizer.hpp"
#include "support/failures.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"
#include "support/tools.hpp"

namespace pavisk {
namespace {

using testing::runTool;
using testing::SteppingClock;
using testing::TempFolder;
using testing::thrown;

// Real recordings, made once for the suite: a voice says "buy milk tomorrow"
// (flite's "kal" voice: the recogniser's general model hears espeak-ng's
// "milk" as "mail"), converted to what phones send.
class SpeechAudioTranscriberTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<TempFolder>();
    speak("buy milk tomorrow", path("speech.wav"));
    const std::string wav = path("speech.wav");
    runTool("ffmpeg", {"-loglevel", "error", "-i", wav, "-ac", "1", "-ar", "48000", "-c:a",
                       "libopus", "-b:a", "24k", "-f", "caf", path("Audio Message.caf")});
    runTool("ffmpeg", {"-loglevel", "error", "-i", wav, "-ac", "1", "-c:a", "aac", "-b:a", "48k",
                       "-f", "mp4", path("Audio Message.m4a")});
    runTool("sox", {wav, "-r", "8000", "-c", "1", "-t", "amr-nb", path("Audio Message.amr")});
    runTool("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono", "-t",
                       "2", "-c:a", "libopus", "-f", "caf", path("silence.caf")});
  }
  static void TearDownTestSuite() { folder_.reset(); }

  static void speak(const std::string& words, const std::string& file) {
    runTool("flite", {"-voice", "kal", "-t", words, "-o", file});
  }
  static std::string path(const std::string& name) { return (*folder_ / name).string(); }
  static void writeBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  SteppingClock clock;
  SpeechAudioTranscriber transcriber{"en_US", 30, clock};

 private:
  static std::unique_ptr<TempFolder> folder_;
};

std::unique_ptr<TempFolder> SpeechAudioTranscriberTest::folder_;

TEST_F(SpeechAudioTranscriberTest, TranscribesWhatPhonesSendOneTranscriberForCallsAtOnce) {
  // A WAV recording under a .caf name is judged by its contents.
  std::filesystem::copy_file(path("speech.wav"), path("recording.caf"),
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<std::future<std::string>> calls;
  const std::vector<std::string> files = {"Audio Message.caf", "Audio Message.m4a",
                                          "Audio Message.amr", "recording.caf"};
  for (const std::string& name : files) {
    // Each call waits on a clock of its own; the stepping clock serves one thread.
    calls.push_back(std::async(std::launch::async, [name] {
      SteppingClock own;
      return SpeechAudioTranscriber("en_US", 30, own).transcribe(path(name));
    }));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string text = calls[i].get();
    EXPECT_NE(text.find("milk"), std::string::npos) << files[i] << ": " << text;
    EXPECT_EQ(text, text::trimWhitespaceAndNewlines(text)) << files[i];
  }
}

// Times and dates said in words come out in digits, as the capture reads
// them; the rest of what the recogniser heard is its own affair.
TEST_F(SpeechAudioTranscriberTest, SpokenTimesAndDatesComeOutInDigits) {
  struct SpokenNote {
    const char* said;
    const char* written;
  };
  const SpokenNote notes[] = {
      {"remind me to call the bank tomorrow at ten A M", "tomorrow at 10 am"},
      {"remind me to call the bank at seven pm tomorrow", "at 7 pm tomorrow"},
      {"call the plumber on friday at three pm", "friday at 3 pm"},
      {"dentist at five thirty pm on friday", "at 5:30 pm on friday"},
      {"meeting at half past three tomorrow", "at 3:30 tomorrow"},
      {"pay the rent on the twenty first", "on the 21st"},
  };
  int n = 0;
  for (const SpokenNote& note : notes) {
    const std::string file = path("spoken-" + std::to_string(++n) + ".wav");
    speak(note.said, file);
    const std::string text = transcriber.transcribe(file);
    EXPECT_NE(text.find(note.written), std::string::npos) << note.said << " → " << text;
  }
}

TEST_F(SpeechAudioTranscriberTest, SilenceHasNoSpeech) {
  const auto error =
      thrown<TranscriptionError>([&] { transcriber.transcribe(path("silence.caf")); });
  ASSERT_TRUE(error) << "silence was transcribed";
  EXPECT_EQ(error->kind(), TranscriptionError::Kind::empty);
  EXPECT_STREQ(error->what(), "no speech found");
}

TEST_F(SpeechAudioTranscriberTest, WhatIsNotAudioGivesTheDecodeErrorWithoutHanging) {
  // Random bytes; a picture under an audio name; a recording cut before its
  // index; an empty file (it exists at the deadline); a playlist that would
  // pull in another file; a folder; a pipe that nobody writes.
  writeBytes("garbage.caf", std::string(4096, '\x5a'));
  writeBytes("picture.m4a", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\0'));
  const std::string m4a = testing::readText(path("Audio Message.m4a"));
  writeBytes("cut.m4a", m4a.substr(0, m4a.size() * 6 / 10));
  writeBytes("empty.caf", "");
  writeBytes("playlist.m4a", "#EXTM3U\n#EXTINF:2,\n" + path("speech.wav") + "\n#EXT-X-ENDLIST\n");
  std::filesystem::create_directories(path("folder.caf"));
  ASSERT_EQ(::mkfifo(path("pipe.caf").c_str(), 0600), 0);

  for (const char* name : {"garbage.caf", "picture.m4a", "cut.m4a", "empty.caf", "playlist.m4a",
                           "folder.caf", "pipe.caf"}) {
    SteppingClock own;
    SpeechAudioTranscriber fresh("en_US", 30, own);
    const auto error = thrown<AudioDecodeError>([&] { fresh.transcribe(path(name)); });
    ASSERT_TRUE(error) << name;
    EXPECT_STREQ(error->what(), "the audio couldn't be decoded") << name;
  }
}

TEST_F(SpeechAudioTranscriberTest, AFileThatNeverArrivesIsMissingAfterTheWait) {
  const auto error =
      thrown<TranscriptionError>([&] { transcriber.transcribe(path("Audio Message 2.caf")); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), TranscriptionError::Kind::fileMissing);
  EXPECT_STREQ(error->what(), "voice message file never arrived (Audio Message 2.caf)");
  EXPECT_GE(clock.elapsed(), 30);
}

TEST_F(SpeechAudioTranscriberTest, ALanguageWithoutAModelIsUnsupported) {
  SpeechAudioTranscriber german("de_DE", 30, clock);
  const auto error =
      thrown<TranscriptionError>([&] { german.transcribe(path("Audio Message.caf")); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), TranscriptionError::Kind::unsupportedLocale);
  EXPECT_STREQ(error->what(), "on-device speech recognition doesn't support this language");
}

TEST_F(SpeechAudioTranscriberTest, LongRecordingsAreRecognisedInStretchesJoinedInOrder) {
  // Two sentences a second apart, recognised in stretches of at most three
  // seconds: the cut falls in the pause.
  speak("buy milk tomorrow", path("first.wav"));
  speak("call the dentist tomorrow morning", path("second.wav"));
  runTool("sox", {path("first.wav"), path("gap.wav"), "pad", "0", "1"});
  runTool("sox", {path("gap.wav"), path("second.wav"), path("both.wav")});

  const std::optional<SpeechModel> model = SpeechRecognizer::modelFor("en_US");
  ASSERT_TRUE(model);
  SpeechRecognizer recognizer(*model, 3);
  AudioDecoder(path("both.wav")).decode([&](std::span<const std::int16_t> samples) {
    recognizer.listen(samples);
  });
  const std::vector<std::string> stretches = recognizer.finish();
  ASSERT_EQ(stretches.size(), 2u) << ::testing::PrintToString(stretches);
  EXPECT_NE(stretches[0].find("milk"), std::string::npos) << stretches[0];
  EXPECT_NE(stretches[1].find("dentist"), std::string::npos) << stretches[1];
}

TEST(SpeechRecognizerTest, EveryEnglishLocaleHasTheInstalledModelAndNoOtherLanguage) {
  for (const char* locale : {"en_US", "en-GB", "en", "EN_au.UTF-8", "en_IN@calendar=gregorian"})
    EXPECT_TRUE(SpeechRecognizer::modelFor(locale)) << locale;
  for (const char* locale : {"de_DE", "fr", "", "eng", "es-419"})
    EXPECT_FALSE(SpeechRecognizer::modelFor(locale)) << locale;

  // A language whose model files are not installed has none.
  TempFolder empty;
  EXPECT_FALSE(SpeechRecognizer::modelFor("en_US", empty.path()));
}

}  // namespace
}  // namespace pavisk
