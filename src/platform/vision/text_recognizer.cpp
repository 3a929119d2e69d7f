#include "platform/vision/text_recognizer.hpp"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "support/core_log.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// The models, as Debian installs them into tesseract's data folder, with
// the package that brings each. The first one that loads reads every
// picture; the other script models are tried in this order when detection
// does not name the script of a line.
struct TextModel {
  const char* name;  // the traineddata file's name without ".traineddata"
  const char* package;
};
constexpr TextModel kLatinTextModel{"Latin", "tesseract-ocr-script-latn"};
constexpr TextModel kEnglishTextModel{"eng", "tesseract-ocr-eng"};
constexpr TextModel kScriptDetectionModel{"osd", "tesseract-ocr-osd"};
constexpr std::array<TextModel, 9> kOtherScriptModels = {{
    {"Cyrillic", "tesseract-ocr-script-cyrl"},
    {"Greek", "tesseract-ocr-script-grek"},
    {"HanS", "tesseract-ocr-script-hans"},
    {"Japanese", "tesseract-ocr-script-jpan"},
    {"Hangul", "tesseract-ocr-script-hang"},
    {"HanT", "tesseract-ocr-script-hant"},
    {"Arabic", "tesseract-ocr-script-arab"},
    {"Hebrew", "tesseract-ocr-script-hebr"},
    {"Devanagari", "tesseract-ocr-script-deva"},
}};

// The model for a script as orientation and script detection names it.
std::optional<std::string> modelForDetectedScript(std::string_view script) {
  if (script == "Latin" || script == "Fraktur")
    return std::string(kLatinTextModel.name);
  if (script == "Han")
    return std::string("HanS");
  if (script == "Japanese" || script == "Hiragana" || script == "Katakana")
    return std::string("Japanese");
  if (script == "Korean" || script == "Hangul")
    return std::string("Hangul");
  for (const TextModel& model : kOtherScriptModels) {
    if (script == model.name)
      return std::string(model.name);
  }
  return std::nullopt;
}

// A word whose confidence (0 to 100) reaches this is read with confidence;
// a line is read with confidence when at least half of its letters are in
// such words.
constexpr float kSureWordConfidence = 80;
constexpr double kSureLetterShare = 0.5;
// A word read with less confidence than this is not read at all. A line
// with a third of its letters (three at least) in such words is looked for
// among the other models when detection does not name its script rightly
// (a line of both scripts, a short line of Korean), which a line of poorly
// printed Latin letters seldom is.
constexpr float kUnreadableWordConfidence = 40;
constexpr std::size_t kUnreadableLetters = 3;
// Line readings of that search, at most, per picture: a picture of an
// unknown script (or of something that only looks like writing) costs a
// bounded time.
constexpr int kScriptSearchReadings = 12;
// Detection wants some dozens of characters: a line is shown to it
// repeated until it holds about this many.
constexpr std::size_t kDetectionLetters = 80;
constexpr int kMostDetectionRepeats = 20;
// Engines of other models than the first are let go after this long
// unused (the Chinese models hold some 45 MB each).
constexpr std::chrono::minutes kIdleEngineLifetime{10};

const Logger& pictureTextLog() {
  static const Logger logger(std::string(kBundleIdentifier), "vision");
  return logger;
}

// tesseract spreads one page over ten OpenMP threads whatever the thread
// count asked for, and they spin while they wait: on a busy machine a page
// takes seconds instead of a tenth of one. With no active parallel levels
// allowed every region runs on the thread that meets it, and pictures are
// read side by side instead. Set before every page: the standard keeps it
// per thread, libgomp for the whole process (where nothing else uses OpenMP).
void keepPagesOnOneThread() {
  omp_set_max_active_levels(0);
}

// tesseract's progress notes ("Estimating resolution as ...") go nowhere. The
// setting is global to tesseract, so it is made once, before any engine.
void quietTesseract() {
  static std::once_flag once;
  std::call_once(once, [] { tesseract::TessBaseAPI().SetVariable("debug_file", "/dev/null"); });
}

// The entry of a model file's table that holds the line recogniser's word
// list (TESSDATA_LSTM_SYSTEM_DAWG).
constexpr std::size_t kWordListEntry = 19;

// Reads a model file for tesseract without its word list: the file's table
// (the number of entries, then each entry's offset, -1 for none) is read,
// and the entries kept are read and laid out again one after the other. A
// file that does not look like such a table is read whole.
bool readModelWithoutWordList(const char* filename, std::vector<char>* data) {
  std::ifstream in(filename, std::ios::binary);
  if (!in)
    return false;
  in.seekg(0, std::ios::end);
  const std::int64_t size = in.tellg();
  in.seekg(0);
  std::int32_t entries = 0;
  in.read(reinterpret_cast<char*>(&entries), sizeof entries);
  std::vector<std::int64_t> offsets;
  bool table = in && entries > static_cast<std::int32_t>(kWordListEntry) && entries <= 64;
  if (table) {
    offsets.resize(static_cast<std::size_t>(entries));
    in.read(reinterpret_cast<char*>(offsets.data()),
            static_cast<std::streamsize>(offsets.size() * sizeof(std::int64_t)));
    std::int64_t previous =
        static_cast<std::int64_t>(sizeof entries + offsets.size() * sizeof(std::int64_t));
    for (const std::int64_t offset : offsets) {
      if (offset == -1)
        continue;
      table = table && offset >= previous && offset <= size;
      previous = offset;
    }
    table = table && in;
  }
  if (!table) {
    in.clear();
    in.seekg(0);
    data->assign(static_cast<std::size_t>(size), '\0');
    in.read(data->data(), size);
    return static_cast<bool>(in);
  }
  std::vector<std::int64_t> kept(offsets.size(), -1);
  data->assign(sizeof entries + offsets.size() * sizeof(std::int64_t), '\0');
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    if (offsets[i] == -1 || i == kWordListEntry)
      continue;
    std::int64_t end = size;
    for (std::size_t j = i + 1; j < offsets.size(); ++j) {
      if (offsets[j] != -1) {
        end = offsets[j];
        break;
      }
    }
    const std::size_t at = data->size();
    kept[i] = static_cast<std::int64_t>(at);
    data->resize(at + static_cast<std::size_t>(end - offsets[i]));
    in.seekg(offsets[i]);
    in.read(data->data() + at, end - offsets[i]);
    if (!in)
      return false;
  }
  std::memcpy(data->data(), &entries, sizeof entries);
  std::memcpy(data->data() + sizeof entries, kept.data(), kept.size() * sizeof(std::int64_t));
  return true;
}

using TextEngine = std::unique_ptr<tesseract::TessBaseAPI>;

// A new engine for the model, or none when it cannot be loaded.
TextEngine loadTextEngine(const std::string& model) {
  quietTesseract();
  auto engine = std::make_unique<tesseract::TessBaseAPI>();
  const bool detection = model == kScriptDetectionModel.name;
  const int failed =
      engine->Init(nullptr, 0, model.c_str(),
                   detection ? tesseract::OEM_TESSERACT_ONLY : tesseract::OEM_LSTM_ONLY, nullptr, 0,
                   nullptr, nullptr, false, detection ? nullptr : readModelWithoutWordList);
  if (failed != 0)
    return nullptr;
  return engine;
}

struct TesseractTextDeleter {
  void operator()(char* text) const { delete[] text; }
};
using TesseractText = std::unique_ptr<char[], TesseractTextDeleter>;

// A rectangle of a picture, in pixels.
struct PictureArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct WordReading {
  std::string text;
  float confidence = 0;
  int left = 0;
  int right = 0;
};

struct LineReading {
  std::string text;
  bool boxed = false;  // tesseract gave the line's box
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  std::vector<WordReading> words;
};

std::string withoutTrailingLineBreaks(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// The lines the engine read, each with its words; boxes in the picture's
// pixels, the engine's image being the area `shown` of the picture.
std::vector<LineReading> readingOf(tesseract::TessBaseAPI& engine, const PictureArea& shown) {
  std::vector<LineReading> lines;
  const std::unique_ptr<tesseract::ResultIterator> word(engine.GetIterator());
  if (!word)
    return lines;
  do {
    if (lines.empty() || word->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      LineReading line;
      if (const TesseractText found{word->GetUTF8Text(tesseract::RIL_TEXTLINE)})
        line.text = withoutTrailingLineBreaks(found.get());
      line.boxed = word->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right,
                                     &line.bottom);
      line.left += shown.left;
      line.right += shown.left;
      line.top += shown.top;
      line.bottom += shown.top;
      lines.push_back(std::move(line));
    }
    const TesseractText found{word->GetUTF8Text(tesseract::RIL_WORD)};
    if (!found)
      continue;
    WordReading reading;
    reading.text = found.get();
    reading.confidence = word->Confidence(tesseract::RIL_WORD);
    int top = 0;
    int bottom = 0;
    if (!word->BoundingBox(tesseract::RIL_WORD, &reading.left, &top, &reading.right, &bottom))
      continue;
    reading.left += shown.left;
    reading.right += shown.left;
    if (!text::trimWhitespaceAndNewlines(reading.text).empty())
      lines.back().words.push_back(std::move(reading));
  } while (word->Next(tesseract::RIL_WORD));
  return lines;
}

// How many letters a reading has, and how many of them are in words read
// with confidence.
struct LetterCount {
  std::size_t letters = 0;
  std::size_t sure = 0;
  std::size_t unreadable = 0;  // in words read with hardly any confidence
  double sureShare() const { return letters == 0 ? 0 : static_cast<double>(sure) / letters; }
};

LetterCount lettersOf(const std::vector<WordReading>& words) {
  LetterCount count;
  for (const WordReading& word : words) {
    const std::vector<UChar32> characters = text::codePoints(word.text);
    const auto letters = static_cast<std::size_t>(
        std::count_if(characters.begin(), characters.end(), text::isLetter));
    count.letters += letters;
    if (word.confidence >= kSureWordConfidence)
      count.sure += letters;
    if (word.confidence < kUnreadableWordConfidence)
      count.unreadable += letters;
  }
  return count;
}

bool readWithConfidence(const std::vector<WordReading>& words) {
  const LetterCount count = lettersOf(words);
  return count.letters > 0 && count.sureShare() >= kSureLetterShare;
}

// Whether a word read with confidence has a letter of another script than
// Latin. The other models know Latin letters too; a line they read in
// Latin letters only is the Latin model's to read.
bool readsAnotherScript(const std::vector<WordReading>& words) {
  for (const WordReading& word : words) {
    if (word.confidence < kSureWordConfidence)
      continue;
    for (const UChar32 c : text::codePoints(word.text)) {
      UErrorCode status = U_ZERO_ERROR;
      const UScriptCode script = uscript_getScript(c, &status);
      if (U_SUCCESS(status) && text::isLetter(c) && script != USCRIPT_LATIN &&
          script != USCRIPT_COMMON && script != USCRIPT_INHERITED)
        return true;
    }
  }
  return false;
}

// A reading by another script's model that may stand for the line.
bool readsLineInItsScript(const std::vector<WordReading>& words) {
  return readWithConfidence(words) && readsAnotherScript(words);
}

double meanConfidence(const std::vector<WordReading>& words) {
  if (words.empty())
    return 0;
  double sum = 0;
  for (const WordReading& word : words)
    sum += word.confidence;
  return sum / static_cast<double>(words.size());
}

// Whether `a` reads a line better than `b`: more of its letters with
// confidence, else a higher mean confidence.
bool readsBetter(const std::vector<WordReading>& a, const std::vector<WordReading>& b) {
  const double shareA = lettersOf(a).sureShare();
  const double shareB = lettersOf(b).sureShare();
  if (shareA != shareB)
    return shareA > shareB;
  return meanConfidence(a) > meanConfidence(b);
}

// Characters written without spaces between them: Han, kana, and the
// ideographic punctuation and full-width forms around them.
bool isWrittenUnspaced(UChar32 c) {
  if ((c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF))
    return true;
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  return U_SUCCESS(status) &&
         (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA);
}

// The words as a line: one space between two words, except between two
// characters written unspaced and before a word that begins within the one
// before it (the Korean model gives each syllable of a word as a word of
// its own, all but the first inside the first one's box).
std::string lineOfWords(const std::vector<WordReading>& words) {
  std::string line;
  const WordReading* previous = nullptr;
  std::optional<UChar32> last;
  for (const WordReading& word : words) {
    const std::vector<UChar32> characters = text::codePoints(word.text);
    if (characters.empty())
      continue;
    const bool joined =
        last && ((isWrittenUnspaced(*last) && isWrittenUnspaced(characters.front())) ||
                 (word.left >= previous->left && word.left < previous->right));
    if (last && !joined)
      line += ' ';
    line += word.text;
    last = characters.back();
    previous = &word;
  }
  return line;
}

// The line as read again (`again`, another script's model), each word taken
// from the first reading (`first`) instead when that one is surer of the
// same stretch of the line (one word of each that overlap by more than half
// of each). A word of one letter keeps the second reading: a Latin letter
// and a letter of the other script often look alike.
std::string mergedLine(const std::vector<WordReading>& again,
                       const std::vector<WordReading>& first) {
  std::vector<WordReading> words;
  for (const WordReading& word : again) {
    const WordReading* same = nullptr;
    int matches = 0;
    for (const WordReading& other : first) {
      const int overlap = std::min(word.right, other.right) - std::max(word.left, other.left);
      if (2 * overlap > word.right - word.left && 2 * overlap > other.right - other.left) {
        same = &other;
        ++matches;
      }
    }
    const bool firstIsSurer =
        matches == 1 && text::graphemeCount(word.text) > 1 && same->confidence > word.confidence;
    WordReading kept = word;
    if (firstIsSurer)
      kept.text = same->text;
    words.push_back(std::move(kept));
  }
  return lineOfWords(words);
}

// The area around a line, a quarter of its height wider on every side,
// within the picture.
PictureArea areaAround(const LineReading& line, int pictureWidth, int pictureHeight) {
  const int margin = std::max(2, (line.bottom - line.top) / 4);
  PictureArea area;
  area.left = std::clamp(line.left - margin, 0, pictureWidth - 1);
  area.top = std::clamp(line.top - margin, 0, pictureHeight - 1);
  area.width = std::clamp(line.right + margin, area.left + 1, pictureWidth) - area.left;
  area.height = std::clamp(line.bottom + margin, area.top + 1, pictureHeight) - area.top;
  return area;
}

// Shows the engine an area of the picture (the engine keeps a copy).
void showArea(tesseract::TessBaseAPI& engine, const Picture& picture, const PictureArea& area) {
  const std::uint8_t* start =
      picture.pixels.data() + static_cast<std::size_t>(area.top) * picture.width + area.left;
  engine.SetImage(start, area.width, area.height, 1, picture.width);
}

// The script detection names for the line, shown the line repeated one
// below the other until it holds enough letters; none when it does not
// tell or names a script without a model.
std::optional<std::string> detectedModel(tesseract::TessBaseAPI& detection, const Picture& picture,
                                         const LineReading& line) {
  const PictureArea area = areaAround(line, picture.width, picture.height);
  const std::size_t letters = std::max<std::size_t>(1, lettersOf(line.words).letters);
  const auto repeats = static_cast<int>(
      std::min<std::size_t>(kMostDetectionRepeats, (kDetectionLetters + letters - 1) / letters));
  std::vector<std::uint8_t> shown(static_cast<std::size_t>(area.width) * area.height * repeats);
  for (int copy = 0; copy < repeats; ++copy) {
    for (int y = 0; y < area.height; ++y) {
      std::memcpy(shown.data() + (static_cast<std::size_t>(copy) * area.height + y) * area.width,
                  picture.pixels.data() + static_cast<std::size_t>(area.top + y) * picture.width +
                      area.left,
                  static_cast<std::size_t>(area.width));
    }
  }
  detection.SetImage(shown.data(), area.width, area.height * repeats, 1, area.width);
  int degrees = 0;
  float orientationConfidence = 0;
  const char* script = nullptr;
  float scriptConfidence = 0;
  if (!detection.DetectOrientationScript(&degrees, &orientationConfidence, &script,
                                         &scriptConfidence) ||
      script == nullptr)
    return std::nullopt;
  return modelForDetectedScript(script);
}

}  // namespace

// The engines: kept between pictures, one for each picture read at the same
// time with the model; all but one engine of the first model let go after a
// while unused. The installed models, found once.
class TextRecognizer::Engines {
 public:
  ~Engines() {
    // Engines go before the thread that lets them go would.
    releaser_.request_stop();
    if (releaser_.joinable())
      releaser_.join();
  }

  // Finds out on the first call which models are installed, and logs those
  // that are not.
  void findModels() {
    std::call_once(found_, [this] {
      for (const TextModel& model : {kLatinTextModel, kEnglishTextModel}) {
        if (TextEngine engine = loadTextEngine(model.name)) {
          firstModel_ = model.name;
          std::vector<std::string> available;
          engine->GetAvailableLanguagesAsVector(&available);
          installed_.insert(available.begin(), available.end());
          giveBack(model.name, std::move(engine));
          break;
        }
      }
      std::vector<TextModel> expected = {kLatinTextModel, kScriptDetectionModel};
      expected.insert(expected.end(), kOtherScriptModels.begin(), kOtherScriptModels.end());
      for (const TextModel& model : expected) {
        if (!installed_.contains(model.name))
          logMissing(model);
      }
      if (!firstModel_)
        logMissing(kEnglishTextModel);
    });
  }

  const std::optional<std::string>& firstModel() const { return firstModel_; }
  bool installed(const std::string& model) const { return installed_.contains(model); }

  // A kept engine of the model, else a new one; none when it cannot be
  // loaded.
  TextEngine take(const std::string& model) {
    {
      std::lock_guard lock(mutex_);
      const auto found = std::find_if(kept_.begin(), kept_.end(),
                                      [&](const Kept& kept) { return kept.model == model; });
      if (found != kept_.end()) {
        TextEngine engine = std::move(found->engine);
        kept_.erase(found);
        return engine;
      }
    }
    return loadTextEngine(model);
  }

  void giveBack(const std::string& model, TextEngine engine) {
    if (!engine)
      return;
    engine->Clear();
    {
      std::lock_guard lock(mutex_);
      kept_.push_back({model, std::move(engine), std::chrono::steady_clock::now()});
      ++givenBack_;
      const bool lasting =
          model == firstModel_ && std::count_if(kept_.begin(), kept_.end(), [&](const Kept& kept) {
                                    return kept.model == model;
                                  }) == 1;
      if (!lasting && !releaser_.joinable())
        releaser_ = std::jthread([this](std::stop_token stop) { releaseIdle(stop); });
    }
    wake_.notify_all();
  }

  // The model that last read a line of another script with confidence.
  std::optional<std::string> lastScript() const {
    std::lock_guard lock(mutex_);
    return lastScript_;
  }
  void setLastScript(const std::string& model) {
    std::lock_guard lock(mutex_);
    lastScript_ = model;
  }

 private:
  struct Kept {
    std::string model;
    TextEngine engine;
    std::chrono::steady_clock::time_point since;
  };

  // Lets go of the engines once unused for kIdleEngineLifetime, all but one
  // of the first model (several pictures read at once leave several).
  void releaseIdle(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
      std::optional<std::chrono::steady_clock::time_point> due;
      std::vector<TextEngine> expired;
      const auto now = std::chrono::steady_clock::now();
      bool lastingSeen = false;
      for (auto kept = kept_.begin(); kept != kept_.end();) {
        if (kept->model == firstModel_ && !lastingSeen) {
          lastingSeen = true;
          ++kept;
        } else if (now - kept->since >= kIdleEngineLifetime) {
          expired.push_back(std::move(kept->engine));
          kept = kept_.erase(kept);
        } else {
          due = std::min(due.value_or(kept->since + kIdleEngineLifetime),
                         kept->since + kIdleEngineLifetime);
          ++kept;
        }
      }
      if (!expired.empty()) {
        lock.unlock();
        expired.clear();
        lock.lock();
        continue;
      }
      const std::uint64_t seen = givenBack_;
      const auto changed = [&] { return givenBack_ != seen; };
      if (due)
        wake_.wait_until(lock, stop, *due, changed);
      else
        wake_.wait(lock, stop, changed);
    }
  }

  // Once per model and process: several readers may look.
  static void logMissing(const TextModel& model) {
    static std::mutex mutex;
    static std::set<std::string> told;
    {
      std::lock_guard lock(mutex);
      if (!told.insert(model.name).second)
        return;
    }
    const std::string name = model.name;
    std::string consequence = "text in its script is not read";
    if (name == kLatinTextModel.name)
      consequence = "text in Latin letters is read with the English model";
    else if (name == kScriptDetectionModel.name)
      consequence = "the script of a line is found by trying the models";
    else if (name == kEnglishTextModel.name)
      consequence = "no text is read in pictures";
    pictureTextLog().notice("Text in pictures: the model " + name +
                            ".traineddata is not installed (package " + model.package +
                            "): " + consequence);
  }

  std::once_flag found_;
  std::optional<std::string> firstModel_;
  std::set<std::string> installed_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::vector<Kept> kept_;
  std::uint64_t givenBack_ = 0;
  std::optional<std::string> lastScript_;
  std::jthread releaser_;
};

TextRecognizer::TextRecognizer() : engines_(std::make_unique<Engines>()) {}

TextRecognizer::~TextRecognizer() = default;

std::vector<VisionImageReader::TextPiece> TextRecognizer::recognize(const Picture& picture) {
  std::vector<VisionImageReader::TextPiece> pieces;
  if (picture.width <= 0 || picture.height <= 0)
    return pieces;

  keepPagesOnOneThread();
  engines_->findModels();
  if (!engines_->firstModel())
    throw std::runtime_error("text recognition couldn't start");
  const std::string firstModel = *engines_->firstModel();

  // Engines of this picture, given back when it is read.
  std::map<std::string, TextEngine> taken;
  struct GiveBack {
    Engines& engines;
    std::map<std::string, TextEngine>& taken;
    ~GiveBack() {
      for (auto& [model, engine] : taken)
        engines.giveBack(model, std::move(engine));
    }
  } giveBack{*engines_, taken};
  const auto engineFor = [&](const std::string& model) -> tesseract::TessBaseAPI* {
    auto found = taken.find(model);
    if (found == taken.end())
      found = taken.emplace(model, engines_->take(model)).first;
    return found->second.get();
  };

  tesseract::TessBaseAPI* first = engineFor(firstModel);
  if (first == nullptr)
    throw std::runtime_error("text recognition couldn't start");
  const PictureArea whole{0, 0, picture.width, picture.height};
  first->SetPageSegMode(tesseract::PSM_AUTO);
  showArea(*first, picture, whole);
  if (first->Recognize(nullptr) != 0)
    throw std::runtime_error("text recognition failed");
  const std::vector<LineReading> lines = readingOf(*first, whole);

  // Lines of another script: most of their letters read without confidence.
  std::map<const LineReading*, std::string> readAgain;
  int searchReadings = 0;
  for (const LineReading& line : lines) {
    const LetterCount count = lettersOf(line.words);
    if (!line.boxed || count.letters < 2 || count.sureShare() >= kSureLetterShare)
      continue;

    std::vector<std::string> order;
    const auto propose = [&](const std::optional<std::string>& model) {
      if (model && *model != firstModel && engines_->installed(*model) &&
          std::find(order.begin(), order.end(), *model) == order.end())
        order.push_back(*model);
    };
    std::optional<std::string> detected;
    if (engines_->installed(kScriptDetectionModel.name)) {
      if (tesseract::TessBaseAPI* detection = engineFor(kScriptDetectionModel.name))
        detected = detectedModel(*detection, picture, line);
    }
    propose(detected);
    const std::size_t named = order.size();
    // A line that detection takes for Latin letters is a poorly printed or
    // photographed one: the other models are not tried on it (loading them
    // would make a receipt's reply seconds slower).
    const bool latinLetters = detected == kLatinTextModel.name;
    if (!latinLetters && count.unreadable >= kUnreadableLetters &&
        3 * count.unreadable >= count.letters) {
      propose(engines_->lastScript());
      for (const TextModel& model : kOtherScriptModels)
        propose(std::string(model.name));
    }

    const PictureArea area = areaAround(line, picture.width, picture.height);
    std::optional<std::vector<WordReading>> best;
    std::string bestModel;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i >= named && searchReadings >= kScriptSearchReadings)
        break;
      tesseract::TessBaseAPI* engine = engineFor(order[i]);
      if (engine == nullptr)
        continue;
      if (i >= named)
        ++searchReadings;
      engine->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
      showArea(*engine, picture, area);
      if (engine->Recognize(nullptr) != 0)
        continue;
      std::vector<WordReading> words;
      for (const LineReading& read : readingOf(*engine, area))
        words.insert(words.end(), read.words.begin(), read.words.end());
      if (!readsAnotherScript(words))
        continue;
      if (!best || readsBetter(words, *best)) {
        best = std::move(words);
        bestModel = order[i];
      }
      if (readWithConfidence(*best))
        break;
    }
    if (best && readsLineInItsScript(*best) && readsBetter(*best, line.words)) {
      readAgain[&line] = mergedLine(*best, line.words);
      engines_->setLastScript(bestModel);
    }
  }

  const double width = picture.width;
  const double height = picture.height;
  for (const LineReading& line : lines) {
    const auto again = readAgain.find(&line);
    std::string words = again != readAgain.end() ? again->second : line.text;
    // A region taken for a picture is a line of white space only.
    if (!line.boxed || text::trimWhitespaceAndNewlines(words).empty())
      continue;
    pieces.push_back({std::move(words), line.left / width,
                      1.0 - (line.top + line.bottom) / 2.0 / height,
                      (line.bottom - line.top) / height});
  }
  return pieces;
}

}  // namespace pavisk
