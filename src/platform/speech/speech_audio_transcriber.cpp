#include "platform/speech/speech_audio_transcriber.hpp"

#include <utility>

#include "support/attachment_file.hpp"
#include "support/either_stop.hpp"
#include "support/processor_slots.hpp"
#include "support/text.hpp"
#include "platform/speech/audio_decoder.hpp"
#include "platform/speech/speech_recognizer.hpp"
#include "platform/speech/spoken_numbers.hpp"

namespace pavisk {

namespace {

// Voice notes decoded and recognised at the same time, in the whole
// process: one per processor (the pipeline reads a batch's notes side by
// side, and each recogniser holds its model).
ProcessorSlots& voiceNoteSlots() {
  static ProcessorSlots slots;
  return slots;
}

}  // namespace

SpeechAudioTranscriber::SpeechAudioTranscriber(std::string locale, double fileWait, Clock& clock,
                                               std::stop_token stop)
    : locale_(std::move(locale)), fileWait_(fileWait), clock_(&clock), stop_(std::move(stop)) {}

std::string SpeechAudioTranscriber::transcribe(const std::filesystem::path& audioFile,
                                               std::stop_token stop) {
  const EitherStop stopped(stop_, stop);
  if (!AttachmentFile::waitUntilComplete(audioFile, fileWait_, *clock_, stopped.token()))
    throw TranscriptionError::fileMissing(audioFile.filename().string());
  const ProcessorSlots::Held slot(voiceNoteSlots());

  const std::optional<SpeechModel> model = SpeechRecognizer::modelFor(locale_);
  if (!model)
    throw TranscriptionError::unsupportedLocale();

  // Opened before the model is loaded: a file that is not audio fails fast.
  AudioDecoder decoder(audioFile);
  SpeechRecognizer recognizer(*model);
  decoder.decode([&](std::span<const std::int16_t> samples) { recognizer.listen(samples); });

  // Each stretch of speech is a sequence of words; one space keeps the words
  // of two stretches apart.
  std::string text;
  for (const std::string& stretch : recognizer.finish())
    text += (text.empty() ? "" : " ") + stretch;
  text = text::trimWhitespaceAndNewlines(text);
  if (text.empty())
    throw TranscriptionError::empty();
  // The capture reads times, dates and durations in digits, as typed.
  return spokenNumbersInDigits(text);
}

}  // namespace pavisk
