#pragma once

// The text models as Debian installs them, and tesseract's engines of them:
// which models there are and which are installed, engines loaded (the large
// word lists left out), kept between pictures and let go when unused, set
// to read a page or a line, shown an area of a picture, and what an engine
// read, line by line and word by word. Which lines of a page are read how is
// page_lines.hpp's and picture_line_reader.hpp's to say.

#include <tesseract/baseapi.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/vision/line_readings.hpp"
#include "platform/vision/model_word_list.hpp"
#include "platform/vision/picture_decoder.hpp"
#include "platform/vision/picture_turning.hpp"
#include "support/core_log.hpp"

namespace pavisk {

// The models, as Debian installs them into tesseract's data folder, with
// the package that brings each. The first one that loads reads every
// picture.
struct TextModel {
  const char* name;  // the traineddata file's name without ".traineddata"
  const char* package;
};
constexpr TextModel kLatinTextModel{"Latin", "tesseract-ocr-script-latn"};
constexpr TextModel kEnglishTextModel{"eng", "tesseract-ocr-eng"};
// The other scripts' models, in the order in which a line that no model
// has read yet tries them: about as many people write each script as the
// one after it or more, the Latin look-alikes last (their lines look like
// Latin letters to the first model, and are shown to them first).
constexpr std::array<TextModel, 9> kOtherScriptModels = {{
    {"HanS", "tesseract-ocr-script-hans"},
    {"Arabic", "tesseract-ocr-script-arab"},
    {"Devanagari", "tesseract-ocr-script-deva"},
    {"Japanese", "tesseract-ocr-script-jpan"},
    {"Hangul", "tesseract-ocr-script-hang"},
    {"HanT", "tesseract-ocr-script-hant"},
    {"Hebrew", "tesseract-ocr-script-hebr"},
    {"Cyrillic", "tesseract-ocr-script-cyrl"},
    {"Greek", "tesseract-ocr-script-grek"},
}};
// The scripts whose letters look like Latin ones: a line that the first
// model reads as Latin letters, but not plainly, is shown to their models.
constexpr std::array<const char*, 2> kLatinLookAlikeModels = {"Cyrillic", "Greek"};
// The models that read Han characters: a line one of them reads with
// confidence is read with all of them.
constexpr std::array<const char*, 3> kHanFamilyModels = {"HanS", "HanT", "Japanese"};

inline bool isHanFamilyModel(std::string_view model) {
  return std::find(kHanFamilyModels.begin(), kHanFamilyModels.end(), model) !=
         kHanFamilyModels.end();
}

// The log of the picture reader's text recognition.
const Logger& pictureTextLog();

// tesseract spreads one page over ten OpenMP threads whatever the thread
// count asked for, and they spin while they wait: on a busy machine a page
// takes seconds instead of a tenth of one. With no active parallel levels
// allowed every region runs on the thread that meets it, and pictures are
// read side by side instead. Set before every page: the standard keeps it
// per thread, libgomp for the whole process (where nothing else uses OpenMP).
void keepPagesOnOneThread();

using TextEngine = std::unique_ptr<tesseract::TessBaseAPI>;

// How an engine is to read: a page, laid out as tesseract finds it, or a
// line (or one block of lines). A line keeps the spaces the model reads in
// it (the Han, kana and Hangul models give each character as a word of its
// own), and its row is not dropped for looking like noise (a line of
// Arabic in some fonts, whose dots are many small specks).
// A page may be read as one block of lines instead of as tesseract lays it
// out (`mode`), and its rows kept however much they look like noise
// (`keepSpeckledRows`), as a line's are.
void readPages(tesseract::TessBaseAPI& engine, tesseract::PageSegMode mode = tesseract::PSM_AUTO,
               bool keepSpeckledRows = false);
void readLines(tesseract::TessBaseAPI& engine, tesseract::PageSegMode mode);

// Whether the engine, where it reads a line poorly, reads it once more
// inverted, as light letters on a dark ground, and keeps the better of the
// two (the white text of a chat bubble in colour, of a picture read whole).
// A photo's areas show their text as marks of ink darker than the paper
// around them (textAreasOf, areaPicture), and most of the lines each model
// is shown there it reads poorly (they are of another script), so that it
// would read nearly every line twice. Only the Arabic model reads a
// photo's lines inverted too: at times it reads a word of thin strokes and
// dots better so (the last word of a line in Scheherazade). What the other
// models read better inverted is no more often right than wrong.
void tryInvertedLines(tesseract::TessBaseAPI& engine, bool inverted);

// A line as the engine read it: its text, its box in the picture, its words.
struct LineReading {
  std::string text;
  bool boxed = false;  // tesseract gave the line's box
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  std::vector<WordReading> words;
};

// The lines the engine read, each with its words; boxes in the picture's
// pixels, the engine's image being the area `shown` of the picture.
// Words of scripts written with spaces are words, with a space between
// them. The Han, kana and Hangul models give each character as a word of
// its own: Chinese and Japanese are written without spaces, and Korean has
// the spaces that the model reads in the line (in the line's text).
std::vector<LineReading> readingOf(tesseract::TessBaseAPI& engine, const PictureWindow& shown);

// Shows the engine an area of the picture (the engine keeps a copy).
void showArea(tesseract::TessBaseAPI& engine, const Picture& picture, const PictureWindow& area);

// The engines: kept between pictures, one for each picture read at the same
// time with the model; all but one engine of the first model let go after a
// while unused. The installed models, found once.
class TextEngines {
 public:
  TextEngines() = default;
  ~TextEngines();
  TextEngines(const TextEngines&) = delete;
  TextEngines& operator=(const TextEngines&) = delete;

  // Finds out on the first call which models are installed, and logs those
  // that are not.
  void findModels();

  const std::optional<std::string>& firstModel() const { return firstModel_; }
  bool installed(const std::string& model) const { return installed_.contains(model); }

  // The word list of an installed model, opened on first use and kept;
  // none when the model is not installed or has none.
  const ModelWordList* wordList(const std::string& model);

  // A kept engine of the model, else a new one; none when it cannot be
  // loaded.
  TextEngine take(const std::string& model);

  void giveBack(const std::string& model, TextEngine engine);

 private:
  struct Kept {
    std::string model;
    TextEngine engine;
    std::chrono::steady_clock::time_point since;
  };

  // Lets go of the engines once unused for kIdleEngineLifetime, all but one
  // of the first model (several pictures read at once leave several).
  void releaseIdle(const std::stop_token& stop);

  // Once per model and process: several readers may look.
  static void logMissing(const TextModel& model);

  std::once_flag found_;
  std::optional<std::string> firstModel_;
  std::set<std::string> installed_;
  std::filesystem::path dataPath_;  // the models' folder
  std::mutex listsMutex_;
  std::map<std::string, std::unique_ptr<ModelWordList>> lists_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<Kept> kept_;
  std::uint64_t givenBack_ = 0;
  std::jthread releaser_;
};

}  // namespace pavisk
