#include "platform/vision/picture_line_reader.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/vision/look_alike_letters.hpp"
#include "platform/vision/page_lines.hpp"
#include "platform/vision/picture_ink.hpp"
#include "support/text.hpp"

namespace pavisk {

namespace {

// Of a line's words that the first model's list does not know, at most this
// many are shown to the models of the Latin look-alike scripts (as many as
// words the first model is least sure of were before: a receipt's misread
// words cost no more).
constexpr std::size_t kMostProbedWords = 1;
// Line readings, at most, per picture, by models that have not read a line
// of it: a picture of an unknown script (or of something that only looks
// like writing) costs a bounded time.
constexpr int kScriptSearchReadings = 12;
// An Arabic line the Arabic model reads with doubt or only partly, one word
// of it at least with this confidence, is read again in these ways in turn
// (see readWith): the mode, and how many times smaller.
constexpr float kSureArabicWord = 80;
constexpr std::array<std::pair<tesseract::PageSegMode, int>, 4> kArabicLineReadings = {{
    {tesseract::PSM_SINGLE_LINE, 2},
    {tesseract::PSM_SINGLE_BLOCK, 1},
    {tesseract::PSM_RAW_LINE, 1},
    {tesseract::PSM_SINGLE_LINE, 3},
}};
constexpr std::string_view kArabicModel = "Arabic";
// A word of digits read with less confidence than this is read again, its
// gaps closed to this share of its line's height (readAmountsWhole).
constexpr float kSureAmount = 90;
// A word read with less certainty than this is hardly read at all: it may
// be an amount whose digits were read as letters ("SLS" for "3.15").
constexpr float kUnreadWord = 10;
// The digits of the least amount ("0.50").
constexpr std::size_t kAmountDigits = 3;
// The word is read with its gaps closed to each of these shares of its
// line's height in turn; the amount most of them read stands.
constexpr std::array<double, 4> kAmountGaps = {0.15, 0.22, 0.3, 0.37};
// Each closing of the gaps is read as it is and halved: large digits are
// read surer at half their size ("$12.50", which as it is reads "$12750").
constexpr auto kAmountReadings = [] {
  std::array<std::pair<double, bool>, 2 * kAmountGaps.size()> readings{};
  for (std::size_t i = 0; i < kAmountGaps.size(); ++i) {
    readings[2 * i] = {kAmountGaps[i], false};
    readings[2 * i + 1] = {kAmountGaps[i], true};
  }
  return readings;
}();

// An amount spans at most this many times its line's height ("$1,249.00").
constexpr int kLongestAmount = 8;

// The area of the picture with every run of blank columns (without a pixel
// darker than the middle of its darkest and lightest grey) cut to at most
// `gap` pixels; the area as it is when it holds no ink.
Picture withGapsClosed(const Picture& picture, const PictureWindow& area, int gap) {
  const auto at = [&](int x, int y) {
    return picture
        .pixels[static_cast<std::size_t>(area.top + y) * static_cast<std::size_t>(picture.width) +
                static_cast<std::size_t>(area.left + x)];
  };
  std::uint8_t darkest = 255;
  std::uint8_t lightest = 0;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      darkest = std::min(darkest, at(x, y));
      lightest = std::max(lightest, at(x, y));
    }
  }
  const int middle = (darkest + lightest) / 2;
  std::vector<int> kept;
  int blank = 0;
  for (int x = 0; x < area.width; ++x) {
    bool ink = lightest - darkest < kInkContrast;
    for (int y = 0; y < area.height && !ink; ++y)
      ink = at(x, y) < middle;
    blank = ink ? 0 : blank + 1;
    if (blank <= gap)
      kept.push_back(x);
  }
  Picture closed{static_cast<int>(kept.size()), area.height, {}};
  closed.pixels.resize(kept.size() * static_cast<std::size_t>(area.height));
  for (int y = 0; y < area.height; ++y) {
    for (std::size_t i = 0; i < kept.size(); ++i)
      closed.pixels[static_cast<std::size_t>(y) * kept.size() + i] = at(kept[i], y);
  }
  return closed;
}

std::size_t digitsIn(std::string_view word) {
  return static_cast<std::size_t>(
      std::count_if(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// Whether the word is mostly digits (two characters or more).
bool mostlyDigits(std::string_view word) {
  const std::size_t characters = text::codePoints(word).size();
  return characters >= 2 && 2 * digitsIn(word) >= characters;
}

// Whether the word is an amount: digits, with thousands set apart by
// commas or points, and a point or a comma before the last two; a currency
// sign before them.
bool isAmount(const std::string& word) {
  static const std::regex kAmount("^(\\$|£|€|¥|₽)?[0-9]{1,3}([,.]?[0-9]{3})*[.,][0-9]{2}$");
  return std::regex_match(word, kAmount);
}

// Whether the line is made of a reading of a model of a script whose letters
// look like Latin ones that holds no more than half of its letters in words
// (of two letters or more, read surely or known to the script's list): the
// look-alikes such a model makes of another script's strokes ("ΜΙΤ δ 550)
// ΛΑ7" for a line of Arabic).
bool lookAlikesOfStrokes(const ChosenLine& line, const WordListLookup& wordLists) {
  if (std::find(kLatinLookAlikeModels.begin(), kLatinLookAlikeModels.end(), line.model) ==
      kLatinLookAlikeModels.end())
    return false;
  std::size_t letters = 0;
  std::size_t inWords = 0;
  for (const WordReading& word : line.words) {
    const std::size_t count = lettersOf(word.text);
    letters += count;
    if (count >= 2 && (word.confidence >= kPlainWordConfidence ||
                       listedReading(word, line.model, wordLists) == std::optional<bool>(true)))
      inWords += count;
  }
  return 2 * inWords <= letters;
}

}  // namespace

PictureLineReader::PictureLineReader(const Picture& picture, std::vector<PictureWindow> windows,
                                     std::vector<PictureWindow> marks, std::string firstModel,
                                     EngineAccess engines)
    : picture_(picture),
      windows_(std::move(windows)),
      marks_(std::move(marks)),
      firstModel_(std::move(firstModel)),
      engines_(std::move(engines)),
      latinLists_{engines_.wordList(firstModel_), firstModel_ == kEnglishTextModel.name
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
    WordReading reading;
    reading.text = std::string(word);
    return unfamiliarName(reading, false, latinLists_);
  };
}

std::vector<VisionImageReader::TextPiece> PictureLineReader::pieces(
    const std::vector<LineReading>& pageLines) {
  std::vector<LineReading> lines =
      withRowPiecesJoined(confinedToMarks(pageLines, marks_), latinLists_);
  readAmountsWhole(lines);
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
    writeLatinLinesInPictureScript(read);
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
    pieces.push_back({withAmountsWhole(entry.chosen.text), line.left / width,
                      1.0 - (line.top + line.bottom) / 2.0 / height,
                      (line.bottom - line.top) / height});
  }
  return pieces;
}

void PictureLineReader::readAmountsWhole(std::vector<LineReading>& lines) {
  tesseract::TessBaseAPI* engine = nullptr;
  for (LineReading& line : lines) {
    if (!line.boxed)
      continue;
    readAmountAtItsPoint(line);
    const int height = line.bottom - line.top;
    for (WordReading& word : line.words) {
      if (word.confidence >= kSureAmount ||
          !(mostlyDigits(word.text) || word.confidence < kUnreadWord) || word.right <= word.left)
        continue;
      if (engine == nullptr)
        engine = engines_.engineFor(firstModel_);
      if (engine == nullptr)
        return;
      const PictureWindow area =
          areaAround(line, word.left, word.right, picture_.width, picture_.height);
      // The amounts read with each gap, and how often each was read.
      std::map<std::string, int> amounts;
      // What each reading read, where it was read. A word whose gaps are
      // all shorter than a narrower closing leaves is closed alike by the
      // wider ones, and that closing is read once.
      std::vector<Picture> closings;
      std::vector<std::optional<std::string>> reads;
      for (std::size_t r = 0; r < kAmountReadings.size(); ++r) {
        // Settled when no amount can still be read twice, or the amount
        // read most can no longer be caught up with.
        int most = 0;
        int next = 0;
        for (const auto& [amount, count] : amounts) {
          next = std::max(next, std::min(most, count));
          most = std::max(most, count);
        }
        const int left = static_cast<int>(kAmountReadings.size() - r);
        if (most + left < 2 || next + left < most)
          break;
        // A word whose narrowest closing, as it is and halved (the first
        // two readings), reads fewer than the three digits of the least
        // amount is no amount (a word of another script read in Latin,
        // "KynnTn", "n3"): its wider closings are not read.
        if (r == 2 && std::none_of(reads.begin(), reads.end(), [](const auto& read) {
              return read && digitsIn(*read) >= kAmountDigits;
            }))
          break;
        const auto& [gap, half] = kAmountReadings[r];
        if (!half)
          closings.push_back(
              withGapsClosed(picture_, area, std::max(2, static_cast<int>(gap * height))));
        const Picture& wide = closings.back();
        std::optional<std::string> read;
        for (std::size_t before = 0; before < r && !read; ++before) {
          const Picture& other = closings[before / 2];
          if (kAmountReadings[before].second == half && other.width == wide.width &&
              other.pixels == wide.pixels)
            read = reads[before];
        }
        if (!read && !(half && (wide.width < 2 || wide.height < 2))) {
          const Picture closed = half ? reducedPicture(wide, 2) : wide;
          readLines(*engine, tesseract::PSM_SINGLE_LINE);
          showArea(*engine, closed, {0, 0, closed.width, closed.height});
          if (engine->Recognize(nullptr) == 0) {
            read.emplace();
            for (const LineReading& part :
                 readingOf(*engine, {0, 0, closed.width, closed.height})) {
              for (const WordReading& piece : part.words)
                *read += piece.text;
            }
            // A point read as a colon, where the word had none (no time).
            if (word.text.find(':') == std::string::npos)
              std::replace(read->begin(), read->end(), ':', '.');
          }
        }
        reads.push_back(read);
        if (read && isAmount(*read))
          ++amounts[*read];
      }
      const auto most =
          std::max_element(amounts.begin(), amounts.end(),
                           [](const auto& a, const auto& b) { return a.second < b.second; });
      if (most == amounts.end() || most->second < 2 || most->first == word.text ||
          std::any_of(amounts.begin(), amounts.end(), [&](const auto& other) {
            return other.first != most->first && other.second == most->second;
          }))
        continue;
      const std::size_t at = line.text.find(word.text);
      if (at != std::string::npos)
        line.text.replace(at, word.text.size(), most->first);
      word.text = most->first;
      word.confidence = kSureAmount;
    }
  }
}

void PictureLineReader::readAmountAtItsPoint(LineReading& line) {
  const int height = line.bottom - line.top;
  if (line.words.empty() || height <= 0)
    return;
  const WordReading& last = line.words.back();
  const std::size_t lastWord = line.words.size() - 1;
  // The amount's words: the line's last, and the one before it when the
  // gap between them is narrower than the line is high.
  std::size_t first = lastWord;
  if (first > 0 && last.left - line.words[first - 1].right < height)
    --first;
  std::string written;
  bool unsure = false;
  bool unread = true;
  for (std::size_t w = first; w <= lastWord; ++w) {
    written += line.words[w].text;
    unsure = unsure || line.words[w].confidence < kSureAmount;
    unread = unread && line.words[w].confidence < kUnreadWord;
  }
  if (!unsure || isAmount(written) || !(digitsIn(written) >= 2 || unread) ||
      last.right - line.words[first].left > kLongestAmount * height ||
      last.right <= line.words[first].left)
    return;
  PictureWindow area =
      areaAround(line, line.words[first].left, last.right, picture_.width, picture_.height);
  std::vector<LineMark> marks = lineMarksOf(picture_, area);
  std::optional<LineMark> point = decimalPointOf(marks, height);
  // Two words are one amount when its point lies before the last of them,
  // or a small mark after the first one's first character does (a
  // thousands separator, "S17 302742" for "$1,362.42"); else the last word
  // is the amount alone ("2L 2.15").
  const auto digit = [&](const LineMark& mark) {
    return 2 * (mark.bottom - mark.top + 1) >= height;
  };
  const bool joined = first == lastWord || (point && point->right < last.left) ||
                      std::any_of(marks.begin(), marks.end(), [&](const LineMark& mark) {
                        return !digit(mark) && !speck(mark, height) &&
                               mark.left > line.words[first].left && mark.right < last.left;
                      });
  if (point && !joined) {
    first = lastWord;
    area = areaAround(line, last.left, last.right, picture_.width, picture_.height);
    marks = lineMarksOf(picture_, area);
    point = decimalPointOf(marks, height);
  }
  if (!point)
    return;
  tesseract::TessBaseAPI* engine = engines_.engineFor(firstModel_);
  if (engine == nullptr)
    return;
  // Each side of the point read as digits alone, at half its size and as
  // it is, each reading with a character for each of the side's digits
  // (the marks of ink as high as a digit). Where the two differ (small
  // digits halved read "3" for "2", whole ones "9" for "5"), the one with
  // more of its characters in the words as the page read them stands, the
  // halved one where neither has more.
  const auto digitsOf = [&](int from, int to, const char* allowed) -> std::optional<std::string> {
    if (to <= from)
      return std::nullopt;
    const PictureWindow side{from, area.top, to - from, area.height};
    const auto digits = std::count_if(marks.begin(), marks.end(), [&](const LineMark& mark) {
      return digit(mark) && mark.left >= from && mark.right < to;
    });
    std::vector<std::string> readings;
    for (const int step : {2, 1}) {
      const Picture shown = reducedPicture(picture_, step, side);
      if (shown.width < 2 || shown.height < 2)
        continue;
      readLines(*engine, tesseract::PSM_SINGLE_LINE);
      engine->SetVariable("tessedit_char_whitelist", allowed);
      showArea(*engine, shown, {0, 0, shown.width, shown.height});
      std::string read;
      if (engine->Recognize(nullptr) == 0) {
        for (const LineReading& part : readingOf(*engine, {0, 0, shown.width, shown.height})) {
          for (const WordReading& piece : part.words)
            read += piece.text;
        }
      }
      engine->SetVariable("tessedit_char_whitelist", "");
      if (static_cast<std::ptrdiff_t>(text::codePoints(read).size()) -
              std::count(read.begin(), read.end(), ',') ==
          digits)
        readings.push_back(std::move(read));
    }
    if (readings.empty())
      return std::nullopt;
    const auto asPageRead = [&](const std::string& reading) {
      std::string left = written;
      std::size_t found = 0;
      for (const char c : reading) {
        if (const std::size_t at = left.find(c); at != std::string::npos) {
          left.erase(at, 1);
          ++found;
        }
      }
      return found;
    };
    return readings.size() > 1 && asPageRead(readings[1]) > asPageRead(readings[0]) ? readings[1]
                                                                                    : readings[0];
  };
  const std::optional<std::string> whole = digitsOf(area.left, point->left, "0123456789,$£€");
  const std::optional<std::string> cents =
      digitsOf(point->right + 1, area.left + area.width, "0123456789");
  if (!whole || !cents)
    return;
  const std::string amount = *whole + "." + *cents;
  if (cents->size() != 2 || !isAmount(amount))
    return;
  const std::size_t end = line.text.rfind(last.text);
  const std::size_t start =
      end == std::string::npos ? end : line.text.rfind(line.words[first].text, end);
  if (start == std::string::npos)
    return;
  line.text.replace(start, end + last.text.size() - start, amount);
  WordReading read = line.words[first];
  read.text = amount;
  read.confidence = kSureAmount;
  read.right = last.right;
  line.words.erase(line.words.begin() + static_cast<std::ptrdiff_t>(first), line.words.end());
  line.words.push_back(std::move(read));
}

PictureLineReader::LineText PictureLineReader::asRead(const LineReading& line) const {
  ModelReading reading{firstModel_, line.words};
  const double score = readingScore(reading, line.left, line.right);
  return {line.text, firstModel_, score, {std::move(reading)}, {firstModel_}};
}

bool PictureLineReader::installed(const std::string& model) const {
  return model != firstModel_ && engines_.installed(model);
}

std::optional<ModelReading> PictureLineReader::readWith(const std::string& model,
                                                        const PictureWindow& area) {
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
  const auto arabicWordRead = [](const ModelReading& read) {
    return std::any_of(read.words.begin(), read.words.end(), [](const WordReading& word) {
      return word.confidence >= kSureArabicWord && mainScriptOf(word.text) == WritingScript::arabic;
    });
  };
  const int right = area.left + area.width;
  const auto partly = [&](const ModelReading& read) { return !coversLine(read, area.left, right); };
  if (reading && model == kArabicModel && (doubtful(*reading) || partly(*reading)) &&
      arabicWordRead(*reading)) {
    // Of two readings, the one that covers the line, and of two that both
    // do (or both do not), the one that reads it better.
    const auto better = [&](const ModelReading& a, const ModelReading& b) {
      if (partly(a) != partly(b))
        return !partly(a);
      return readingScore(a, area.left, right) > readingScore(b, area.left, right);
    };
    for (const auto& [mode, step] : kArabicLineReadings) {
      const std::optional<ModelReading> again = readWith(model, area, mode, step);
      if (again && better(*again, *reading))
        reading = again;
      if (!doubtful(*reading) && !partly(*reading))
        break;
    }
  }
  return reading;
}

std::optional<ModelReading> PictureLineReader::readWith(const std::string& model,
                                                        const PictureWindow& area,
                                                        tesseract::PageSegMode mode, int step) {
  const ReadingKey key{model, area.left, area.top, area.width, area.height, mode, step};
  const auto known = readings_.find(key);
  if (known != readings_.end())
    return known->second;
  std::optional<ModelReading> reading = readUncached(model, area, mode, step);
  readings_.emplace(key, reading);
  return reading;
}

std::optional<ModelReading> PictureLineReader::readUncached(const std::string& model,
                                                            const PictureWindow& area,
                                                            tesseract::PageSegMode mode, int step) {
  tesseract::TessBaseAPI* engine = engines_.engineFor(model);
  if (engine == nullptr)
    return std::nullopt;
  readLines(*engine, mode);
  // At a size `step` times smaller, the words' places in the picture's
  // pixels.
  Picture smaller;
  PictureWindow shown = area;
  if (step > 1) {
    smaller = reducedPicture(picture_, step, area);
    if (smaller.width <= 0 || smaller.height <= 0)
      return std::nullopt;
    shown = {0, 0, smaller.width, smaller.height};
  }
  showArea(*engine, step > 1 ? smaller : picture_, shown);
  if (engine->Recognize(nullptr) != 0)
    return std::nullopt;
  std::vector<LineReading> lines = readingOf(*engine, shown);
  // Read as a block, an area that holds more than its line (a piece of the
  // line above or below) is no reading of the line.
  if (mode == tesseract::PSM_SINGLE_BLOCK &&
      std::count_if(lines.begin(), lines.end(),
                    [](const LineReading& line) { return !line.words.empty(); }) > 1)
    return std::nullopt;
  ModelReading reading{model, {}};
  for (LineReading& line : lines) {
    for (WordReading& word : line.words) {
      word.text = inItsOwnScript(word.text);
      if (step > 1) {
        word.left = area.left + word.left * step;
        word.right = area.left + word.right * step;
        for (CharacterBox& character : word.characters)
          character.height *= step;
      }
      reading.words.push_back(std::move(word));
    }
  }
  return reading;
}

std::vector<std::string> PictureLineReader::withHanFamilies(
    const std::vector<std::string>& models) const {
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

void PictureLineReader::readWithEach(const LineReading& line,
                                     const std::vector<std::string>& models, bool search,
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

std::vector<const WordReading*> PictureLineReader::wordsToProbe(const LineReading& line) const {
  std::vector<const WordReading*> unknown;
  for (const WordReading& word : line.words) {
    if (foreignLookingWord(word, &word == &line.words.front(), latinLists_))
      unknown.push_back(&word);
  }
  std::stable_sort(unknown.begin(), unknown.end(), [](const WordReading* a, const WordReading* b) {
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

std::vector<std::string> PictureLineReader::lookAlikeModelsReading(
    const LineReading& line, std::vector<ModelReading>& probes) {
  std::vector<std::string> reading;
  for (const WordReading* probed : wordsToProbe(line)) {
    const PictureWindow area =
        areaAround(line, probed->left, probed->right, picture_.width, picture_.height);
    const bool unknown = foreignLookingWord(*probed, probed == &line.words.front(), latinLists_);
    bool readAsTheirs = false;
    for (const char* model : kLatinLookAlikeModels) {
      if (!installed(model) || std::find(reading.begin(), reading.end(), model) != reading.end())
        continue;
      std::optional<ModelReading> probe = readWith(model, area);
      const std::vector<WritingScript> own = scriptsOfModel(model);
      const bool readsIt =
          probe && std::any_of(probe->words.begin(), probe->words.end(), [&](const WordReading& w) {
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

bool PictureLineReader::showsLookAlikeSigns(const std::vector<WordReading>& words) const {
  return latinLists_.latin != nullptr &&
         std::any_of(words.begin(), words.end(), [&](const WordReading& word) {
           return hasLookAlikeSigns(word.text) && !latinLists_.latin->knows(word.text);
         });
}

PictureLineReader::LineText PictureLineReader::readAgain(const LineReading& line,
                                                         const std::vector<std::string>& only) {
  std::vector<ModelReading> readings = {{firstModel_, line.words}};
  const auto anySure = [&] {
    return std::any_of(readings.begin() + 1, readings.end(),
                       [](const ModelReading& r) { return readsWithConfidence(r); });
  };
  readWithEach(line, withHanFamilies(only.empty() ? readers_ : only), false, readings);
  std::vector<ModelReading> probes;
  if (only.empty() && !anySure()) {
    readWithEach(line, lookAlikeModelsReading(line, probes), false, readings);
    ChosenLine sofar = chosenLine(readings, line.left, line.right, {}, wordLists_, unfamiliarNames_,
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
        lookAlikesOfStrokes(sofar, wordLists_) ||
        (latinPicture_ ? readsHardly(sofar.words, true)
                       : readsHardly(sofar.words, false) ||
                             (sofar.model == firstModel_ &&
                              meanCharacterConfidence(line.words) < kPoorLineConfidence));
    if (!anySure() && otherScript) {
      std::vector<std::string> others;
      for (const TextModel& model : kOtherScriptModels)
        others.emplace_back(model.name);
      readWithEach(line, withHanFamilies(others), true, readings);
    }
  }
  // The words read on their own compete at their places (see chosenLine).
  std::move(probes.begin(), probes.end(), std::back_inserter(readings));
  const ChosenLine made = chosenLine(readings, line.left, line.right, {}, wordLists_,
                                     unfamiliarNames_, pictureScript());
  // The line's score: that of its model's reading of the whole line (the
  // first of its readings; those of words read on their own come last).
  LineText chosen{made.text, made.model, 0, {}, made.models};
  const auto whole =
      std::find_if(readings.begin(), readings.end(),
                   [&](const ModelReading& reading) { return reading.model == made.model; });
  if (whole != readings.end())
    chosen.score = readingScore(*whole, line.left, line.right);
  chosen.readings = std::move(readings);
  return chosen;
}

}  // namespace pavisk
