#pragma once

// A transcriber that answers from a table of files: each file's transcript,
// or the error to throw for it. A file it was not told about has no speech.

#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "ports/audio_transcribing.hpp"

namespace pavisk::testing {

class FakeAudioTranscribing final : public AudioTranscribing {
 public:
  std::string transcribe(const std::filesystem::path& audioFile) override {
    std::lock_guard lock(mutex_);
    calls_.push_back(audioFile.string());
    const auto found = answers_.find(audioFile.string());
    if (found == answers_.end())
      throw TranscriptionError::empty();
    if (const auto* error = std::get_if<TranscriptionError>(&found->second))
      throw *error;
    return std::get<std::string>(found->second);
  }

  void answer(const std::string& path, std::string transcript) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(path, std::move(transcript));
  }
  void fail(const std::string& path, TranscriptionError error) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(path, std::move(error));
  }
  // The files it was asked to transcribe, in order.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::variant<std::string, TranscriptionError>> answers_;
  std::vector<std::string> calls_;
};

}  // namespace pavisk::testing
