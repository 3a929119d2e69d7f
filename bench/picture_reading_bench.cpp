// Reading the pictures people text themselves: a phone screenshot of a chat
// and a phone photo of a shop receipt, both in English, each as a new
// reader's first read (models loaded) and as a later read of the same
// reader; a screenshot whose lines mix Latin, Cyrillic and Greek; a phone
// photo of a note in Russian and English in large letters held turned by
// hand; and a phone's whole photo (4000 x 3000) of a note of six lines in
// letters of everyday size (40 pixels) lying on a table, turned. The
// pictures are made with ImageMagick and the DejaVu fonts, as the tests
// make theirs.
//
// And the phone photos of the picture tests (phone_photo_cases.hpp: notes
// in every script and receipts on any table, level or turned, in any hand
// and ink, one sheet or two), each read once by one reader whose models are
// loaded: drawn as the tests draw them (2400 x 1800) and as a phone's whole
// frame (4000 x 3000, the letters as much larger). The median and the
// slowest read are the counters median_s and slowest_s, the slowest photo
// its label. Run it as a reader on a busy machine would: on two cores
// (taskset -c 0,1), with OMP_THREAD_LIMIT=1.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixture_programs.hpp"
#include "platform/vision/phone_photo_cases.hpp"
#include "platform/vision/phone_photos.hpp"
#include "platform/vision/vision_image_reader.hpp"
#include "support/temp_folder.hpp"

namespace pavisk {
namespace {

constexpr const char* kBenchSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBenchMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct PictureFixtures {
  PictureFixtures() {
    folder = std::filesystem::temp_directory_path() /
             ("pavisk-picture-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    screenshot("screenshot.png",
               {"Dinner with Sam on Friday at 7:30", "Can you bring the salad?",
                "Sure, and a bottle of wine", "Table booked at Luigi's, Main Street 12",
                "Remember the tickets for Sunday"});
    screenshot("mixed.png",
               {"Meeting notes for Monday", "Café crème 3,50 € Größe", "Привет, встреча в пятницу",
                "Καλημέρα, τα λέμε αύριο", "Call the office before noon"});
    receipt();
    note();
    wholeNote();
  }
  ~PictureFixtures() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path path(const std::string& name) const { return folder / name; }

  // A phone's screen (1170 x 2532): a status bar, a title, and chat bubbles
  // left and right, one line each.
  void screenshot(const std::string& name, const std::vector<std::string>& lines) const {
    std::vector<std::string> arguments = {
        "-size",      "1170x2532",  "xc:white",  "-font",     kBenchSans, "-fill",
        "black",      "-pointsize", "40",        "-annotate", "+60+80",   "9:41",
        "-pointsize", "56",         "-annotate", "+440+260",  "Messages"};
    int top = 420;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const bool mine = i % 2 == 1;
      const int left = mine ? 240 : 40;
      arguments.insert(
          arguments.end(),
          {"-fill", mine ? "#1e7cf2" : "#e9e9eb", "-draw",
           "roundrectangle " + std::to_string(left) + "," + std::to_string(top) + " " +
               std::to_string(left + 890) + "," + std::to_string(top + 120) + " 40,40",
           "-fill", mine ? "white" : "black", "-pointsize", "44", "-annotate",
           "+" + std::to_string(left + 40) + "+" + std::to_string(top + 76), lines[i]});
      top += 200;
    }
    arguments.push_back(path(name).string());
    bench::runFixtureProgram("/usr/bin/convert", arguments);
  }

  // Lines printed on a sheet of paper (`size`, in `colour`), 120 pixels in
  // from its left edge, the first `top` pixels down and each next one `step`
  // further, saved as `name`.
  void paper(const std::string& name, const std::string& size, const std::string& colour,
             const char* font, int pointsize, int top, int step,
             const std::vector<std::string>& lines) const {
    std::vector<std::string> arguments = {"-size",   size,         "xc:" + colour,
                                          "-font",   font,         "-fill",
                                          "#222222", "-pointsize", std::to_string(pointsize)};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      arguments.insert(
          arguments.end(),
          {"-annotate", "+120+" + std::to_string(top + step * static_cast<int>(i)), lines[i]});
    }
    arguments.push_back(path(name).string());
    bench::runFixtureProgram("/usr/bin/convert", arguments);
  }

  // The picture ImageMagick makes of `arguments` with a phone camera's grain
  // and slight blur, saved as its JPEG, `name`.
  void photographed(std::vector<std::string> arguments, const std::string& name) const {
    arguments.insert(arguments.end(), {"-attenuate", "0.4", "+noise", "Gaussian", "-blur", "0x1",
                                       "-quality", "88", path(name).string()});
    bench::runFixtureProgram("/usr/bin/convert", arguments);
  }

  // A receipt on a table, photographed at 12 megapixels, a little turned,
  // with grain and a slight blur, saved as a phone's JPEG.
  void receipt() const {
    const std::vector<std::string> lines = {
        "GREEN GROCER MARKET",   "12 Harbour Road",       "",
        "Milk 1L          1.29", "Bread sourdough  3.80", "Apples 1kg       2.49",
        "Coffee beans     8.95", "Olive oil        6.50", "",
        "TOTAL           23.03", "CARD            23.03", "Thank you for shopping"};
    paper("paper.png", "1400x2400", "#f7f5ef", kBenchMono, 64, 240, 150, lines);
    // The same grain and table every time, so that runs compare.
    photographed({"-seed", "20240", "-size", "3024x4032", "plasma:#6b4f3a-#8a6a4f",
                  path("paper.png").string(), "-background", "none", "-rotate", "4", "-geometry",
                  "+780+760", "-composite"},
                 "receipt.jpg");
  }

  // A note of three lines on a table, photographed at 12 megapixels turned
  // 7 degrees, with grain and a slight blur, saved as a phone's JPEG.
  void note() const {
    const std::vector<std::string> lines = {"Купить гречку и масло", "Call Ирина about Friday",
                                            "Записать сына на плавание"};
    paper("note-paper.png", "2200x900", "#f4f1e8", kBenchSans, 96, 220, 240, lines);
    photographed({"-seed", "20241", path("note-paper.png").string(), "-background", "#8a7560",
                  "-rotate", "7", "-gravity", "center", "-extent", "3024x4032"},
                 "note.jpg");
  }

  // A note of six lines in 40-pixel letters on a table, photographed whole
  // at 4000 x 3000 turned 5 degrees, off the middle, with grain and a slight
  // blur, saved as a phone's JPEG.
  void wholeNote() const {
    const std::vector<std::string> lines = {"Купить кофемолку Bosch на Wildberries",
                                            "Вынести мусор после ужина",
                                            "Call Ирина about Friday",
                                            "Забрать куртку из химчистки",
                                            "Оплатить интернет до пятницы",
                                            "Позвонить бабушке вечером"};
    paper("whole-note-paper.png", "1250x560", "#f4f1e8", kBenchSans, 40, 80, 64, lines);
    photographed({"-seed", "20242", "-size", "500x375", "plasma:#6b4f3a-#8a6a4f", "-resize",
                  "4000x3000!", "(", path("whole-note-paper.png").string(), "-background", "none",
                  "-rotate", "5", ")", "-geometry", "+1400+1100", "-composite"},
                 "whole-note.jpg");
  }

  std::filesystem::path folder;
};

const PictureFixtures& pictures() {
  static const PictureFixtures made;
  return made;
}

// A new reader each time: its first read, with whatever it loads first.
void firstRead(benchmark::State& state, const char* name) {
  const auto file = pictures().path(name);
  for (auto _ : state) {
    VisionImageReader reader(0);
    benchmark::DoNotOptimize(reader.read(file));
  }
}

// One reader, read after read: what the running program does from its
// second picture on.
void laterRead(benchmark::State& state, const char* name) {
  const auto file = pictures().path(name);
  VisionImageReader reader(0);
  benchmark::DoNotOptimize(reader.read(file));
  for (auto _ : state)
    benchmark::DoNotOptimize(reader.read(file));
}

// The phone photos of the tests, drawn `frameWidth` pixels wide.
struct PhonePhotoFixtures {
  explicit PhonePhotoFixtures(int frameWidth) {
    for (const auto* table : {&testing::tunedPhonePhotos(), &testing::heldOutPhonePhotos()}) {
      for (const testing::PhonePhotoCase& photo : *table) {
        photos.push_back(testing::phonePhotoOf(folder, "IMG_" + std::to_string(photo.seed),
                                               photo.seed, photo.sheets, frameWidth));
        seeds.push_back(photo.seed);
      }
    }
  }
  testing::TempFolder folder;
  std::vector<testing::PhonePhoto> photos;
  std::vector<std::uint32_t> seeds;
};

const PhonePhotoFixtures& phonePhotos(int frameWidth) {
  static std::vector<std::pair<int, std::unique_ptr<PhonePhotoFixtures>>> drawn;
  for (const auto& [width, fixtures] : drawn) {
    if (width == frameWidth)
      return *fixtures;
  }
  drawn.emplace_back(frameWidth, std::make_unique<PhonePhotoFixtures>(frameWidth));
  return *drawn.back().second;
}

// Each photo read once by a reader that has read one before; the median
// and the slowest read, in seconds.
void phonePhotoReads(benchmark::State& state, int frameWidth) {
  const PhonePhotoFixtures& fixtures = phonePhotos(frameWidth);
  VisionImageReader reader(0);
  benchmark::DoNotOptimize(reader.read(fixtures.photos.front().path));
  for (auto _ : state) {
    std::vector<std::pair<double, std::uint32_t>> reads;
    for (std::size_t i = 0; i < fixtures.photos.size(); ++i) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(reader.read(fixtures.photos[i].path));
      reads.emplace_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          fixtures.seeds[i]);
    }
    std::sort(reads.begin(), reads.end());
    state.counters["median_s"] = reads[reads.size() / 2].first;
    state.counters["slowest_s"] = reads.back().first;
    state.SetLabel("slowest: seed " + std::to_string(reads.back().second) + ", " +
                   std::to_string(reads.size()) + " photos");
  }
}

BENCHMARK_CAPTURE(phonePhotoReads, TestPhotos, 2400)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(phonePhotoReads, WholePhoneFrames, 4000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(firstRead, PhoneScreenshot, "screenshot.png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(laterRead, PhoneScreenshot, "screenshot.png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(firstRead, ReceiptPhoto, "receipt.jpg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(laterRead, ReceiptPhoto, "receipt.jpg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(laterRead, MixedScriptScreenshot, "mixed.png")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(laterRead, TurnedNotePhoto, "note.jpg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(laterRead, WholeNotePhoto, "whole-note.jpg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace pavisk
