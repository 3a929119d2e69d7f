// The entry point of quenbo-speech.so.

#include "platform/speech/speech_module.hpp"

#include <type_traits>

#include "platform/speech/speech_audio_transcriber.hpp"

extern "C" __attribute__((visibility("default"))) pavisk::AudioTranscribing*
pavisk_speech_transcriber_v2(const char* locale, double fileWait, pavisk::Clock* clock,
                             const std::stop_token* stop) noexcept {
  if (locale == nullptr || clock == nullptr || stop == nullptr)
    return nullptr;
  try {
    // The transcriber stores the clock's address, so the clock must outlive it; the stop token is
    // copied.
    return new pavisk::SpeechAudioTranscriber(locale, fileWait, *clock, *stop);
  } catch (...) {
    return nullptr;
  }
}

// Looking a symbol up by name checks no types, so a signature that drifts from SpeechModuleEntry
// must fail the build here.
static_assert(std::is_same_v<decltype(&pavisk_speech_transcriber_v2), pavisk::SpeechModuleEntry>);
