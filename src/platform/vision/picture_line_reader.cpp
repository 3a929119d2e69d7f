#include "platform/vision/picture_line_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "platform/vision/look_alike_letters.hpp"
#include "platform/vision/page_lines.hpp"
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
    return unfamiliarName({std::string(word)}, false, latinLists_);
  };
}

std::vector<VisionImageReader::TextPiece> PictureLineReader::pieces(
    const std::vector<LineReading>& pageLines) {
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
  return reading;
}

std::optional<ModelReading> PictureLineReader::readWith(const std::string& model,
                                                        const PictureWindow& area,
                                                        tesseract::PageSegMode mode) {
  const ReadingKey key{model, area.left, area.top, area.width, area.height, mode};
  const auto known = readings_.find(key);
  if (known != readings_.end())
    return known->second;
  std::optional<ModelReading> reading = readUncached(model, area, mode);
  readings_.emplace(key, reading);
  return reading;
}

std::optional<ModelReading> PictureLineReader::readUncached(const std::string& model,
                                                            const PictureWindow& area,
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
    const bool otherScript = latinPicture_
                                 ? readsHardly(sofar.words, true)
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
  const ChosenLine made = chosenLine(readings, line.left, line.right, {}, wordLists_,
                                     unfamiliarNames_, pictureScript());
  LineText chosen{made.text, made.model, 0, {}, made.models};
  for (const ModelReading& reading : readings) {
    if (reading.model == made.model)
      chosen.score = readingScore(reading, line.left, line.right);
  }
  chosen.readings = std::move(readings);
  return chosen;
}

}  // namespace pavisk
