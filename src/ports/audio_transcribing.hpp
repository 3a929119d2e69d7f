#pragma once

// Turning a voice message into text. The message pipeline holds its
// transcriber through this interface; the speech service implements it and
// tests use a fake.

#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace pavisk {

// The transcriber's own failures; what() is the short phrase the pipeline puts
// into its reply ("... (no speech found). Try again or type it.").
class TranscriptionError : public std::runtime_error {
 public:
  enum class Kind { fileMissing, unsupportedLocale, empty };

  // The audio file was not there in time; `name` is its last path component.
  static TranscriptionError fileMissing(const std::string& name) {
    return TranscriptionError(Kind::fileMissing, "voice message file never arrived (" + name + ")");
  }
  static TranscriptionError unsupportedLocale() {
    return TranscriptionError(Kind::unsupportedLocale,
                              "on-device speech recognition doesn't support this language");
  }
  static TranscriptionError empty() { return TranscriptionError(Kind::empty, "no speech found"); }

  Kind kind() const { return kind_; }

 private:
  TranscriptionError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind_;
};

class AudioTranscribing {
 public:
  virtual ~AudioTranscribing() = default;
  // The words spoken in the audio file, trimmed and never empty. Blocks while
  // the file arrives and is recognised; throws TranscriptionError or the
  // speech service's own error. A stop requested on `stop` ends the wait for
  // the file at once, as its deadline would.
  virtual std::string transcribe(const std::filesystem::path& audioFile,
                                 std::stop_token stop = {}) = 0;
};

}  // namespace pavisk
