#pragma once

// A voice transcriber and an image reader that answer from a table of files:
// each file's result, or the error to throw for it. A file they were not
// told about has no speech, or never arrived. A file the test holds keeps
// its call waiting, as a file that has not arrived yet or a long recording
// does, until the test releases it or the caller asks the call to stop (it
// then fails as for a file it was not told about).

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "ports/audio_transcribing.hpp"
#include "ports/image_reading.hpp"
#include "support/eventually.hpp"

namespace pavisk::testing {

// The table both fakes keep.
template <class Result, class Error>
class AnswersByFile {
 public:
  void answer(const std::string& path, Result result) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(path, std::move(result));
  }
  void fail(const std::string& path, Error error) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(path, std::move(error));
  }
  // The files asked about, in order.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // Calls for the file wait until release().
  void hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    held_.insert(path);
  }
  void release(const std::string& path) {
    {
      std::lock_guard lock(mutex_);
      held_.erase(path);
    }
    changed_.notify_all();
  }
  // Waits until a call for the held file is waiting; false when none came
  // within `patience`.
  bool waitUntilHeld(const std::string& path, std::chrono::seconds patience = kPatience) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return waiting_.contains(path); });
  }

 protected:
  Result lookUp(const std::filesystem::path& file, const std::function<Error()>& unknown,
                const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    calls_.push_back(file.string());
    if (held_.contains(file.string())) {
      waiting_.insert(file.string());
      changed_.notify_all();
      const bool released =
          changed_.wait(lock, stop, [&] { return !held_.contains(file.string()); });
      waiting_.erase(waiting_.find(file.string()));
      if (!released)
        throw unknown();
    }
    const auto found = answers_.find(file.string());
    if (found == answers_.end())
      throw unknown();
    if (const auto* error = std::get_if<Error>(&found->second))
      throw *error;
    return std::get<Result>(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::map<std::string, std::variant<Result, Error>> answers_;
  std::vector<std::string> calls_;
  std::set<std::string> held_;
  std::multiset<std::string> waiting_;
};

class FakeAudioTranscribing final : public AudioTranscribing,
                                    public AnswersByFile<std::string, TranscriptionError> {
 public:
  std::string transcribe(const std::filesystem::path& audioFile,
                         std::stop_token stop = {}) override {
    return lookUp(audioFile, [] { return TranscriptionError::empty(); }, stop);
  }
};

class FakeImageReading final : public ImageReading,
                               public AnswersByFile<SeenImage, ImageReadError> {
 public:
  SeenImage read(const std::filesystem::path& imageFile, std::stop_token stop = {}) override {
    return lookUp(
        imageFile, [&] { return ImageReadError::fileMissing(imageFile.filename().string()); },
        stop);
  }
};

}  // namespace pavisk::testing
