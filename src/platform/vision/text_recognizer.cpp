#include "platform/vision/text_recognizer.hpp"

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/pageiterator.h>
#include <tesseract/resultiterator.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/vision/line_readings.hpp"
#include "platform/vision/look_alike_letters.hpp"
#include "platform/vision/model_word_list.hpp"
#include "platform/vision/picture_kind.hpp"
#include "platform/vision/picture_turning.hpp"
#include "platform/vision/text_areas.hpp"
#include "support/cloexec_files.hpp"
#include "support/core_log.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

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

bool isHanFamilyModel(std::string_view model) {
  return std::find(kHanFamilyModels.begin(), kHanFamilyModels.end(), model) !=
         kHanFamilyModels.end();
}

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

// A word of the first model's reading with less confidence than this (0 to
// 100) makes its line one to look at again.
constexpr float kPlainWordConfidence = 80;
// A word read with less confidence than this is not read at all. A line
// with a third of its characters (three at least) in such words, or all of
// them, is of some script the first model does not read: every model may
// be tried on it; so may a line that the first model reads this poorly on
// the whole (the mean confidence of its characters) when the models of the
// look-alike scripts cannot read it either. In a picture mostly of plain
// Latin lines only a line of nothing but such words is.
constexpr float kUnreadableWordConfidence = 40;
constexpr std::size_t kUnreadableCharacters = 3;
constexpr double kPoorLineConfidence = 60;
// Of a line's words that the first model's list does not know, at most this
// many are shown to the models of the Latin look-alike scripts (as many as
// words the first model is least sure of were before: a receipt's misread
// words cost no more).
constexpr std::size_t kMostProbedWords = 1;
// Line readings, at most, per picture, by models that have not read a line
// of it: a picture of an unknown script (or of something that only looks
// like writing) costs a bounded time.
constexpr int kScriptSearchReadings = 12;
// Lines that the page layout missed are looked for in pictures with lines
// of other scripts. Those lower than the first share of the found lines'
// usual height are specks, those higher than the second not lines; and
// one is kept when it is read at least this well (readingScore): what is
// left of the found lines is read far worse.
constexpr double kLeastMissedLineHeight = 0.4;
constexpr double kMostMissedLineHeight = 2.0;
constexpr double kLeastMissedLineScore = 60;
// A missed line of a photo holds at least this many marks of ink no found
// line holds.
constexpr std::size_t kLeastMissedLineMarks = 2;
// How much better (readingScore, per line) the traditional Chinese model
// must read a picture's Han lines than the simplified one to read them.
constexpr double kTraditionalLead = 5;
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

using TextEngine = std::unique_ptr<tesseract::TessBaseAPI>;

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

// How an engine is to read: a page, laid out as tesseract finds it, or a
// line (or one block of lines). A line keeps the spaces the model reads in
// it (the Han, kana and Hangul models give each character as a word of its
// own), and its row is not dropped for looking like noise (a line of
// Arabic in some fonts, whose dots are many small specks).
void readPages(tesseract::TessBaseAPI& engine) {
  engine.SetPageSegMode(tesseract::PSM_AUTO);
  engine.SetVariable("preserve_interword_spaces", "0");
  engine.SetVariable("textord_noise_rejrows", "1");
}
void readLines(tesseract::TessBaseAPI& engine, tesseract::PageSegMode mode) {
  engine.SetPageSegMode(mode);
  engine.SetVariable("preserve_interword_spaces", "1");
  engine.SetVariable("textord_noise_rejrows", "0");
}

struct TesseractTextDeleter {
  void operator()(char* text) const { delete[] text; }
};
using TesseractText = std::unique_ptr<char[], TesseractTextDeleter>;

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

// The lines the engine read, each with its words; boxes in the picture's
// pixels, the engine's image being the area `shown` of the picture.
// Words of scripts written with spaces are words, with a space between
// them. The Han, kana and Hangul models give each character as a word of
// its own: Chinese and Japanese are written without spaces, and Korean has
// the spaces that the model reads in the line (in the line's text).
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

// The word lists the first model's readings are looked up in: the Latin
// model's (of many languages), and the English model's, when both are
// installed.
struct LatinWordLists {
  const ModelWordList* latin = nullptr;
  const ModelWordList* english = nullptr;
};

// Whether the word, as the first model read it, is a word of Latin letters
// (two or more, and no digits) that the model's word list does not know:
// the first model reads "Борис" as "Bopnc", with confidence.
bool unknownLatinWord(const WordReading& word, const LatinWordLists& lists) {
  if (lists.latin == nullptr)
    return false;
  const std::size_t letters = lettersOf(word.text);
  return digitsOf(word.text) == 0 && letters >= 2 &&
         lettersInScripts(word.text, {WritingScript::latin}) == letters &&
         !lists.latin->knows(word.text);
}

// Whether the word, as the first model read it, is a name (a capital first)
// of Latin letters that the Latin model's list knows and the English one
// does not: the Latin model reads "Егор" and "Олег" as "Erop" and "Oner",
// words of some language written in Latin letters. In the middle of a line
// only: every line's first word has a capital.
bool unfamiliarName(const WordReading& word, bool first, const LatinWordLists& lists) {
  if (first || lists.latin == nullptr || lists.english == nullptr)
    return false;
  const std::vector<UChar32> characters = text::codePoints(word.text);
  const std::size_t letters = lettersOf(word.text);
  return !characters.empty() && u_isupper(characters.front()) && letters >= 2 &&
         letters == characters.size() &&
         lettersInScripts(word.text, {WritingScript::latin}) == letters &&
         lists.latin->knows(word.text) && !lists.english->knows(word.text);
}

// Whether the word, as the first model read it, may be another script's
// word read as Latin look-alikes and digits: a word of Latin letters its
// word list does not know (unknownLatinWord), or a name the English list
// does not know (unfamiliarName); one with letters and signs of look-alikes
// or digits ("Ka3aHb", "30a") that list does not know; or a number the
// model is unsure of ("304" for "Зоя").
bool foreignLookingWord(const WordReading& word, bool first, const LatinWordLists& lists) {
  if (lists.latin == nullptr)
    return false;
  if (unknownLatinWord(word, lists) || unfamiliarName(word, first, lists))
    return true;
  const std::size_t digits = digitsOf(word.text);
  if (lettersOf(word.text) > 0)
    return (digits > 0 || hasLookAlikeSigns(word.text)) && !lists.latin->knows(word.text);
  return digits >= 2 && word.confidence < kPlainWordConfidence;
}

// Whether the first model's reading of a line may stand without another
// look: every word read with confidence, without signs of another script's
// letters read as Latin look-alikes, known to the first model's word list
// when it is a word of Latin letters, and no name the English list does not
// know.
bool readsAsPlainLatin(const std::vector<WordReading>& words, const LatinWordLists& lists) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const WordReading& word = words[i];
    if (word.confidence < kPlainWordConfidence || hasLookAlikeSigns(word.text) ||
        unknownLatinWord(word, lists) || unfamiliarName(word, i == 0, lists))
      return false;
  }
  return true;
}

// How sure the reading is of the line's characters, on average.
double meanCharacterConfidence(const std::vector<WordReading>& words) {
  double sum = 0;
  std::size_t characters = 0;
  for (const WordReading& word : words) {
    const std::size_t count = text::codePoints(word.text).size();
    sum += word.confidence * static_cast<double>(count);
    characters += count;
  }
  return characters == 0 ? 0 : sum / static_cast<double>(characters);
}

// Whether the words hardly read the line: all their characters are in words
// read with hardly any confidence, or, unless `wholly`, a third of them
// (three at least).
bool readsHardly(const std::vector<WordReading>& words, bool wholly) {
  std::size_t characters = 0;
  std::size_t unreadable = 0;
  for (const WordReading& word : words) {
    const std::size_t count = text::codePoints(word.text).size();
    characters += count;
    if (word.confidence < kUnreadableWordConfidence)
      unreadable += count;
  }
  return unreadable > 0 &&
         (unreadable == characters ||
          (!wholly && unreadable >= kUnreadableCharacters && 3 * unreadable >= characters));
}

// The page layout sometimes cuts a line of large Han characters into pieces
// side by side (a character whose long stroke it took for a rule). Pieces
// that share a row and nearly touch, side by side, are one line again when
// one of them is to be read again; lines that the first model reads plainly
// stay as they are, and so do lines one above the other (those of a turned
// photo share much of their rows).
std::vector<LineReading> withRowPiecesJoined(std::vector<LineReading> lines,
                                             const LatinWordLists& latinLists) {
  const auto joinable = [&](const LineReading& a, const LineReading& b) {
    if (!a.boxed || !b.boxed || a.words.empty() || b.words.empty() ||
        (readsAsPlainLatin(a.words, latinLists) && readsAsPlainLatin(b.words, latinLists)))
      return false;
    const int height = std::min(a.bottom - a.top, b.bottom - b.top);
    const int shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    const int gap = std::max(a.left, b.left) - std::min(a.right, b.right);
    return height > 0 && 10 * shared >= 6 * height && gap > -height &&
           gap < std::max(a.bottom - a.top, b.bottom - b.top);
  };
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < lines.size() && !joined; ++i) {
      for (std::size_t j = i + 1; j < lines.size() && !joined; ++j) {
        if (!joinable(lines[i], lines[j]))
          continue;
        const bool iFirst = lines[i].left <= lines[j].left;
        const LineReading& left = iFirst ? lines[i] : lines[j];
        const LineReading& right = iFirst ? lines[j] : lines[i];
        LineReading both = left;
        both.text += " " + right.text;
        both.words.insert(both.words.end(), right.words.begin(), right.words.end());
        both.top = std::min(left.top, right.top);
        both.bottom = std::max(left.bottom, right.bottom);
        both.right = std::max(left.right, right.right);
        lines[i] = std::move(both);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
      }
    }
  }
  return lines;
}

// The lines of a photo as far as the marks of ink of its text reach (where
// they are known: none, not known): a line's ends cut to the marks whose
// middles it holds, with half its height more, and its words beyond them
// left out (the page layout reads a ruled line's ends, a sheet's edge or a
// table's grain beside a line as letters); a line that holds no mark is
// none of the text, and left out.
std::vector<LineReading> confinedToMarks(std::vector<LineReading> lines,
                                         const std::vector<PictureWindow>& marks) {
  if (marks.empty())
    return lines;
  std::vector<LineReading> confined;
  for (LineReading& line : lines) {
    if (!line.boxed || line.words.empty()) {
      confined.push_back(std::move(line));
      continue;
    }
    int left = line.right;
    int right = line.left;
    for (const PictureWindow& mark : marks) {
      const int x = mark.left + mark.width / 2;
      const int y = mark.top + mark.height / 2;
      if (x < line.left || x >= line.right || y < line.top || y >= line.bottom)
        continue;
      left = std::min(left, mark.left);
      right = std::max(right, mark.left + mark.width);
    }
    if (right <= left)
      continue;
    const int reach = (line.bottom - line.top) / 2;
    line.left = std::max(line.left, left - reach);
    line.right = std::min(line.right, right + reach);
    std::vector<WordReading> words;
    for (WordReading& word : line.words) {
      const int inside = std::min(word.right, line.right) - std::max(word.left, line.left);
      if (2 * inside >= word.right - word.left)
        words.push_back(std::move(word));
    }
    if (words.empty())
      continue;
    if (words.size() != line.words.size()) {
      line.text.clear();
      for (const WordReading& word : words)
        line.text += (line.text.empty() || !word.spaceBefore ? "" : " ") + word.text;
    }
    line.words = std::move(words);
    confined.push_back(std::move(line));
  }
  return confined;
}

// The area around a stretch of a line, a quarter of the line's height wider
// on every side, within the picture.
PictureWindow areaAround(const LineReading& line, int left, int right, int pictureWidth,
                         int pictureHeight) {
  const int margin = std::max(2, (line.bottom - line.top) / 4);
  PictureWindow area;
  area.left = std::clamp(left - margin, 0, pictureWidth - 1);
  area.top = std::clamp(line.top - margin, 0, pictureHeight - 1);
  area.width = std::clamp(right + margin, area.left + 1, pictureWidth) - area.left;
  area.height = std::clamp(line.bottom + margin, area.top + 1, pictureHeight) - area.top;
  return area;
}
PictureWindow areaAround(const LineReading& line, int pictureWidth, int pictureHeight) {
  return areaAround(line, line.left, line.right, pictureWidth, pictureHeight);
}

// Shows the engine an area of the picture (the engine keeps a copy).
void showArea(tesseract::TessBaseAPI& engine, const Picture& picture, const PictureWindow& area) {
  const std::uint8_t* start =
      picture.pixels.data() + static_cast<std::size_t>(area.top) * picture.width + area.left;
  engine.SetImage(start, area.width, area.height, 1, picture.width);
}

// The part of a box the layout found that no found line covers: the found
// lines that share half the height of the lower of the two cut it short
// from their side (the layout of what is left of a line after it was
// painted over finds it again, with specks beside it); none when less than
// a letter's width is left.
std::optional<LineReading> uncoveredPart(LineReading box, const std::vector<LineReading>& found) {
  for (const LineReading& line : found) {
    const int shared = std::min(box.bottom, line.bottom) - std::max(box.top, line.top);
    if (2 * shared < std::min(box.bottom - box.top, line.bottom - line.top) ||
        line.right <= box.left || line.left >= box.right)
      continue;
    // What is left on either side of the found line; the wider part.
    const int before = line.left - box.left;
    const int after = box.right - line.right;
    if (before >= after)
      box.right = line.left;
    else
      box.left = line.right;
  }
  if (box.right - box.left < box.bottom - box.top)
    return std::nullopt;
  return box;
}

// How many of the marks have their middle in the box and outside every
// found line's area.
std::size_t uncoveredMarks(const LineReading& box, const std::vector<LineReading>& found,
                           const std::vector<PictureWindow>& marks) {
  const auto within = [](int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
  };
  std::size_t count = 0;
  for (const PictureWindow& mark : marks) {
    const int x = mark.left + mark.width / 2;
    const int y = mark.top + mark.height / 2;
    if (!within(x, y, box.left, box.top, box.right, box.bottom))
      continue;
    const bool covered = std::any_of(found.begin(), found.end(), [&](const LineReading& line) {
      const int margin = std::max(2, (line.bottom - line.top) / 4);
      return within(x, y, line.left - margin, line.top - margin, line.right + margin,
                    line.bottom + margin);
    });
    count += covered ? 0 : 1;
  }
  return count;
}

// The lines of the picture that the page layout did not find: the found
// lines are whitened in a copy of the picture, and the layout of one block
// of text finds the rest, of about a line's height, in each of the windows
// of the picture that hold its text, but for what the found lines cover
// (uncoveredPart). Where the marks of ink of the picture's text are known
// (a photo's: textAreasOf), a line holds kLeastMissedLineMarks of them
// that no found line holds: the layout of a photo's paper, grain and all,
// finds lines of specks. The page layout drops lines of large Han
// characters and of Arabic in some fonts as pictures or noise.
std::vector<LineReading> missedLines(tesseract::TessBaseAPI& engine, const Picture& picture,
                                     const std::vector<LineReading>& found,
                                     const std::vector<PictureWindow>& windows,
                                     const std::vector<PictureWindow>& marks) {
  std::vector<LineReading> missed;
  if (found.empty())
    return missed;
  std::vector<int> heights;
  Picture rest = picture;
  for (const LineReading& line : found) {
    heights.push_back(line.bottom - line.top);
    const PictureWindow area = areaAround(line, picture.width, picture.height);
    for (int y = area.top; y < area.top + area.height; ++y) {
      std::memset(rest.pixels.data() + static_cast<std::size_t>(y) * picture.width + area.left,
                  0xFF, static_cast<std::size_t>(area.width));
    }
  }
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2),
                   heights.end());
  const double usual = heights[heights.size() / 2];
  readLines(engine, tesseract::PSM_SINGLE_BLOCK);
  for (const PictureWindow& window : windows) {
    showArea(engine, rest, window);
    const std::unique_ptr<tesseract::PageIterator> line(engine.AnalyseLayout());
    if (!line)
      continue;
    do {
      LineReading box;
      box.boxed =
          line->BoundingBox(tesseract::RIL_TEXTLINE, &box.left, &box.top, &box.right, &box.bottom);
      box.left += window.left;
      box.right += window.left;
      box.top += window.top;
      box.bottom += window.top;
      const int height = box.bottom - box.top;
      if (!box.boxed || height < kLeastMissedLineHeight * usual ||
          height > kMostMissedLineHeight * usual)
        continue;
      const std::optional<LineReading> part = uncoveredPart(box, found);
      if (part && (marks.empty() || uncoveredMarks(*part, found, marks) >= kLeastMissedLineMarks))
        missed.push_back(*part);
    } while (line->Next(tesseract::RIL_TEXTLINE));
  }
  return missed;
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

  const std::optional<std::string>& firstModel() const { return firstModel_; }
  bool installed(const std::string& model) const { return installed_.contains(model); }

  // The word list of an installed model, opened on first use and kept;
  // none when the model is not installed or has none.
  const ModelWordList* wordList(const std::string& model) {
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
    else if (name == kEnglishTextModel.name)
      consequence = "no text is read in pictures";
    pictureTextLog().notice("Text in pictures: the model " + name +
                            ".traineddata is not installed (package " + model.package +
                            "): " + consequence);
  }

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

namespace {

// Reading the lines of one picture. The first model's reading of the page
// gives the lines; a line it reads plainly stands. Another line is read
// again, with the models of the picture's other lines first; unless one of
// them reads it with confidence, its words the first model's list does not
// know (else the word it is least sure of) are shown to the models of the
// Latin look-alike scripts, and those that read such a word as a word of
// their own list (the least sure one with confidence, in their own script
// and surer than the first model) read the line. A line that the first
// model can hardly read (or reads poorly, outside pictures mostly of plain
// Latin lines) and that none of these read either is read with the other
// models in turn, until
// one reads it with confidence, and then with the other Han models when
// that one is a Han model. The line is made of the readings (chosenLine).
//
// In a picture with lines of other scripts, the lines the first model's
// reading stands for are also read with the models of those lines that
// have not read them whole (a line of Hebrew can look like "N20 NX N7" to
// the Latin model, with confidence; a line read before the others had no
// other model to turn to), the lines the page layout missed are looked
// for, and the Han lines are read with the one Han model that reads them
// best together.
class PictureLineReader {
 public:
  // What the reader needs of the recognizer's engines: an engine of a model
  // (none when it cannot be loaded), whether a model is installed, and a
  // model's word list.
  struct EngineAccess {
    std::function<tesseract::TessBaseAPI*(const std::string&)> engineFor;
    std::function<bool(const std::string&)> installed;
    std::function<const ModelWordList*(const std::string&)> wordList;
  };

  // `windows`: the parts of the picture that hold its text; `marks`: the
  // marks of ink of its text, where they are known (none: not known).
  PictureLineReader(const Picture& picture, std::vector<PictureWindow> windows,
                    std::vector<PictureWindow> marks, std::string firstModel,
                    EngineAccess engines)
      : picture_(picture),
        windows_(std::move(windows)),
        marks_(std::move(marks)),
        firstModel_(std::move(firstModel)),
        engines_(std::move(engines)),
        latinLists_{engines_.wordList(firstModel_),
                    firstModel_ == kEnglishTextModel.name
                        ? nullptr
                        : engines_.wordList(kEnglishTextModel.name)} {
    wordLists_ = [this](WritingScript script, std::string_view word) -> std::optional<bool> {
      const ModelWordList* list = nullptr;
      if (script == WritingScript::latin)
        list = latinLists_.latin;
      else if (script == WritingScript::cyrillic || script == WritingScript::greek)
        list = engines_.wordList(script == WritingScript::cyrillic ? "Cyrillic" : "Greek");
      if (list == nullptr)
        return std::nullopt;
      return list->knows(word);
    };
    unfamiliarNames_ = [this](std::string_view word) {
      return unfamiliarName({std::string(word)}, false, latinLists_);
    };
  }

  // The pieces of text of the lines (those of the first model's page
  // reading).
  std::vector<VisionImageReader::TextPiece> pieces(const std::vector<LineReading>& pageLines) {
    const std::vector<LineReading> lines =
        withRowPiecesJoined(confinedToMarks(pageLines, marks_), latinLists_);
    std::size_t plainLines = 0;
    std::size_t wordLines = 0;
    for (const LineReading& line : lines) {
      if (!line.boxed || line.words.empty())
        continue;
      ++wordLines;
      plainLines += readsAsPlainLatin(line.words, latinLists_) ? 1 : 0;
    }
    latinPicture_ = 2 * plainLines >= wordLines;

    std::vector<ReadLine> read;
    for (const LineReading& line : lines) {
      if (!line.boxed || line.words.empty())
        continue;
      LineText chosen =
          readsAsPlainLatin(line.words, latinLists_) ? asRead(line) : readAgain(line, {});
      noteReader(chosen);
      read.push_back({line, std::move(chosen)});
    }
    if (!readers_.empty())
      readOtherScriptsPicture(read);
    if (!readers_.empty() || (!marks_.empty() && marksLeftOut(read)))
      readMissedLines(read);
    if (!readers_.empty())
      chooseHanModel(read);

    std::vector<VisionImageReader::TextPiece> pieces;
    const double width = picture_.width;
    const double height = picture_.height;
    for (const ReadLine& entry : read) {
      const LineReading& line = entry.line;
      // A region taken for a picture is a line of white space only.
      if (text::trimWhitespaceAndNewlines(entry.chosen.text).empty())
        continue;
      pieces.push_back({entry.chosen.text, line.left / width,
                        1.0 - (line.top + line.bottom) / 2.0 / height,
                        (line.bottom - line.top) / height});
    }
    return pieces;
  }

 private:
  struct LineText {
    std::string text;
    std::string model;  // of the reading chosen
    double score = 0;   // how well that reading reads the line (readingScore)
    std::vector<ModelReading> readings;  // those of the whole line first
    std::vector<std::string> models;  // whose words stand in the line (ChosenLine)
  };
  struct ReadLine {
    LineReading line;
    LineText chosen;
  };

  LineText asRead(const LineReading& line) const {
    ModelReading reading{firstModel_, line.words};
    const double score = readingScore(reading, line.left, line.right);
    return {line.text, firstModel_, score, {std::move(reading)}, {firstModel_}};
  }

  // Notes the models whose words stand in the line (a name in an English
  // line is another script's word), that of the reading chosen first.
  void noteReader(const LineText& chosen) {
    const WritingScript script = mainScriptOf(chosen.text);
    if (script != WritingScript::none)
      ++lineScripts_[script];
    for (auto model = chosen.models.rbegin(); model != chosen.models.rend(); ++model) {
      if (*model == firstModel_)
        continue;
      std::erase(readers_, *model);
      readers_.insert(readers_.begin(), *model);
    }
  }

  bool installed(const std::string& model) const {
    return model != firstModel_ && engines_.installed(model);
  }

  // The script of most of the picture's lines read so far; none before the
  // first, or when two scripts have as many.
  WritingScript pictureScript() const {
    int most = 0;
    for (const auto& [script, lines] : lineScripts_)
      most = std::max(most, lines);
    WritingScript found = WritingScript::none;
    int scripts = 0;
    for (const auto& [script, lines] : lineScripts_) {
      if (lines == most) {
        found = script;
        ++scripts;
      }
    }
    return scripts == 1 ? found : WritingScript::none;
  }

  // The area as one model reads it as a line, its words' look-alike letters
  // in their own scripts. Within a line, tesseract takes some large Han
  // characters for pictures and reads the rest of the line without them
  // (帮爸爸买药 as 帮管和爸买药, 買藥 as 買菊): a line a Han model does not
  // read with confidence, or with a character it hardly reads, is read
  // again by it as the one line it is, without looking for the line in the
  // area, and the better reading stands, unless it reads more characters:
  // read so, the model may see a character where there is none (the 和 of
  // 和牛 before 牛乳).
  std::optional<ModelReading> readWith(const std::string& model, const PictureWindow& area) {
    std::optional<ModelReading> reading = readWith(model, area, tesseract::PSM_SINGLE_LINE);
    const auto doubtful = [](const ModelReading& read) {
      return !readsWithConfidence(read) ||
             std::any_of(read.words.begin(), read.words.end(), [](const WordReading& word) {
               return word.confidence < kUnreadableWordConfidence;
             });
    };
    if (reading && isHanFamilyModel(model) && doubtful(*reading)) {
      const std::optional<ModelReading> whole = readWith(model, area, tesseract::PSM_RAW_LINE);
      const int right = area.left + area.width;
      const auto characters = [](const ModelReading& read) {
        std::size_t count = 0;
        for (const WordReading& word : read.words)
          count += text::codePoints(word.text).size();
        return count;
      };
      if (whole && characters(*whole) <= characters(*reading) &&
          readingScore(*whole, area.left, right) > readingScore(*reading, area.left, right))
        reading = whole;
    }
    return reading;
  }
  // A model reads an area of the picture in a mode once: a line read again
  // with the models of lines found after it (readOtherScriptsPicture) takes
  // the readings it has.
  std::optional<ModelReading> readWith(const std::string& model, const PictureWindow& area,
                                       tesseract::PageSegMode mode) {
    const ReadingKey key{model, area.left, area.top, area.width, area.height, mode};
    const auto known = readings_.find(key);
    if (known != readings_.end())
      return known->second;
    std::optional<ModelReading> reading = readUncached(model, area, mode);
    readings_.emplace(key, reading);
    return reading;
  }
  std::optional<ModelReading> readUncached(const std::string& model, const PictureWindow& area,
                                           tesseract::PageSegMode mode) {
    tesseract::TessBaseAPI* engine = engines_.engineFor(model);
    if (engine == nullptr)
      return std::nullopt;
    readLines(*engine, mode);
    showArea(*engine, picture_, area);
    if (engine->Recognize(nullptr) != 0)
      return std::nullopt;
    ModelReading reading{model, {}};
    for (LineReading& line : readingOf(*engine, area)) {
      for (WordReading& word : line.words) {
        word.text = inItsOwnScript(word.text);
        reading.words.push_back(std::move(word));
      }
    }
    return reading;
  }

  // The models, each Han model followed by the other Han models.
  std::vector<std::string> withHanFamilies(const std::vector<std::string>& models) const {
    std::vector<std::string> order;
    const auto add = [&](const std::string& model) {
      if (installed(model) && std::find(order.begin(), order.end(), model) == order.end())
        order.push_back(model);
    };
    for (const std::string& model : models) {
      add(model);
      if (isHanFamilyModel(model)) {
        for (const char* family : kHanFamilyModels)
          add(family);
      }
    }
    return order;
  }

  // The line read with the models in turn (those that have not read it)
  // until one reads it with confidence, and then with the other Han models
  // only when that one is a Han model. A search counts its readings by
  // models that have not read a line of the picture.
  void readWithEach(const LineReading& line, const std::vector<std::string>& models, bool search,
                    std::vector<ModelReading>& readings) {
    const PictureWindow area = areaAround(line, picture_.width, picture_.height);
    bool hanFamilyOnly = false;
    for (const std::string& model : models) {
      const bool read = std::any_of(readings.begin(), readings.end(),
                                    [&](const ModelReading& r) { return r.model == model; });
      if (read || (hanFamilyOnly && !isHanFamilyModel(model)))
        continue;
      const bool counted = search && !hanFamilyOnly &&
                           std::find(readers_.begin(), readers_.end(), model) == readers_.end();
      if (counted && searchReadings_ >= kScriptSearchReadings)
        break;
      if (counted)
        ++searchReadings_;
      std::optional<ModelReading> reading = readWith(model, area);
      if (!reading)
        continue;
      const bool sure = readsWithConfidence(*reading);
      readings.push_back(std::move(*reading));
      if (sure && !isHanFamilyModel(model))
        break;
      hanFamilyOnly = hanFamilyOnly || sure;
    }
  }

  // The words of the line to show the models of the Latin look-alike
  // scripts: the words that may be another script's (foreignLookingWord),
  // the least sure first (kMostProbedWords); else the word the first model
  // is least sure of (of two letters or more, if it has such words).
  std::vector<const WordReading*> wordsToProbe(const LineReading& line) const {
    std::vector<const WordReading*> unknown;
    for (const WordReading& word : line.words) {
      if (foreignLookingWord(word, &word == &line.words.front(), latinLists_))
        unknown.push_back(&word);
    }
    std::stable_sort(unknown.begin(), unknown.end(),
                     [](const WordReading* a, const WordReading* b) {
                       return a->confidence < b->confidence;
                     });
    if (unknown.size() > kMostProbedWords)
      unknown.erase(unknown.begin() + kMostProbedWords, unknown.end());
    if (!unknown.empty())
      return unknown;
    const WordReading* least = nullptr;
    for (const WordReading& word : line.words) {
      const std::size_t letters = lettersOf(word.text);
      if (letters == 0)
        continue;
      const bool longer = least == nullptr || (letters >= 2 && lettersOf(least->text) < 2);
      const bool asLong = least != nullptr && (letters >= 2) == (lettersOf(least->text) >= 2);
      if (longer || (asLong && word.confidence < least->confidence))
        least = &word;
    }
    if (least == nullptr)
      return {};
    return {least};
  }

  // The models of the Latin look-alike scripts that read a word of the line
  // (wordsToProbe): a word that may be another script's, as a word
  // their own script's list knows (all its letters but one in their script:
  // the model reads the "'s" after a name as it can); the word the first
  // model is least sure of, in letters of their own script, with confidence
  // and surer than the first model. Their readings of the words are added
  // to `probes`: a model may read a word on its own better than in its line.
  std::vector<std::string> lookAlikeModelsReading(const LineReading& line,
                                                  std::vector<ModelReading>& probes) {
    std::vector<std::string> reading;
    for (const WordReading* probed : wordsToProbe(line)) {
      const PictureWindow area =
          areaAround(line, probed->left, probed->right, picture_.width, picture_.height);
      const bool unknown =
          foreignLookingWord(*probed, probed == &line.words.front(), latinLists_);
      bool readAsTheirs = false;
      for (const char* model : kLatinLookAlikeModels) {
        if (!installed(model) ||
            std::find(reading.begin(), reading.end(), model) != reading.end())
          continue;
        std::optional<ModelReading> probe = readWith(model, area);
        const std::vector<WritingScript> own = scriptsOfModel(model);
        const bool readsIt =
            probe &&
            std::any_of(probe->words.begin(), probe->words.end(), [&](const WordReading& w) {
              const std::size_t letters = lettersOf(w.text);
              if (unknown)
                return letters >= 2 && lettersInScripts(w.text, own) + 1 >= letters &&
                       w.confidence >= kUnreadableWordConfidence &&
                       wordLists_(own.front(), w.text) == std::optional<bool>(true);
              return letters > 0 && lettersInScripts(w.text, own) == letters &&
                     w.confidence >= kPlainWordConfidence && w.confidence > probed->confidence;
            });
        if (readsIt)
          reading.emplace_back(model);
        readAsTheirs = readAsTheirs || readsIt;
        if (probe)
          probes.push_back(std::move(*probe));
      }
      // A word of Latin letters its list does not know, and that no other
      // script's model reads as its own, may be a word the first model
      // misread in the line ("Ilemons"): read on its own, it competes at
      // its place as a word its list knows.
      if (unknown && !readAsTheirs && unknownLatinWord(*probed, latinLists_)) {
        if (std::optional<ModelReading> probe = readWith(firstModel_, area))
          probes.push_back(std::move(*probe));
      }
    }
    return reading;
  }

  // Whether one of the words shows signs of another script's letters read
  // as Latin look-alikes (hasLookAlikeSigns) and is no word the first
  // model's list knows.
  bool showsLookAlikeSigns(const std::vector<WordReading>& words) const {
    return latinLists_.latin != nullptr &&
           std::any_of(words.begin(), words.end(), [&](const WordReading& word) {
             return hasLookAlikeSigns(word.text) && !latinLists_.latin->knows(word.text);
           });
  }

  // The line read again (see the class); with `only` given, with those
  // models (and their Han families) alone.
  LineText readAgain(const LineReading& line, const std::vector<std::string>& only) {
    std::vector<ModelReading> readings = {{firstModel_, line.words}};
    const auto anySure = [&] {
      return std::any_of(readings.begin() + 1, readings.end(),
                         [](const ModelReading& r) { return readsWithConfidence(r); });
    };
    readWithEach(line, withHanFamilies(only.empty() ? readers_ : only), false, readings);
    std::vector<ModelReading> probes;
    if (only.empty() && !anySure()) {
      readWithEach(line, lookAlikeModelsReading(line, probes), false, readings);
      ChosenLine sofar =
          chosenLine(readings, line.left, line.right, {}, wordLists_, unfamiliarNames_,
                   pictureScript());
      // A line still made with a word of look-alike signs that the first
      // model's list does not know ("KynnTb" for "Купить") is read whole by
      // the models of the look-alike scripts, whichever word of it they read
      // on its own: their lists do not know every form of a word
      // ("кофемолку"), and a model reads a word on its own worse than in its
      // line at times.
      if (!anySure() && showsLookAlikeSigns(sofar.words)) {
        std::vector<std::string> lookAlikeModels;
        for (const char* model : kLatinLookAlikeModels) {
          if (installed(model))
            lookAlikeModels.emplace_back(model);
        }
        readWithEach(line, lookAlikeModels, false, readings);
        sofar = chosenLine(readings, line.left, line.right, {}, wordLists_, unfamiliarNames_,
                   pictureScript());
      }
      const bool otherScript =
          latinPicture_ ? readsHardly(sofar.words, true)
                        : readsHardly(sofar.words, false) ||
                              (sofar.model == firstModel_ &&
                               meanCharacterConfidence(line.words) < kPoorLineConfidence);
      if (!anySure() && otherScript) {
        std::vector<std::string> others;
        for (const TextModel& model : kOtherScriptModels)
          others.emplace_back(model.name);
        readWithEach(line, withHanFamilies(others), true, readings);
      }
    }
    // The words read on their own compete at their places (see chosenLine).
    std::move(probes.begin(), probes.end(), std::back_inserter(readings));
    const ChosenLine made =
        chosenLine(readings, line.left, line.right, {}, wordLists_, unfamiliarNames_,
                   pictureScript());
    LineText chosen{made.text, made.model, 0, {}, made.models};
    for (const ModelReading& reading : readings) {
      if (reading.model == made.model)
        chosen.score = readingScore(reading, line.left, line.right);
    }
    chosen.readings = std::move(readings);
    return chosen;
  }

  // The rest of the reading of a picture with lines of other scripts (see
  // the class).
  void readOtherScriptsPicture(std::vector<ReadLine>& read) {
    // The lines the first model's reading stands for are read (again) with
    // the models of the other lines that have read neither them nor a word
    // of them: a line read before them did not have them to turn to. (A
    // model that has read the line's doubtful word on its own and not as a
    // word of its own has had its say.)
    for (ReadLine& entry : read) {
      if (entry.chosen.model != firstModel_)
        continue;
      const bool unread = std::any_of(readers_.begin(), readers_.end(), [&](const auto& model) {
        return std::none_of(entry.chosen.readings.begin(), entry.chosen.readings.end(),
                            [&](const ModelReading& reading) { return reading.model == model; });
      });
      if (unread)
        entry.chosen = readAgain(entry.line, readers_);
    }
  }

  // Whether marks of ink of a photo's text (kLeastMissedLineMarks of them)
  // lie outside every line read: the page layout left out a part of the
  // text (a receipt's column of amounts, set apart from its labels).
  bool marksLeftOut(const std::vector<ReadLine>& read) const {
    std::vector<LineReading> found;
    for (const ReadLine& entry : read)
      found.push_back(entry.line);
    const LineReading everything{{}, true, 0, 0, picture_.width, picture_.height, {}};
    return uncoveredMarks(everything, found, marks_) >= kLeastMissedLineMarks;
  }

  // The lines the page layout missed (missedLines), read and added, each
  // that is read well enough.
  void readMissedLines(std::vector<ReadLine>& read) {
    std::vector<LineReading> found;
    for (const ReadLine& entry : read)
      found.push_back(entry.line);
    tesseract::TessBaseAPI* layout =
        engines_.engineFor(readers_.empty() ? firstModel_ : readers_.front());
    const std::vector<LineReading> missed =
        layout != nullptr ? missedLines(*layout, picture_, found, windows_, marks_)
                          : std::vector<LineReading>{};
    for (LineReading line : missed) {
      const PictureWindow area = areaAround(line, picture_.width, picture_.height);
      if (std::optional<ModelReading> first = readWith(firstModel_, area))
        line.words = std::move(first->words);
      if (line.words.empty())
        continue;
      for (const WordReading& word : line.words)
        line.text += (line.text.empty() ? "" : " ") + word.text;
      LineText chosen =
          readsAsPlainLatin(line.words, latinLists_) ? asRead(line) : readAgain(line, {});
      if (chosen.score >= kLeastMissedLineScore) {
        noteReader(chosen);
        read.push_back({line, std::move(chosen)});
      }
    }
  }

  // The Han lines of the picture read with one Han model (see the class).
  void chooseHanModel(std::vector<ReadLine>& read) {
    // The Han lines of a picture are read with one Han model: a picture holds
    // simplified or traditional characters, and Japanese or Chinese. The
    // traditional model reads simplified characters nearly as surely as the
    // simplified one does (it reads 点 as 點), while the simplified model
    // reads traditional text poorly: the traditional model reads a picture
    // when it reads its Han lines clearly better.
    std::map<std::string, double> hanScores;
    std::size_t hanLines = 0;
    for (const ReadLine& entry : read) {
      if (!isHanFamilyModel(entry.chosen.model))
        continue;
      ++hanLines;
      for (const ModelReading& reading : entry.chosen.readings) {
        if (isHanFamilyModel(reading.model))
          hanScores[reading.model] += readingScore(reading, entry.line.left, entry.line.right);
      }
    }
    const auto best =
        std::max_element(hanScores.begin(), hanScores.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (best == hanScores.end())
      return;
    std::string hanModel = best->first;
    if (hanModel == "HanT" && hanScores.contains("HanS") &&
        hanScores["HanT"] - hanScores["HanS"] < kTraditionalLead * static_cast<double>(hanLines))
      hanModel = "HanS";
    for (ReadLine& entry : read) {
      if (!isHanFamilyModel(entry.chosen.model))
        continue;
      const ChosenLine made = chosenLine(entry.chosen.readings, entry.line.left, entry.line.right,
                                         hanModel, wordLists_, unfamiliarNames_);
      entry.chosen.text = made.text;
      entry.chosen.model = made.model;
      entry.chosen.models = made.models;
    }
  }

  const Picture& picture_;
  std::vector<PictureWindow> windows_;
  std::vector<PictureWindow> marks_;
  std::string firstModel_;
  EngineAccess engines_;
  LatinWordLists latinLists_;
  WordListLookup wordLists_;
  std::function<bool(std::string_view)> unfamiliarNames_;
  bool latinPicture_ = true;
  // The models that have read lines of the picture, the latest first.
  std::vector<std::string> readers_;
  // How many of the picture's lines are in each script (noteReader).
  std::map<WritingScript, int> lineScripts_;
  int searchReadings_ = 0;
  // What each model read of each area it was shown, in each mode.
  using ReadingKey = std::tuple<std::string, int, int, int, int, tesseract::PageSegMode>;
  std::map<ReadingKey, std::optional<ModelReading>> readings_;
};

}  // namespace

TextRecognizer::TextRecognizer() : engines_(std::make_unique<Engines>()) {}

TextRecognizer::~TextRecognizer() = default;

std::vector<std::vector<VisionImageReader::TextPiece>> TextRecognizer::recognize(
    const Picture& given) {
  if (given.width <= 0 || given.height <= 0)
    return {};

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
  // A photo's text is read block by block, each block turned level by the
  // angle of its lines (textAreasOf): the table around a note, and what lies
  // between two sheets, is not read, and a sheet turned another way than the
  // one beside it is read level too. A picture drawn by a program (a
  // screenshot) is read whole as it is: nobody held it turned. One whose
  // text runs edge to edge (a scan) is read whole, turned level when its
  // lines run up or down (of a large one, only the part around its text,
  // levelledText). The pieces' places are in each area so turned.
  std::vector<std::vector<VisionImageReader::TextPiece>> areas;
  const auto readArea = [&](const Picture& picture, const std::vector<PictureWindow>& windows,
                            const std::vector<PictureWindow>& marks) {
    std::vector<LineReading> pageLines;
    readPages(*first);
    for (const PictureWindow& window : windows) {
      showArea(*first, picture, window);
      if (first->Recognize(nullptr) != 0)
        throw std::runtime_error("text recognition failed");
      std::vector<LineReading> lines = readingOf(*first, window);
      std::move(lines.begin(), lines.end(), std::back_inserter(pageLines));
    }
    PictureLineReader reader(
        picture, windows, marks, firstModel,
        {engineFor, [this](const std::string& model) { return engines_->installed(model); },
         [this](const std::string& model) { return engines_->wordList(model); }});
    areas.push_back(reader.pieces(pageLines));
  };
  // How the picture was read, for the log: where its text was found, and
  // how much of it the engines were shown.
  std::ostringstream how;
  how << std::fixed << std::setprecision(1);
  std::size_t shown = 0;
  if (const std::optional<std::vector<TextArea>> parts = textAreasOf(given)) {
    how << "read in " << parts->size() << (parts->size() == 1 ? " area" : " areas")
        << " of text, turned";
    for (const TextArea& area : *parts) {
      how << " " << area.turn << "°";
      for (const PictureWindow& block : area.blocks)
        shown += static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height);
      const AreaPicture part = areaPicture(given, area);
      readArea(part.picture, part.blocks, part.marks);
    }
  } else if (drawnByAProgram(given)) {
    how << "read whole as it is (drawn by a program)";
    shown = given.pixels.size();
    readArea(given, {{0, 0, given.width, given.height}}, {});
  } else {
    const std::optional<Picture> level = levelledText(given);
    const Picture& picture = level ? *level : given;
    how << "read whole" << (level ? ", turned level" : "");
    shown = picture.pixels.size();
    readArea(picture, {{0, 0, picture.width, picture.height}}, {});
  }
  pictureTextLog().debug("Text of a picture of " + std::to_string(given.width) + " x " +
                         std::to_string(given.height) + " pixels: " + how.str() + "; " +
                         std::to_string(shown) + " pixels in the windows read");
  return areas;
}

}  // namespace pavisk
