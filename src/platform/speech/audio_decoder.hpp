#pragma once

// Decoding a voice note (CAF with Opus or AAC, M4A, AMR, WAV, …) into the
// 16 kHz mono 16-bit samples the recogniser listens to.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>

namespace pavisk {

// The file is not audio that can be decoded: missing, not a regular file, not
// a container of the kinds phones send, without an audio stream, or without a
// single frame that decodes. what() is the phrase the user reads.
class AudioDecodeError : public std::runtime_error {
 public:
  AudioDecodeError() : std::runtime_error("the audio couldn't be decoded") {}
};

class AudioDecoder {
 public:
  static constexpr int kSampleRate = 16000;

  // Opens the file and finds its audio stream and codec, judging the file by
  // its contents, not its name. Throws AudioDecodeError.
  explicit AudioDecoder(const std::filesystem::path& file);
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  // Decodes the whole stream and hands the samples over in blocks, in order,
  // so memory stays bounded however long the recording. Packets that fail to
  // decode are skipped (a truncated or damaged file gives what it holds);
  // throws AudioDecodeError when packets were there and none decoded. A
  // stream with no packets hands over nothing. Once only.
  void decode(const std::function<void(std::span<const std::int16_t>)>& consume);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pavisk
