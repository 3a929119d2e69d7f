// Voice notes and pictures: the real-time factor of transcribing a 10-second
// voice note (decoding, model loading and recognition apart and together),
// and reading a 12-megapixel photo (decoding, text, barcodes, the whole
// read). The recording and the photo are made with flite, ffmpeg and
// ImageMagick, as the tests make theirs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture_programs.hpp"
#include "platform/speech/audio_decoder.hpp"
#include "platform/speech/speech_audio_transcriber.hpp"
#include "platform/speech/speech_recognizer.hpp"
#include "platform/vision/barcode_detector.hpp"
#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/text_recognizer.hpp"
#include "platform/vision/vision_image_reader.hpp"

namespace pavisk {
namespace {

// Times speech recognition and picture reading on one generated recording and one generated photo,
// both as whole calls and stage by stage. The two files are made together when fixtures() is first
// called, and the folder holding them lives until the process exits. The benchmarks fetch their
// paths, and where needed a decoded picture, before the loop, so that preparation stays out of the
// measured time. The two that work on the recording also report a real-time factor.
struct Fixtures {
  Fixtures() {
    // The process id keeps two runs at the same time from sharing, and deleting, one folder. It
    // has to be set before note() and photo() are used below, since both build on it.
    folder = std::filesystem::temp_directory_path() /
             ("pavisk-media-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string wav = (folder / "note.wav").string();
    // Writes the speech as WAV, which is only the input of the ffmpeg step; the benchmarks read
    // the CAF file made from it.
    bench::runFixtureProgram(
        "/usr/bin/flite",
        {"-voice", "kal", "-t",
         "Remind me to buy milk tomorrow morning. Call the dentist about the appointment on "
         "Friday and pick up the dry cleaning before six.",
         "-o", wav});
    // Exactly ten seconds: padded with silence or cut.
    bench::runFixtureProgram(
        "/usr/bin/ffmpeg",
        {"-loglevel", "error", "-i", wav, "-af", "apad", "-t", "10", "-ac", "1", "-ar", "48000",
         "-c:a", "libopus", "-b:a", "24k", "-f", "caf", note().string()});
    // Has to run before convert, which lays this image over the photo.
    bench::runFixtureProgram("/usr/bin/qrencode", {"-o", (folder / "qr.png").string(), "-s", "24",
                                                   "https://example.com/tickets?id=42"});
    // 4032 x 3024 is 12,192,768 pixels. "Total" and "12.50" share the height 1100 but stand 2300
    // pixels apart, so the photo also holds a line with a wide gap in it. The QR code goes below
    // the amount, at 1600, clear of the text.
    bench::runFixtureProgram("/usr/bin/convert", {"-size",
                                                  "4032x3024",
                                                  "plasma:white-gray80",
                                                  "-font",
                                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                                  "-pointsize",
                                                  "120",
                                                  "-fill",
                                                  "black",
                                                  "-annotate",
                                                  "+300+500",
                                                  "Farmers Market Saturday",
                                                  "-annotate",
                                                  "+300+800",
                                                  "Fresh bread and honey from nine",
                                                  "-annotate",
                                                  "+300+1100",
                                                  "Total",
                                                  "-annotate",
                                                  "+2600+1100",
                                                  "12.50",
                                                  (folder / "qr.png").string(),
                                                  "-geometry",
                                                  "+2600+1600",
                                                  "-composite",
                                                  "-quality",
                                                  "90",
                                                  photo().string()});
  }
  // Runs at normal process exit, as the only instance is a static. The overload with an error code
  // reports a failed removal there instead of throwing out of the destructor.
  ~Fixtures() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path note() const { return folder / "note.caf"; }
  std::filesystem::path photo() const { return folder / "photo.jpg"; }

  std::filesystem::path folder;
};

// Built on the first call and shared afterwards, so a run filtered to the model loading benchmark
// starts none of the fixture programs.
const Fixtures& fixtures() {
  static const Fixtures made;
  return made;
}

// Must agree with the "-t 10" given to ffmpeg, or the real-time factor is wrong by the same ratio.
constexpr double kNoteSeconds = 10;

// The time per second of audio: below 1 is faster than real time.
void reportRealTimeFactor(benchmark::State& state) {
  // kIsRate divides the seconds of audio by the elapsed time and kInvert turns the result over.
  // Twenty iterations in 30 s give 200 / 30 = 6.67 seconds of audio per second, reported as 0.15.
  state.counters["real_time_factor"] =
      benchmark::Counter(kNoteSeconds * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TranscribeTenSecondNote(benchmark::State& state) {
  const SpeechAudioTranscriber transcriber("en_US", 0);
  const auto note = fixtures().note();
  for (auto _ : state) {
    // Every iteration transcribes with a new copy, so nothing a call changes in its own object
    // carries over to the next. Making the copy is part of the measured time.
    SpeechAudioTranscriber call = transcriber;
    benchmark::DoNotOptimize(call.transcribe(note));
  }
  reportRealTimeFactor(state);
}
BENCHMARK(BM_TranscribeTenSecondNote)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeTenSecondNote(benchmark::State& state) {
  const auto note = fixtures().note();
  for (auto _ : state) {
    std::size_t samples = 0;
    // A new decoder each time, so that setting it up is measured along with the decoding. Summing
    // the block sizes gives the loop a result to keep.
    AudioDecoder(note).decode(
        [&](std::span<const std::int16_t> block) { samples += block.size(); });
    benchmark::DoNotOptimize(samples);
  }
  reportRealTimeFactor(state);
}
BENCHMARK(BM_DecodeTenSecondNote)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadEnglishSpeechModel(benchmark::State& state) {
  // The lookup of the model stays outside the loop; only building a recognizer from it is timed.
  const auto model = SpeechRecognizer::modelFor("en_US");
  for (auto _ : state) {
    // The recognizer goes out of scope at the end of each iteration, so its destruction counts
    // too.
    SpeechRecognizer recognizer(*model);
    benchmark::DoNotOptimize(&recognizer);
  }
}
BENCHMARK(BM_LoadEnglishSpeechModel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadTwelveMegapixelPhoto(benchmark::State& state) {
  // One reader serves all iterations, so its construction is not part of the result.
  VisionImageReader reader(0);
  const auto photo = fixtures().photo();
  for (auto _ : state)
    benchmark::DoNotOptimize(reader.read(photo));
}
BENCHMARK(BM_ReadTwelveMegapixelPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeTwelveMegapixelJpeg(benchmark::State& state) {
  const auto photo = fixtures().photo();
  for (auto _ : state)
    benchmark::DoNotOptimize(decodePicture(photo));
}
BENCHMARK(BM_DecodeTwelveMegapixelJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecognizeTextInTwelveMegapixels(benchmark::State& state) {
  // Decoded once up front, so that this figure holds recognition alone;
  // BM_DecodeTwelveMegapixelJpeg gives the decoding.
  const Picture picture = decodePicture(fixtures().photo());
  TextRecognizer text;
  for (auto _ : state)
    benchmark::DoNotOptimize(text.recognize(picture));
}
BENCHMARK(BM_RecognizeTextInTwelveMegapixels)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DetectBarcodesInTwelveMegapixels(benchmark::State& state) {
  // The same picture is scanned each time, with its decoding left out, so the result can be set
  // beside the text recognition.
  const Picture picture = decodePicture(fixtures().photo());
  for (auto _ : state)
    benchmark::DoNotOptimize(detectBarcodes(picture));
}
BENCHMARK(BM_DetectBarcodesInTwelveMegapixels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pavisk
