#pragma once

// The transcriber as a module of its own (quenbo-speech.so). The program
// loads it the first time a voice note needs it, so a program that hears no
// voice notes never maps libav* and pocketsphinx.

#include <stop_token>

#include "support/clock.hpp"
#include "ports/audio_transcribing.hpp"

namespace pavisk {

inline constexpr const char* kSpeechModuleFile = "quenbo-speech.so";

// The name of the entry point. Its version changes with its arguments and
// with the interface of what it makes, so a module left over from another
// build is not found rather than misused.
inline constexpr const char* kSpeechModuleEntry = "pavisk_speech_transcriber_v2";

// The entry point: a new SpeechAudioTranscriber with these arguments (see its
// constructor; `clock` and `stop` are read, not kept), which the caller owns
// and deletes; null when it could not be made. Never throws.
using SpeechModuleEntry = AudioTranscribing* (*)(const char* locale, double fileWait, Clock* clock,
                                                 const std::stop_token* stop) noexcept;

}  // namespace pavisk
