#pragma once

// Speech recognition on this machine with the installed pocketsphinx models:
// 16 kHz mono samples in, the words of each stretch of speech out.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pavisk {

// The files of one language's model.
struct SpeechModel {
  std::filesystem::path acousticModel;  // a folder
  std::filesystem::path languageModel;
  std::filesystem::path dictionary;
  bool operator==(const SpeechModel&) const = default;
};

class SpeechRecognizer {
 public:
  // The longest stretch recognised at once. Audio is cut at its quietest
  // moment before this, so memory stays bounded however long the recording.
  static constexpr double kMaxUtteranceSeconds = 20;

  // The installed model that serves a locale ("en_US", "en-GB", "en"), found
  // under `modelRoot` (the installed models by default): every English locale
  // is served by the US English model; other languages have none, and so has
  // any language whose model files are missing.
  static std::optional<SpeechModel> modelFor(std::string_view locale);
  static std::optional<SpeechModel> modelFor(std::string_view locale,
                                             const std::filesystem::path& modelRoot);

  // Loads the model; throws std::runtime_error when it cannot be loaded.
  explicit SpeechRecognizer(const SpeechModel& model,
                            double maxUtteranceSeconds = kMaxUtteranceSeconds);
  ~SpeechRecognizer();
  SpeechRecognizer(const SpeechRecognizer&) = delete;
  SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

  // Takes the next samples (16 kHz, mono).
  void listen(std::span<const std::int16_t> samples);
  // Recognises what is left and returns the words of every stretch of speech,
  // in order, one text per stretch; stretches without words give nothing.
  // Throws std::runtime_error when the recogniser fails.
  std::vector<std::string> finish();

 private:
  void recognize(std::size_t count);

  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
  std::size_t maxSamples_;
  std::vector<std::int16_t> pending_;
  std::vector<std::string> results_;
};

}  // namespace pavisk
