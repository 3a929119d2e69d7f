#include "platform/vision/text_engines.hpp"

#include <omp.h>
#include <tesseract/resultiterator.h>

#include <cstring>
#include <utility>

#include "platform/vision/writing_scripts.hpp"
#include "support/cloexec_files.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// The models loaded with their word lists, which the line recognisers
// weigh what they read by: without it the Japanese model reads the 牛 of
// 牛乳 as 和牛 (its training text holds that word often), the simplified
// Chinese one 兽 as 曾, and the Greek one doubles letters (ψΨώνια). These
// lists are small; the others' readings are as good without theirs, and
// the large ones would take seconds to load (the Latin model's, 88 MB): the
// choice among the readings looks words up in those lists in place
// (ModelWordList) instead.
constexpr std::array<std::string_view, 4> kModelsWithWordLists = {"Greek", "Japanese", "HanS",
                                                                  "HanT"};

// Engines of other models than the first are let go after this long
// unused (the Chinese models hold some 45 MB each).
constexpr std::chrono::minutes kIdleEngineLifetime{10};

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
  InputFile in(filename);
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

// A new engine for the model, or none when it cannot be loaded.
TextEngine loadTextEngine(const std::string& model) {
  quietTesseract();
  auto engine = std::make_unique<tesseract::TessBaseAPI>();
  const bool withWordList = std::find(kModelsWithWordLists.begin(), kModelsWithWordLists.end(),
                                      model) != kModelsWithWordLists.end();
  const int failed =
      engine->Init(nullptr, 0, model.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, nullptr,
                   nullptr, false, withWordList ? nullptr : readModelWithoutWordList);
  if (failed != 0)
    return nullptr;
  return engine;
}

struct TesseractTextDeleter {
  void operator()(char* text) const { delete[] text; }
};
using TesseractText = std::unique_ptr<char[], TesseractTextDeleter>;

std::string withoutTrailingLineBreaks(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// The script of the word's first (or last) character.
WritingScript scriptAtEdge(std::string_view word, bool first) {
  const std::vector<UChar32> characters = text::codePoints(word);
  if (characters.empty())
    return WritingScript::none;
  return writingScriptOf(first ? characters.front() : characters.back());
}

}  // namespace

const Logger& pictureTextLog() {
  static const Logger logger(std::string(kBundleIdentifier), "vision");
  return logger;
}

void keepPagesOnOneThread() {
  omp_set_max_active_levels(0);
}

void readPages(tesseract::TessBaseAPI& engine, tesseract::PageSegMode mode, bool keepSpeckledRows) {
  engine.SetPageSegMode(mode);
  engine.SetVariable("preserve_interword_spaces", "0");
  engine.SetVariable("textord_noise_rejrows", keepSpeckledRows ? "0" : "1");
}
void readLines(tesseract::TessBaseAPI& engine, tesseract::PageSegMode mode) {
  engine.SetPageSegMode(mode);
  engine.SetVariable("preserve_interword_spaces", "1");
  engine.SetVariable("textord_noise_rejrows", "0");
}

void tryInvertedLines(tesseract::TessBaseAPI& engine, bool inverted) {
  engine.SetVariable("tessedit_do_invert", inverted ? "1" : "0");
}

namespace {

// The characters of the word the iterator stands at, each with the height
// of its box (a character without a box is left out).
std::vector<CharacterBox> boxedCharacters(const tesseract::ResultIterator& word) {
  std::vector<CharacterBox> characters;
  tesseract::LTRResultIterator symbol(word);
  do {
    const TesseractText character{symbol.GetUTF8Text(tesseract::RIL_SYMBOL)};
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    if (character && symbol.BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom))
      characters.push_back({character.get(), bottom - top});
  } while (!symbol.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) &&
           symbol.Next(tesseract::RIL_SYMBOL));
  return characters;
}

}  // namespace

std::vector<LineReading> readingOf(tesseract::TessBaseAPI& engine, const PictureWindow& shown) {
  std::vector<LineReading> lines;
  const std::unique_ptr<tesseract::ResultIterator> word(engine.GetIterator());
  if (!word)
    return lines;
  std::size_t matched = 0;  // how far the words have been found in the line's text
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
      matched = 0;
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
    reading.characters = boxedCharacters(*word);
    LineReading& line = lines.back();
    const std::size_t at = line.text.find(reading.text, matched);
    const bool spaced = at == std::string::npos || line.text.find(' ', matched) < at;
    if (at != std::string::npos)
      matched = at + reading.text.size();
    if (text::trimWhitespaceAndNewlines(reading.text).empty())
      continue;
    if (!line.words.empty()) {
      const WritingScript before = scriptAtEdge(line.words.back().text, false);
      const WritingScript after = scriptAtEdge(reading.text, true);
      const auto hanOrKana = [](WritingScript script) {
        return script == WritingScript::han || script == WritingScript::kana;
      };
      if (hanOrKana(before) && hanOrKana(after))
        reading.spaceBefore = false;
      else if (hanOrKana(before) || hanOrKana(after) || before == WritingScript::hangul ||
               after == WritingScript::hangul)
        reading.spaceBefore = spaced;
    }
    line.words.push_back(std::move(reading));
  } while (word->Next(tesseract::RIL_WORD));
  return lines;
}

void showArea(tesseract::TessBaseAPI& engine, const Picture& picture, const PictureWindow& area) {
  const std::uint8_t* start =
      picture.pixels.data() + static_cast<std::size_t>(area.top) * picture.width + area.left;
  engine.SetImage(start, area.width, area.height, 1, picture.width);
}

TextEngines::~TextEngines() {
  // Engines go before the thread that lets them go would.
  releaser_.request_stop();
  if (releaser_.joinable())
    releaser_.join();
}

void TextEngines::findModels() {
  std::call_once(found_, [this] {
    for (const TextModel& model : {kLatinTextModel, kEnglishTextModel}) {
      if (TextEngine engine = loadTextEngine(model.name)) {
        firstModel_ = model.name;
        if (const char* path = engine->GetDatapath())
          dataPath_ = path;
        std::vector<std::string> available;
        engine->GetAvailableLanguagesAsVector(&available);
        installed_.insert(available.begin(), available.end());
        giveBack(model.name, std::move(engine));
        break;
      }
    }
    std::vector<TextModel> expected = {kLatinTextModel};
    expected.insert(expected.end(), kOtherScriptModels.begin(), kOtherScriptModels.end());
    for (const TextModel& model : expected) {
      if (!installed_.contains(model.name))
        logMissing(model);
    }
    if (!firstModel_)
      logMissing(kEnglishTextModel);
  });
}

const ModelWordList* TextEngines::wordList(const std::string& model) {
  std::lock_guard lock(listsMutex_);
  auto found = lists_.find(model);
  if (found == lists_.end()) {
    std::unique_ptr<ModelWordList> list;
    if (installed(model))
      list = ModelWordList::open(dataPath_ / (model + ".traineddata"));
    found = lists_.emplace(model, std::move(list)).first;
  }
  return found->second.get();
}

TextEngine TextEngines::take(const std::string& model) {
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

void TextEngines::giveBack(const std::string& model, TextEngine engine) {
  if (!engine)
    return;
  engine->Clear();
  {
    std::lock_guard lock(mutex_);
    kept_.push_back({model, std::move(engine), std::chrono::steady_clock::now()});
    ++givenBack_;
    const bool lasting = model == firstModel_ &&
                         std::count_if(kept_.begin(), kept_.end(),
                                       [&](const Kept& kept) { return kept.model == model; }) == 1;
    if (!lasting && !releaser_.joinable())
      releaser_ = std::jthread([this](std::stop_token stop) { releaseIdle(stop); });
  }
  wake_.notify_all();
}

void TextEngines::releaseIdle(const std::stop_token& stop) {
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

void TextEngines::logMissing(const TextModel& model) {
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
  else if (name == kEnglishTextModel.name)
    consequence = "no text is read in pictures";
  pictureTextLog().notice("Text in pictures: the model " + name +
                          ".traineddata is not installed (package " + model.package +
                          "): " + consequence);
}

}  // namespace pavisk
