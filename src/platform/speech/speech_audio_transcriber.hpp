#pragma once

// The voice-note transcriber: waits for the audio file, decodes it and
// recognises its words on this machine.

#include <filesystem>
#include <stop_token>
#include <string>

#include "support/clock.hpp"
#include "ports/audio_transcribing.hpp"

namespace pavisk {

class SpeechAudioTranscriber final : public AudioTranscribing {
 public:
  // `locale` is the language the voice notes are expected in ("en_US");
  // `fileWait` how many seconds transcribe() waits for the file to arrive
  // whole. The clock paces that wait; a stop request ends it at once (when
  // the program quits).
  SpeechAudioTranscriber(std::string locale, double fileWait, Clock& clock = SystemClock::shared(),
                         std::stop_token stop = {});

  const std::string& locale() const { return locale_; }
  double fileWait() const { return fileWait_; }

  // The words spoken in the file, trimmed and never empty, with the numbers
  // of times, dates and durations in digits (spoken_numbers.hpp). Throws
  // TranscriptionError (the file never arrived, no model for the locale, no
  // words heard), AudioDecodeError (not audio it can decode) or the
  // recogniser's own std::runtime_error. Keeps nothing between calls, so one
  // transcriber serves calls from several threads at once; beyond one per
  // processor, the calls of all transcribers wait for each other once their
  // file has arrived. A stop requested on `stop` or on the transcriber's own
  // token ends the wait for the file.
  std::string transcribe(const std::filesystem::path& audioFile,
                         std::stop_token stop = {}) override;

 private:
  std::string locale_;
  double fileWait_;
  Clock* clock_;
  std::stop_token stop_;
};

}  // namespace pavisk
