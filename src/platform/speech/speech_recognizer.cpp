#include "platform/speech/speech_recognizer.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <system_error>

#ifndef QUENBO_SPEECH_MODEL_DIR
#define QUENBO_SPEECH_MODEL_DIR "/usr/share/pocketsphinx/model"
#endif

namespace pavisk {

namespace {

constexpr int kSampleRate = 16000;
// Cuts are looked for in 10 ms frames; the quietest 200 ms window wins.
constexpr std::size_t kFrame = kSampleRate / 100;
constexpr std::size_t kQuietWindowFrames = 20;

// pocketsphinx writes its progress to stderr; the caller reports failures.
void quietRecognizer() {
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

// "en_US.UTF-8" → "en".
std::string languageOf(std::string_view locale) {
  std::string language(locale.substr(0, locale.find_first_of("_-.@")));
  std::transform(language.begin(), language.end(), language.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return language;
}

bool present(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

// Where in samples[from, to) to cut: the middle of the quietest 200 ms.
std::size_t quietestPoint(const std::vector<std::int16_t>& samples, std::size_t from,
                          std::size_t to) {
  std::vector<double> energy;
  for (std::size_t start = from; start + kFrame <= to; start += kFrame) {
    double sum = 0;
    for (std::size_t i = start; i < start + kFrame; ++i)
      sum += static_cast<double>(samples[i]) * samples[i];
    energy.push_back(sum);
  }
  if (energy.size() <= kQuietWindowFrames)
    return to;
  double window = 0;
  for (std::size_t i = 0; i < kQuietWindowFrames; ++i)
    window += energy[i];
  double best = window;
  std::size_t bestStart = 0;
  for (std::size_t i = kQuietWindowFrames; i < energy.size(); ++i) {
    window += energy[i] - energy[i - kQuietWindowFrames];
    if (window < best) {
      best = window;
      bestStart = i + 1 - kQuietWindowFrames;
    }
  }
  return from + (bestStart + kQuietWindowFrames / 2) * kFrame;
}

}  // namespace

struct SpeechRecognizer::Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* decoder = nullptr;
  ~Decoder() {
    if (decoder != nullptr)
      ps_free(decoder);
    if (config != nullptr)
      cmd_ln_free_r(config);
  }
};

std::optional<SpeechModel> SpeechRecognizer::modelFor(std::string_view locale) {
  return modelFor(locale, QUENBO_SPEECH_MODEL_DIR);
}

std::optional<SpeechModel> SpeechRecognizer::modelFor(std::string_view locale,
                                                      const std::filesystem::path& modelRoot) {
  // The one language model installed with the system's packages; its accent
  // is American, and it serves every English locale better than nothing.
  if (languageOf(locale) != "en")
    return std::nullopt;
  const std::filesystem::path folder = modelRoot / "en-us";
  SpeechModel model{folder / "en-us", folder / "en-us.lm.bin", folder / "cmudict-en-us.dict"};
  if (!present(model.acousticModel / "mdef") || !present(model.languageModel) ||
      !present(model.dictionary))
    return std::nullopt;
  return model;
}

SpeechRecognizer::SpeechRecognizer(const SpeechModel& model, double maxUtteranceSeconds)
    : decoder_(std::make_unique<Decoder>()),
      maxSamples_(static_cast<std::size_t>(std::max(maxUtteranceSeconds, 1.0) * kSampleRate)) {
  quietRecognizer();
  // No "-logfn": it reopens one log file shared by every decoder in the
  // process, under the feet of decoders on other threads.
  decoder_->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(),
                                 "-lm", model.languageModel.c_str(), "-dict",
                                 model.dictionary.c_str(), static_cast<char*>(nullptr));
  if (decoder_->config != nullptr)
    decoder_->decoder = ps_init(decoder_->config);
  if (decoder_->decoder == nullptr)
    throw std::runtime_error("the speech model couldn't be loaded");
}

SpeechRecognizer::~SpeechRecognizer() = default;

void SpeechRecognizer::listen(std::span<const std::int16_t> samples) {
  while (!samples.empty()) {
    const std::size_t room = maxSamples_ - pending_.size();
    const std::size_t take = std::min(room, samples.size());
    pending_.insert(pending_.end(), samples.begin(), samples.begin() + take);
    samples = samples.subspan(take);
    if (pending_.size() >= maxSamples_)
      recognize(quietestPoint(pending_, maxSamples_ / 2, pending_.size()));
  }
}

std::vector<std::string> SpeechRecognizer::finish() {
  if (!pending_.empty())
    recognize(pending_.size());
  return std::move(results_);
}

// Recognises the first `count` pending samples as one utterance. The whole
// utterance is given at once, so the cepstral mean is taken over all of it,
// which recognises a short note far better than a running estimate.
void SpeechRecognizer::recognize(std::size_t count) {
  ps_decoder_t* decoder = decoder_->decoder;
  if (ps_start_utt(decoder) < 0 ||
      ps_process_raw(decoder, pending_.data(), count, FALSE, TRUE) < 0 || ps_end_utt(decoder) < 0)
    throw std::runtime_error("speech recognition failed");
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  std::int32_t score = 0;
  const char* words = ps_get_hyp(decoder, &score);
  if (words != nullptr && *words != '\0')
    results_.emplace_back(words);
}

}  // namespace pavisk
